// Finding the code page of a magazine's texts from the texts themselves.
// Each known code page decodes the bytes from 128 to 255, and the letters
// that come out are weighed for how plausible they are in the languages
// these magazines were written in (Czech, Slovak, English): a letter of the
// language scores, a letter foreign to it or a symbol inside a word costs,
// and so does a capital inside a small-letter word. Common short words of
// each language tell the language itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/codepage.h"

namespace folio::archive {

inline constexpr size_t CodePageCount = 3;
// Of an article, this many bytes are weighed at most: the text store holds
// 32768 cells.
inline constexpr size_t ArticleBytesWeighed = 65536;
inline constexpr std::array<CodePage, CodePageCount> KnownCodePages = {CodePage::kKamenicky, CodePage::kCp852,
                                                                       CodePage::kCp437};

enum class Language : uint8_t { kUnknown, kCzech, kSlovak, kEnglish };

// "cs", "sk", "en"; empty for kUnknown.
std::string_view LanguageTag(Language language);
// "Czech", "Slovak", "English", "an unknown language".
std::string_view LanguageName(Language language);

struct CodePageGuess {
  CodePage page = CodePage::kKamenicky;
  // The language the text reads best in through that code page.
  Language language = Language::kUnknown;
  // Characters from 128 to 255 weighed. With none, every code page reads
  // the text alike and the guess is only the default.
  uint32_t evidence = 0;
  // How likely each code page is, by its place in KnownCodePages; they sum to 1.
  std::array<double, CodePageCount> likelihood{};
  // The code page that comes close to the chosen one while reading some of
  // the text differently: then the choice is uncertain.
  std::optional<CodePage> rival;

  double Certainty() const;
  double Likelihood(CodePage page) const;
};

class CodePageGuesser {
 public:
  // Characters as the reader shows them, one run of text (say a line).
  // Bytes below 32 separate words.
  void AddCharacters(std::span<const uint8_t> characters);
  // A whole article file as the reader reads it: up to its end mark "#",
  // link markers (176 to 226) and link ends (0) taking no place, carriage
  // returns and line feeds ending lines. Only its first ArticleBytesWeighed
  // bytes count: more than the reader ever shows.
  void AddArticle(std::span<const uint8_t> file);
  // The same, block by block: the file's blocks in order, then the end.
  void FeedArticle(std::span<const uint8_t> block);
  void EndArticle();
  // Adds what another guesser has weighed.
  void Merge(const CodePageGuesser& other);

  CodePageGuess Guess() const;
  // The language the text reads in through one code page (kUnknown when
  // nothing tells it).
  Language LanguageIn(CodePage page) const;

 private:
  static constexpr size_t kLanguages = 3;  // Czech, Slovak, English
  // Each code page's score (as KnownCodePages), and the letters of the
  // runs that read best in each language through it.
  std::array<double, CodePageCount> score_{};
  std::array<std::array<double, kLanguages>, CodePageCount> votes_{};
  std::array<bool, 128> seen_{};  // the bytes from 128 on that occur
  uint32_t evidence_ = 0;
  // The article being fed: its line so far, its bytes, whether "#" came.
  std::vector<uint8_t> line_;
  size_t articleBytes_ = 0;
  bool articleEnded_ = false;
};

CodePageGuess GuessCodePage(std::span<const uint8_t> characters);

// The language of one text once its code page is known; kUnknown when the
// text tells nothing (too short, no common word, no telling letter).
Language GuessLanguage(CodePage page, std::span<const uint8_t> characters);

// "kamenicky, 99% sure from 784 characters beyond ASCII; mostly Czech".
std::string DescribeGuess(const CodePageGuess& guess);
// One sentence when a rival comes close, else empty.
std::string GuessWarning(const CodePageGuess& guess);

}  // namespace folio::archive
