/*
 * Words what the reader shows when a resource is unusable or too short. ResourceConsequence picks
 * a routine by the format's name or width, and that routine turns the number of bytes present into
 * whole rows, sprites, icons or glyphs. Pictures and pointers also depend on other files, because
 * what was loaded earlier remains where a file ends; the survey tells whether those files open.
 */
#include "tools/check/reader_consequences.h"

#include "tools/check/check_wording.h"

namespace folio::archive {

namespace {

using article::InterfaceSprites;

// The survey's resources carry the order of ReaderResources, so the index found there is used on
// them. An unknown name gives null, which Usable takes as unusable.
const Entry* ResourceEntry(const Survey& survey, std::string_view name) {
  const std::vector<ResourceFormat>& formats = ReaderResources();
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i].name == name) return &survey.resources[i];
  return nullptr;
}

bool Usable(const Survey& survey, std::string_view name) {
  const Entry* entry = ResourceEntry(survey, name);
  return entry && entry->Opens();
}

// What the reader shows when a resource yields only `bytes` of its format's
// size (0 when it does not open at all). A picture is streamed over what the
// screen held: black before the logo, the logo before the menu.
std::string PictureConsequence(const Survey& survey, std::string_view name, uint64_t bytes) {
  const bool logo = name == "vornlogo.sec";
  const bool overLogo = !logo && Usable(survey, "vornlogo.sec");
  if (bytes == 0) {
    if (logo) return "the logo screen stays black until the click";
    return overLogo ? "the reading screen shows the logo's picture, in the logo's colours, behind the text and "
                      "the controls"
                    : "the reading screen is black behind the text and the controls";
  }
  if (bytes < PictureHeaderBytes) {
    // The map starts after 18 bytes and has 3 per entry: 100 bytes hold (100 - 18) / 3 = 27 whole
    // entries, so colours 27 to 255 are lost. The test for 18 keeps the unsigned subtraction from
    // wrapping.
    const uint64_t entries = bytes <= 18 ? 0 : (bytes - 18) / 3;
    return "its colour map ends at entry " + std::to_string(entries) + ": colours " + std::to_string(entries) +
           " to 255 " + (overLogo ? "keep the logo's colours" : "stay black") + ", and none of its pixels is shown";
  }
  // The division drops a row that is only partly in the file, so it is not counted.
  const uint64_t rows = (bytes - PictureHeaderBytes) / video::ScreenWidth;
  return "only " + std::to_string(rows) + " of its 480 rows are in the file: the rows below " +
         (overLogo ? "keep the logo's pixels" : "stay black");
}

std::string PointerConsequence(const Survey& survey, const ResourceFormat& format, uint64_t bytes) {
  const std::string name = format.name;
  // A file that ends within the header has no pixels; without this test the unsigned subtraction
  // would wrap to a huge number.
  const uint64_t pixels = bytes <= PictureHeaderBytes ? 0 : bytes - PictureHeaderBytes;
  const uint64_t rows = pixels / format.width;
  if (name == "c_kur.tga") {
    // A usable k1.tga replaces this picture, so a fault in c_kur.tga matters only when k1.tga does
    // not open.
    if (Usable(survey, "k1.tga")) return "nothing shows of it: no pointer is drawn on the logo screen, and the "
                                         "arrow pointer is read again from k1.tga";
    if (bytes == 0) return "with k1.tga unusable too, the arrow pointer is invisible";
    return "with k1.tga unusable too, the arrow pointer shows only its top " + std::to_string(rows) + " rows";
  }
  std::string pointer;
  if (name == "k1.tga") pointer = "the arrow pointer";
  if (name == "k4.tga") pointer = "the hand pointer (over links and the icon)";
  if (name == "kup.tga") pointer = "the scroll-up pointer (over the top strip)";
  if (name == "kdn.tga") pointer = "the scroll-down pointer (over the bottom strip)";
  // Only the arrow has a picture beneath it, from c_kur.tga; what the other pointers lack is
  // transparent.
  const bool underlay = name == "k1.tga" && Usable(survey, "c_kur.tga");
  if (bytes == 0) return pointer + (underlay ? " keeps the picture of c_kur.tga" : " is invisible");
  return "only " + std::to_string(rows) + " of the " + std::to_string(format.height) + " rows of " + pointer +
         " are in the file: the rest " + (underlay ? "shows the pixels of c_kur.tga" : "is transparent");
}

std::string ButtonsConsequence(uint64_t bytes) {
  if (bytes == 0) return "no control lights up under the pointer";
  struct Sprite {
    const char* name;
    uint32_t bytes;
  };
  const Sprite sprites[] = {{"left arrow", InterfaceSprites::LeftArrowBytes},
                            {"right arrow", InterfaceSprites::RightArrowBytes},
                            {"scroll-up button", InterfaceSprites::ScrollUpBytes},
                            {"scroll-down button", InterfaceSprites::ScrollDownBytes}};
  uint64_t offset = 0;
  for (const Sprite& sprite : sprites) {
    // The sprites lie one after another, so the first whose end exceeds the bytes is where the
    // file stops. If the arrows took 100 and 120 bytes, a file of 150 would end in the right one,
    // as 150 < 220.
    if (bytes < offset + sprite.bytes)
      return std::string("the file ends inside the lit ") + sprite.name +
             ": from there on the lit buttons are transparent where the file has no bytes";
    offset += sprite.bytes;
  }
  return {};
}

std::string IconsConsequence(uint64_t bytes) {
  if (bytes == 0) return "the icon browser shows no icon: all 22 are transparent over the menu picture";
  // Icons count from 1 in the message. Three and a half icons give whole = 3, icon 4 partly
  // transparent and icons 5 to 22 wholly so. With 21 and a half, next reaches 23 and the second
  // part is left out.
  const uint64_t whole = bytes / InterfaceSprites::IconBytes;
  uint64_t next = whole + 1;
  std::string rest;
  if (bytes % InterfaceSprites::IconBytes != 0) {
    rest = "icon " + std::to_string(next) + " is partly transparent";
    ++next;
  }
  if (next <= IconCount) {
    rest += rest.empty() ? "" : ", ";
    rest += next == IconCount ? std::string("icon 22 is") : "icons " + std::to_string(next) + " to 22 are";
    rest += " wholly transparent";
  }
  return "the file holds " + Plural(whole, "whole icon", "whole icons") + ": " + rest;
}

std::string FontConsequence(uint64_t bytes) {
  if (bytes == 0) return "the text has no ink: every glyph is empty, and links show only their underline";
  // At 16 bytes a glyph, 1000 bytes hold 62 whole ones, codes 0 to 61; the 8 bytes left over make
  // code 62 the partial one.
  const uint64_t glyphs = bytes / 16;
  return "only " + std::to_string(glyphs) + " of the 256 glyphs are whole: characters from code " +
         std::to_string(glyphs) + " on have no ink" + (bytes % 16 ? " (that one partly)" : "");
}

}  // namespace

// The two pictures are matched by name before the width is tested, so a width of theirs cannot
// send them to the pointer wording. Any name not matched ends at the font, so a new resource needs
// its own branch.
std::string ResourceConsequence(const Survey& survey, const ResourceFormat& format, uint64_t bytes) {
  const std::string name = format.name;
  if (name == "vornlogo.sec" || name == "menu.tga") return PictureConsequence(survey, name, bytes);
  if (format.width != 0) return PointerConsequence(survey, format, bytes);
  if (name == "sip.sec") return ButtonsConsequence(bytes);
  if (name == "ico.sec") return IconsConsequence(bytes);
  return FontConsequence(bytes);
}

}  // namespace folio::archive
