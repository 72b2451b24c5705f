// Finding the code page of a magazine's texts from the texts alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "frontend/common/codepage_guess.h"

namespace folio::archive {
namespace {

// Encodes UTF-8 text through a code page, byte by byte from its table.
std::vector<uint8_t> Encoded(CodePage page, std::u32string_view text) {
  std::vector<uint8_t> bytes;
  for (const char32_t c : text) {
    if (c < 128) {
      bytes.push_back(uint8_t(c));
      continue;
    }
    bool found = false;
    for (uint32_t b = 128; b < 256 && !found; ++b) {
      if (DecodeByte(page, uint8_t(b)) == c) {
        bytes.push_back(uint8_t(b));
        found = true;
      }
    }
    EXPECT_TRUE(found) << "U+" << std::hex << uint32_t(c) << " is not in " << CodePageName(page);
  }
  return bytes;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample magazine as the build writes it.
const std::filesystem::path kSample = FOLIO_SAMPLE_MAGAZINE;

TEST(CodePageGuess, TheSampleMagazineIsKamenicky) {
  CodePageGuesser guesser;
  size_t articles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSample)) {
    const std::string name = entry.path().filename().string();
    if (name != "uvodnik.txt" && name.rfind("clanek.", 0) != 0) continue;
    guesser.AddArticle(ReadBytes(entry.path()));
    ++articles;
  }
  ASSERT_GT(articles, 20u);
  const CodePageGuess guess = guesser.Guess();
  EXPECT_EQ(guess.page, CodePage::kKamenicky) << DescribeGuess(guess);
  EXPECT_GT(guess.Certainty(), 0.99);
  EXPECT_FALSE(guess.rival) << GuessWarning(guess);
  EXPECT_GT(guess.evidence, 100u);
  EXPECT_EQ(DescribeGuess(guess).rfind("kamenicky", 0), 0u);
}

TEST(CodePageGuess, TheSampleArticlesTellTheirLanguage) {
  const std::pair<const char*, Language> cases[] = {
      {"clanek.181", Language::kCzech},   {"clanek.182", Language::kCzech},
      {"clanek.195", Language::kCzech},   {"clanek.176", Language::kEnglish},
      {"clanek.183", Language::kEnglish}, {"uvodnik.txt", Language::kEnglish},
  };
  for (const auto& [name, language] : cases) {
    CodePageGuesser guesser;
    guesser.AddArticle(ReadBytes(kSample / name));
    EXPECT_EQ(guesser.LanguageIn(CodePage::kKamenicky), language) << name;
  }
}

// Texts written in a code page in the test: each is found, and in its language.
TEST(CodePageGuess, FindsTheCodePageOfATextWrittenInIt) {
  constexpr std::u32string_view kCzech = U"Příliš žluťoučký kůň úpěl ďábelské ódy. Čtenáři, kteří si přečtou "
                                         U"toto číslo, najdou v něm povídky, hry a návody.";
  constexpr std::u32string_view kSlovak = U"Ďalšie číslo časopisu prináša články o hrách, ktoré sú už "
                                          U"zabudnuté, a rozhovor s ľuďmi, čo ich tvorili.";
  constexpr std::u32string_view kEnglish = U"Déjà vu at the café: a naïve señor Müller ordered crème brûlée "
                                           U"with his smörgåsbord, and the garçon said it was très chic.";
  struct Case {
    CodePage page;
    std::u32string_view text;
    Language language;
  };
  const Case cases[] = {
      {CodePage::kCp852, kCzech, Language::kCzech},          {CodePage::kCp852, kSlovak, Language::kSlovak},
      {CodePage::kKamenicky, kCzech, Language::kCzech},      {CodePage::kKamenicky, kSlovak, Language::kSlovak},
      {CodePage::kCp437, kEnglish, Language::kEnglish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CodePageName(c.page)) + " " + std::string(LanguageName(c.language)));
    const std::vector<uint8_t> bytes = Encoded(c.page, c.text);
    const CodePageGuess guess = GuessCodePage(bytes);
    EXPECT_EQ(guess.page, c.page) << DescribeGuess(guess);
    EXPECT_EQ(guess.language, c.language) << DescribeGuess(guess);
    EXPECT_GT(guess.Certainty(), 0.9) << DescribeGuess(guess);
    EXPECT_FALSE(guess.rival) << GuessWarning(guess);
    EXPECT_EQ(GuessLanguage(c.page, bytes), c.language);
  }
}

TEST(CodePageGuess, WarnsWhenTwoCodePagesReadAShortTextAlmostAlike) {
  // Byte 150 is ů in Kamenický ("dům", Czech) and ľ in code page 852
  // ("dľm", Slovak-looking): two letters, each at home in its language.
  const std::vector<uint8_t> text = {'d', 150, 'm'};
  const CodePageGuess guess = GuessCodePage(text);
  ASSERT_TRUE(guess.rival) << DescribeGuess(guess);
  const std::set<CodePage> pair = {guess.page, *guess.rival};
  EXPECT_EQ(pair, (std::set<CodePage>{CodePage::kKamenicky, CodePage::kCp852}));
  EXPECT_LT(guess.Certainty(), 0.7);
  const std::string warning = GuessWarning(guess);
  EXPECT_NE(warning.find("cp852"), std::string::npos) << warning;
  EXPECT_NE(warning.find("kamenicky"), std::string::npos) << warning;
}

TEST(CodePageGuess, TextsThatEveryCodePageReadsAlikeRaiseNoWarning) {
  struct Case {
    const char* what;
    std::vector<uint8_t> text;
  };
  const Case cases[] = {
      {"plain ASCII", {'T', 'h', 'e', ' ', 'e', 'n', 'd', '.'}},
      {"letters shared by every code page", {'c', 'a', 'f', 130, ' ', 'm', 160, 'm', 'e'}},
      {"nothing at all", {}},
  };
  for (const Case& c : cases) {
    const CodePageGuess guess = GuessCodePage(c.text);
    EXPECT_FALSE(guess.rival) << c.what << ": " << GuessWarning(guess);
    EXPECT_TRUE(GuessWarning(guess).empty()) << c.what;
  }
  const CodePageGuess none = GuessCodePage({});
  EXPECT_EQ(none.evidence, 0u);
  EXPECT_NE(DescribeGuess(none).find("alike"), std::string::npos) << DescribeGuess(none);
}

TEST(CodePageGuess, ArticleFilesAreReadAsTheReaderReadsThem) {
  // Link markers and link ends take no place, "#" ends the text: the
  // Kamenický "čeština" split by a marker still reads as one word, and the
  // code page 852 bytes after the end mark are never weighed.
  std::vector<uint8_t> file = {0x87, 181, 'e', 0xA8, 't', 'i', 0, 'n', 'a', 13, 10, '#'};
  for (int i = 0; i < 40; ++i) file.insert(file.end(), {0x9F, 'e', 0xE7, 't', 'i', 'n', 'a', ' '});
  CodePageGuesser guesser;
  guesser.AddArticle(file);
  const CodePageGuess guess = guesser.Guess();
  EXPECT_EQ(guess.page, CodePage::kKamenicky) << DescribeGuess(guess);
  EXPECT_EQ(guess.evidence, 2u);

  // Fed in blocks that split its words, or weighed apart and merged, an
  // article weighs the same.
  const std::vector<uint8_t> czech = Encoded(CodePage::kKamenicky, U"Čtenář si přečte článek o ní.\r\nJe tu.");
  CodePageGuesser whole, blocks, merged, other;
  whole.AddArticle(czech);
  whole.AddArticle(file);
  for (size_t at = 0; at < czech.size(); at += 3)
    blocks.FeedArticle(std::span(czech).subspan(at, std::min<size_t>(3, czech.size() - at)));
  blocks.EndArticle();
  blocks.AddArticle(file);
  merged.AddArticle(czech);
  other.AddArticle(file);
  merged.Merge(other);
  for (const CodePageGuesser* g : {&blocks, &merged}) {
    const CodePageGuess a = whole.Guess(), b = g->Guess();
    EXPECT_EQ(a.evidence, b.evidence);
    EXPECT_EQ(a.language, b.language);
    for (size_t p = 0; p < CodePageCount; ++p) EXPECT_DOUBLE_EQ(a.likelihood[p], b.likelihood[p]);
  }

  // Past the first ArticleBytesWeighed bytes nothing counts.
  std::vector<uint8_t> longFile(ArticleBytesWeighed, 'x');
  for (const uint8_t b : czech) longFile.push_back(b);
  CodePageGuesser cut;
  cut.AddArticle(longFile);
  EXPECT_EQ(cut.Guess().evidence, 0u);
}

TEST(CodePageGuess, ACp852ArticleIsFoundThoughItsLettersOnLinkMarkersAreLost) {
  // In code page 852 ě, Á, Í, Ď, ď ... lie from 176 to 226, where the reader
  // takes them for link markers: the letters that remain still tell.
  const std::u32string_view text = U"Děti se učí číst v ďábelsky těžké řeči: Áda, Íra a Ďurko čtou pěkně.";
  const std::vector<uint8_t> bytes = Encoded(CodePage::kCp852, text);
  size_t markers = 0;
  for (const uint8_t b : bytes) markers += b >= 176 && b <= 226;
  ASSERT_GT(markers, 4u);
  CodePageGuesser guesser;
  guesser.AddArticle(bytes);
  const CodePageGuess guess = guesser.Guess();
  EXPECT_EQ(guess.page, CodePage::kCp852) << DescribeGuess(guess);
  EXPECT_EQ(guess.language, Language::kCzech) << DescribeGuess(guess);
  EXPECT_FALSE(guess.rival) << GuessWarning(guess);
}

TEST(CodePageGuess, CapitalsInsideSmallLettersCount) {
  // "PROČ" in Kamenický is Ç in code page 852, "poteębuje" its ř: a guess
  // from headings and from running text alike.
  const std::u32string_view heading = U"PROČ NOVÉ ČÍSLO?";
  const std::u32string_view sentence = U"Každý čtenář potřebuje něco.";
  for (const std::u32string_view text : {heading, sentence}) {
    const CodePageGuess guess = GuessCodePage(Encoded(CodePage::kKamenicky, text));
    EXPECT_EQ(guess.page, CodePage::kKamenicky) << DescribeGuess(guess);
  }
}

}  // namespace
}  // namespace folio::archive
