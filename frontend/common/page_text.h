// The text panel as text: the rows the emulated PC keeps (emu::KeptText)
// decoded through the magazine's code page, for the front ends that offer
// the page to find, copy or read, and the headless `text` capture.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontend/common/codepage.h"
#include "frontend/common/codepage_guess.h"
#include "platform/emu/kept_text.h"
#include "platform/emu/machine.h"
#include "platform/emu/magazine_source.h"

namespace folio::frontend {

using archive::CodePage;
using TextRow = std::span<const uint8_t, emu::KeptText::kColumns>;

// A row's 61 cells decoded, the 0 byte as a blank, trailing blanks trimmed.
std::string RowText(TextRow row, CodePage page);
// The page as shown: exactly 27 lines of RowText, each ended by "\n".
std::string PageText(const emu::KeptText& text, CodePage page);
// The whole open article as lines of RowText, each ended by "\n", without
// the blank rows after its last line of text.
std::string ArticleText(const emu::KeptText& text, CodePage page);
// The open article's heading, for titles: its first row that holds a
// letter or a digit, as headings are made (HeadingOfLine); empty for none.
std::string ArticleHeading(const emu::KeptText& text, CodePage page);
// The code page a run's texts are read in, and the headings of the
// articles it opens, decoded through it: the code page given (by the user,
// or guessed from the magazine's files where reading them at the start
// costs nothing), else the one the articles read so far read best in.
class ArticleHeadings {
 public:
  explicit ArticleHeadings(std::optional<CodePage> given = std::nullopt)
      : given_(given), page_(given.value_or(archive::CodePageGuess{}.page)) {}
  // The open article's heading (empty for none) when an article has loaded
  // since the last call; nothing when none has.
  std::optional<std::string> Next(const emu::KeptText& text);
  // The code page the texts are decoded in, and the language the articles
  // read so far read in through it (kUnknown before any).
  CodePage Page() const { return page_; }
  archive::Language Language() const { return language_; }

 private:
  std::optional<CodePage> given_;
  archive::CodePageGuesser read_;
  CodePage page_;
  archive::Language language_ = archive::Language::kUnknown;
  uint32_t version_ = 0;
};

// The code page of a magazine's texts, guessed as the tools guess it from
// the files of `names` that the magazine holds (its editorial and articles).
archive::CodePageGuess GuessMagazineCodePage(emu::MagazineSource& magazine, std::span<const std::string> names);

}  // namespace folio::frontend
