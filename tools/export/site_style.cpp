#include "tools/export/site_style.h"

namespace folio::archive {

namespace {

// Pictures are shown at a whole multiple of their size, crisp, or on a
// narrow screen scaled down to fit; the article's text goes beside its pages
// once both fit. The links over a picture are placed in percentages of it,
// so they stay on their words at every scale.
//
// A breakpoint is the picture's width at that scale plus 41 pixels (the
// body's margins, the border, a scroll bar); beside the text, 603 more (its
// 61 columns, its padding, the gap). Scaled down, pictures are smoothed:
// dropping whole pixels would make the text unreadable.
constexpr char kStyleSheet[] = R"css(:root { --panel-scale: 1; --screen-scale: 1; }
@media (min-width: 1030px) { :root { --panel-scale: 2; } }
@media (min-width: 1330px) { :root { --screen-scale: 2; } }
@media (min-width: 1970px) { :root { --screen-scale: 3; } }
@media (min-width: 2080px) { :root { --panel-scale: 3; } }
@media (min-width: 2570px) { :root { --panel-scale: 4; } }
@media (min-width: 2610px) { :root { --screen-scale: 4; } }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { background: #101018; color: #d8d8e0; font-family: sans-serif; margin: 12px; overflow-wrap: anywhere; }
a { color: #8cc8ff; }
nav { margin-bottom: 1em; }
h1, h2 { font-weight: normal; }
.picture { position: relative; max-width: 100%; line-height: 0; border: 1px solid #303040; box-sizing: content-box; }
.picture img { display: block; width: 100%; height: auto; image-rendering: pixelated; }
.picture.panel { width: calc(488px * var(--panel-scale)); }
.picture.screen { width: calc(640px * var(--screen-scale)); }
@media (max-width: 529px) { .picture.panel img { image-rendering: auto; } }
@media (max-width: 681px) { .picture.screen img { image-rendering: auto; } }
.picture .area { position: absolute; display: block; }
.picture a.area:hover, .picture a.area:focus { outline: 2px solid #ffd060; outline-offset: 0; }
.article { display: grid; grid-template-columns: minmax(0, 1fr); gap: 24px; align-items: start; }
@media (min-width: 1580px) { .article { grid-template-columns: max-content minmax(0, 1fr); } }
.pages { min-width: 0; }
.page { margin: 0 0 1.5em 0; }
.page figcaption { font-size: 0.85em; color: #9090a0; margin-top: 0.3em; line-height: normal; }
pre.text { font-family: "DejaVu Sans Mono", monospace; font-size: min(14px, calc((100vw - 60px) / 37));
           line-height: 1.35; background: #000; color: #e0e0e0; padding: 12px; margin: 0; white-space: pre;
           overflow-x: auto; max-width: 100%; box-sizing: border-box; overflow-wrap: normal; }
pre.text a { color: #ffd060; }
.absent { color: #c07070; text-decoration: line-through dotted; }
.absent::after { content: " (absent)"; font-size: 0.8em; text-decoration: none; }
.picture .absent::after { content: none; }
ol.icons { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.8em; }
ol.icons li { width: 90px; text-align: center; font-size: 0.85em; }
ol.icons img { display: block; margin: 0 auto 0.2em auto; image-rendering: pixelated; }
ul.articles { columns: 16em; }
.file { color: #9090a0; font-size: 0.85em; }
.note { color: #9090a0; font-size: 0.9em; }
)css";

constexpr char kCollectionStyleSheet[] = R"css(form.search { margin: 0 0 1em 0; }
form.search input { width: min(30em, 100%); box-sizing: border-box; font-size: 1em; padding: 0.3em;
                    background: #000; color: #e0e0e0; border: 1px solid #505060; }
ol.results { margin: 0 0 1.5em 0; padding-left: 1.6em; }
ol.results li { margin-bottom: 0.6em; }
ol.results .excerpt { margin: 0.2em 0 0 0; color: #b0b0c0; font-size: 0.9em; }
ol.results mark { background: #ffd060; color: #101018; }
ul.library { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 1.2em; }
ul.library li { width: 162px; font-size: 0.9em; }
ul.library img { display: block; border: 1px solid #303040; margin-bottom: 0.3em; }
)css";

}  // namespace

std::string SiteStyleSheet(bool collection) {
  return std::string(kStyleSheet) + (collection ? kCollectionStyleSheet : "");
}

}  // namespace folio::archive
