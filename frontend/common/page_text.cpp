/*
 * Turns the emulated panel's rows into UTF-8 pages, articles and headings, and settles the code
 * page they are read in. That page is either given, guessed from the articles opened so far, or
 * guessed from the magazine's files.
 */
#include "frontend/common/page_text.h"

#include <algorithm>
#include <cstdio>


namespace folio::frontend {

namespace {

void AppendRow(std::string& out, TextRow row, CodePage page) {
  const size_t start = out.size();
  for (const uint8_t byte : row) archive::AppendUtf8(out, archive::DecodeByte(page, byte));
  // The search covers all of out, so for a blank row it can stop at an earlier row's line feed;
  // last < start catches that and keeps the earlier text whole.
  const size_t last = out.find_last_not_of(' ');
  out.resize(last == std::string::npos || last < start ? start : last + 1);
}

}  // namespace

std::string RowText(TextRow row, CodePage page) {
  std::string out;
  AppendRow(out, row, page);
  return out;
}

std::string PageText(const emu::KeptText& text, CodePage page) {
  std::string out;
  for (uint16_t row = 0; row < platform::PanelText::kRows; ++row) {
    AppendRow(out, text.PageRow(row), page);
    out += '\n';
  }
  return out;
}

std::string ArticleText(const emu::KeptText& text, CodePage page) {
  std::string out;
  size_t kept = 0;  // up to the last line that holds more than blanks
  for (uint16_t row = 0; row < text.ArticleRowCount(); ++row) {
    const size_t start = out.size();
    AppendRow(out, text.ArticleRow(row), page);
    const bool blank = out.size() == start;
    out += '\n';
    // Rows "A", blank, "B", blank give 6 bytes with kept at 5: the inner blank row stays, the last
    // one goes.
    if (!blank) kept = out.size();
  }
  out.resize(kept);
  return out;
}

std::string ArticleHeading(const emu::KeptText& text, CodePage page) {
  // Headings as long as a row: the panel shows no longer line.
  for (uint16_t row = 0; row < text.ArticleRowCount(); ++row)
    if (std::optional<std::string> heading = archive::HeadingOfLine(page, text.ArticleRow(row), 0)) return *heading;
  return {};
}

std::optional<std::string> ArticleHeadings::Next(const emu::KeptText& text) {
  if (text.ArticleVersion() == version_) return std::nullopt;
  version_ = text.ArticleVersion();
  for (uint16_t row = 0; row < text.ArticleRowCount(); ++row) read_.AddCharacters(text.ArticleRow(row));
  // With no page given, the guess is made anew from all articles read so far, so page_ can change
  // between articles.
  page_ = given_ ? *given_ : read_.Guess().page;
  language_ = read_.LanguageIn(page_);
  return ArticleHeading(text, page_);
}

archive::CodePageGuess GuessMagazineCodePage(emu::MagazineSource& magazine, std::span<const std::string> names) {
  archive::CodePageGuesser guesser;
  for (const std::string& name : names) {
    const std::optional<emu::SourceEntry> entry = magazine.Find(name);
    if (!entry || entry->kind != emu::SourceEntryKind::kRegular) continue;
    size_t left = archive::ArticleBytesWeighed;
    emu::ReadEntry(magazine, *entry, [&](std::span<const uint8_t> block) {
      const std::span<const uint8_t> taken = block.first(std::min(block.size(), left));
      left -= taken.size();
      guesser.FeedArticle(taken);
      return left > 0;
    });
    // Scores a last line without a line break and clears the "#" state, so the next file starts
    // afresh.
    guesser.EndArticle();
  }
  return guesser.Guess();
}

}  // namespace folio::frontend
