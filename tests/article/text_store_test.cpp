// The text store: the parse of article files into rows of cells, the store's
// bounds, and the free expanded-memory figure.
#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "article/article.h"
#include "tests/article/article_fixture.h"
#include "video/video.h"

namespace folio::article {
namespace {

using fixture::Bytes;
using fixture::Machine;
using fixture::Repeat;
using fixture::Seq;

constexpr uint8_t CR = 13, LF = 10;

// Characters with one link id, from a given cell index on.
struct CellRun {
  uint32_t cell;
  uint8_t linkId;
  Bytes characters;
};

// The whole store as a load should leave it: blank everywhere but the runs.
Bytes StoreImage(const std::vector<CellRun>& runs) {
  Bytes image(TextStoreBytes, 0);
  for (const CellRun& run : runs)
    for (size_t i = 0; i < run.characters.size(); ++i) {
      image.at(2 * (run.cell + i)) = run.linkId;
      image.at(2 * (run.cell + i) + 1) = run.characters[i];
    }
  return image;
}

uint8_t Garbage(uint32_t offset) { return uint8_t(offset * 13 + 7) | 1; }

Bytes Text(size_t n, char c) { return Bytes(n, uint8_t(c)); }

// The first cell that differs, as "row r col c: (link, char)" for a readable failure.
std::string FirstDifference(const Bytes& actual, const Bytes& expected) {
  for (size_t i = 0; i < actual.size(); i += 2)
    if (actual[i] != expected[i] || actual[i + 1] != expected[i + 1]) {
      char text[160];
      std::snprintf(text, sizeof text, "cell %zu (row %zu col %zu): got (%u,%u), want (%u,%u)", i / 2, i / 2 / 61,
                    i / 2 % 61, actual[i], actual[i + 1], expected[i], expected[i + 1]);
      return text;
    }
  return "none";
}

class TextStoreTest : public ::testing::Test {
 protected:
  TextStoreTest() { store.OpenTextStore(); }
  ~TextStoreTest() override { store.CloseTextStore(); }

  Bytes Store() { return machine.HandleBytes(store.Handle(), TextStorePages); }
  void Load(const Bytes& file) {
    machine.Write("clanek.181", file);
    store.LoadArticle("clanek.181");
  }
  // The store holds what the reference load gave.
  void ExpectStore(const Bytes& expected, int16_t lastTopLine) {
    const Bytes bytes = Store();
    EXPECT_TRUE(bytes == expected) << FirstDifference(bytes, expected);
    EXPECT_EQ(store.LastTopLine(), lastTopLine);
  }

  // The file loaded once with each way the parse has of taking 64 bytes at
  // once (as on any processor, and with the processor's 32-byte moves where
  // it has them), each from a store opened anew, so that both parse the
  // whole file: the store holds what the reference load gives.
  void ExpectEachParseLoads(const Bytes& file, const Bytes& expected, int16_t lastTopLine) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(wide ? "wide moves" : "16-byte moves");
      const bool before = TextStore::SetWideParse(wide);
      store.CloseTextStore();
      store.OpenTextStore();
      Load(file);
      TextStore::SetWideParse(before);
      ExpectStore(expected, lastTopLine);
    }
  }

  Machine machine;
  TextStore store{machine.services};
};

struct ParseCase {
  const char* name;
  Bytes file;
  std::vector<CellRun> runs;
  int16_t lastTopLine;
};

std::vector<ParseCase> ParseCases() {
  std::vector<ParseCase> cases = {
      {"worked example", Seq({"Ab", CR, LF, 181, "xy", 0, "z#"}), {{0, 0, Seq({"Ab"})}, {61, 181, Seq({"xy"})}, {63, 0, Seq({"z"})}}, -25},
      {"only #", Seq({"#"}), {}, -26},
      {"empty line", Seq({"a", CR, LF, CR, LF, "b#"}), {{0, 0, Seq({"a"})}, {122, 0, Seq({"b"})}}, -24},
      {"line of 61", Seq({Text(61, 'a'), CR, LF, "b#"}), {{0, 0, Text(61, 'a')}, {61, 0, Seq({"b"})}}, -25},
      {"line of 62 shifts later rows", Seq({Text(62, 'a'), CR, LF, "b", CR, LF, "c#"}),
       {{0, 0, Text(62, 'a')}, {62, 0, Seq({"b"})}, {123, 0, Seq({"c"})}}, -24},
      // The column counter wraps to 0 after 255 characters: 62 blank cells.
      {"line of 255", Seq({Text(255, 'a'), CR, LF, "b#"}), {{0, 0, Text(255, 'a')}, {255 + 62, 0, Seq({"b"})}}, -25},
      {"CR then # ends the text", Seq({"ab", CR, "#", "cd"}), {{0, 0, Seq({"ab"})}}, -25},
      {"CR LF then #", Seq({"ab", CR, LF, "#"}), {{0, 0, Seq({"ab"})}}, -25},
      {"CR swallows a CR", Seq({"a", CR, CR, LF, "b#"}), {{0, 0, Seq({"a"})}, {61, 0, Seq({LF, "b"})}}, -25},
      {"CR swallows a link end", Seq({181, "a", CR, 0, "b#"}), {{0, 181, Seq({"a"})}, {61, 181, Seq({"b"})}}, -25},
      {"CR swallows a marker", Seq({181, "a", CR, 190, "b#"}), {{0, 181, Seq({"a"})}, {61, 181, Seq({"b"})}}, -25},
      {"LF and tab alone are characters", Seq({"a", LF, 9, "b#"}), {{0, 0, Seq({"a", LF, 9, "b"})}}, -26},
      {"two markers in a row", Seq({180, 181, "x", 0, "y#"}), {{0, 181, Seq({"x"})}, {1, 0, Seq({"y"})}}, -26},
      {"marker then 0 links nothing", Seq({181, 0, "x#"}), {{0, 0, Seq({"x"})}}, -26},
      {"first and last markers", Seq({176, "a", 226, "b#"}), {{0, 176, Seq({"a"})}, {1, 226, Seq({"b"})}}, -26},
      {"bytes next to the markers are characters", Seq({175, 227, 255, 1, 12, 14, 34, 36, "#"}),
       {{0, 0, Seq({175, 227, 255, 1, 12, 14, 34, 36})}}, -26},
      {"link across a line break", Seq({181, "ab", CR, LF, "cd", 0, "e#"}),
       {{0, 181, Seq({"ab"})}, {61, 181, Seq({"cd"})}, {63, 0, Seq({"e"})}}, -25},
      {"bytes after # are not read", Seq({"ab#", CR, LF, 181, "cd", CR, LF, "#"}), {{0, 0, Seq({"ab"})}}, -26},
      {"no # at all", Seq({"ab", CR, LF, "cd"}), {{0, 0, Seq({"ab"})}, {61, 0, Seq({"cd"})}}, -25},
      {"CR at the end of the file", Seq({"ab", CR}), {{0, 0, Seq({"ab"})}}, -25},
      {"empty file", Bytes{}, {}, -26},
  };
  ParseCase lines{"26 lines then #", {}, {}, 0};
  for (uint32_t r = 0; r < 26; ++r) {
    lines.file = Seq({lines.file, std::string(1, char('A' + r)), CR, LF});
    lines.runs.push_back({61 * r, 0, Bytes{uint8_t('A' + r)}});
  }
  lines.file.push_back('#');
  cases.push_back(lines);
  return cases;
}

TEST_F(TextStoreTest, ParsesArticleFilesIntoRowsOfCells) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.name);
    // Whatever the store held before is cleared by the load, once the store
    // is told of the write behind its back.
    machine.FillHandle(store.Handle(), TextStorePages, Garbage);
    store.ForgetContents();
    Load(c.file);
    const Bytes actual = Store(), expected = StoreImage(c.runs);
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    EXPECT_EQ(store.LastTopLine(), c.lastTopLine);
  }
}

TEST_F(TextStoreTest, LoadMapsTheStoreItself) {
  // Another handle's pages in the frame: the load must map its own.
  uint16_t other = 0;
  machine.services.ems.AllocatePages(4, other);
  machine.FillHandle(other, 4, Garbage);
  const Bytes otherBefore = machine.HandleBytes(other, 4);
  for (uint8_t p = 0; p < 4; ++p) machine.services.ems.MapHandlePage(p, p, other);
  Load(Seq({"hi#"}));
  EXPECT_TRUE(Store() == StoreImage({{0, 0, Seq({"hi"})}}));
  EXPECT_TRUE(machine.HandleBytes(other, 4) == otherBefore);
  machine.services.ems.DeallocatePages(other);
}

TEST_F(TextStoreTest, MissingFileLeavesStoreAndLastTopLine) {
  // On a fresh store: nothing is cleared or written.
  machine.FillHandle(store.Handle(), TextStorePages, Garbage);
  const Bytes garbage = Store();
  store.LoadArticle("clanek.200");
  EXPECT_TRUE(Store() == garbage);
  EXPECT_EQ(store.LastTopLine(), 0);

  // After an article: it stays, with its LastTopLine.
  Load(Seq({Repeat(Seq({"line", CR, LF}), 40), "#"}));
  const Bytes loaded = Store();
  ASSERT_EQ(store.LastTopLine(), 14);
  store.LoadArticle("clanek.200");
  EXPECT_TRUE(Store() == loaded);
  EXPECT_EQ(store.LastTopLine(), 14);
}

TEST_F(TextStoreTest, ShortArticleAfterLongOneShowsBlankRows) {
  video::Engine engine(machine.services);
  PageView page(machine.services, store, engine);
  Load(Seq({Repeat(Seq({Text(61, 'x'), CR, LF}), 100), "#"}));
  Load(Seq({"hi#"}));
  page.ShowPage(0);
  const auto& map = page.PageMap();
  EXPECT_EQ(map[0].character, 'h');
  EXPECT_EQ(map[1].character, 'i');
  for (size_t i = 2; i < map.size(); ++i) {
    ASSERT_EQ(map[i].character, 0) << "cell " << i;
    ASSERT_EQ(map[i].linkId, 0) << "cell " << i;
  }
}

std::string RowLabel(uint32_t r) {
  char label[16];
  std::snprintf(label, sizeof label, "row%04u", r);
  return label;
}

TEST_F(TextStoreTest, ArticleLongerThanTheStoreKeepsWhatFits) {
  Bytes file;
  for (uint32_t r = 0; r < 1000; ++r) file = Seq({file, 181, RowLabel(r), 0, CR, LF});
  file.push_back('#');
  Load(file);

  const Bytes bytes = Store();
  std::vector<CellRun> runs;
  for (uint32_t r = 0; r < TextStoreRows; ++r) runs.push_back({61 * r, 181, Seq({RowLabel(r)})});
  runs.push_back({61 * TextStoreRows, 181, Seq({RowLabel(TextStoreRows)})});  // 11 cells of row 537
  const Bytes expected = StoreImage(runs);
  EXPECT_TRUE(bytes == expected) << FirstDifference(bytes, expected);
  EXPECT_EQ(store.LastTopLine(), 509);

  // The lowest page the scroll controls reach ends inside the store.
  video::Engine engine(machine.services);
  PageView page(machine.services, store, engine);
  page.ShowPage(int16_t(store.LastTopLine() + 1));
  const auto* map = reinterpret_cast<const uint8_t*>(page.PageMap().data());
  EXPECT_TRUE(Bytes(map, map + PageMapBytes) ==
              Bytes(expected.begin() + 510 * RowBytes, expected.begin() + 510 * RowBytes + PageMapBytes));
  EXPECT_EQ(page.PageMap()[61 * 26].character, 'r');
  EXPECT_EQ(page.PageMap()[61 * 26 + 6].character, '6');  // "row0536"
}

TEST_F(TextStoreTest, LongLinesDoNotWrapOverTheStart) {
  // One line longer than the store, then a few more lines.
  Load(Seq({181, Text(40000, 'q'), 0, CR, LF, "z", CR, LF, "#"}));
  EXPECT_TRUE(Store() == StoreImage({{0, 181, Text(32768, 'q')}}));
  EXPECT_EQ(store.LastTopLine(), -24);
}

TEST_F(TextStoreTest, MegabyteArticleWithoutEnd) {
  // About 1 MB of short lines and no "#": the load is bounded and clamps.
  Bytes file = Repeat(Seq({"abc", CR, LF}), 209715);
  ASSERT_GE(file.size(), 1000000u);
  Load(file);
  const Bytes bytes = Store();
  EXPECT_EQ(bytes[1], 'a');
  EXPECT_EQ(bytes[2 * 61 * 536 + 5], 'c');
  EXPECT_EQ(store.LastTopLine(), MaxLastTopLine);
}

struct BoundCase {
  const char* name;
  Bytes file;
  Bytes firstCells;  // the characters of the first cells
  int16_t lastTopLine;
};

// What a load reads is bounded: bytes past ArticleByteLimit count as the end
// of the file, and once the store is full only line breaks and "#" matter.
TEST_F(TextStoreTest, TheBytesReadOfAnArticleAreBounded) {
  const size_t limit = ArticleByteLimit;
  const BoundCase cases[] = {
      // Text that begins past the limit is never reached.
      {"zeros up to the limit, then text", Seq({Bytes(limit, 0), "late", CR, LF, "#"}), {}, -26},
      {"zeros short of the limit, then text", Seq({Bytes(limit - 6, 0), "late", CR, LF, "#"}), Seq({"late"}), -25},
      // A full store still counts the line breaks that follow its end...
      {"a long line, then line breaks", Seq({Text(70000, 'q'), Repeat(Seq({CR, LF}), 600), "#"}), Seq({"qq"}),
       MaxLastTopLine},
      {"a long line, a marker, then line breaks",
       Seq({Text(33000, 'q'), 181, Text(3000, 'r'), Repeat(Seq({"s", CR, LF}), 40), "#"}), Seq({"qq"}), 14},
      {"a CR dropped at the store's end", Seq({Text(32768, 'q'), CR, CR, CR, LF, "#"}), Seq({"qq"}), -24},
      {"a CR then # past the store's end", Seq({Text(40000, 'q'), CR, "#", Repeat(Seq({CR, LF}), 60)}),
       Seq({"qq"}), -25},
      // ...but not past the limit.
      {"a long line past the limit, then line breaks", Seq({Text(limit, 'q'), Repeat(Seq({CR, LF}), 600), "#"}),
       Seq({"qq"}), -26},
      {"line breaks up to the limit", Seq({Text(limit - 40, 'q'), Repeat(Seq({CR, LF}), 30), "#"}), Seq({"qq"}),
       -26 + 20},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.file);
    const Bytes bytes = Store();
    for (size_t i = 0; i < c.firstCells.size(); ++i) EXPECT_EQ(bytes[2 * i + 1], c.firstCells[i]) << i;
    if (c.firstCells.empty()) {
      EXPECT_EQ(bytes, Bytes(TextStoreBytes, 0));
    }
    EXPECT_EQ(store.LastTopLine(), c.lastTopLine);
  }
}

TEST_F(TextStoreTest, ASparseArticleOfTenGigabytesLoadsWhatItsStartHolds) {
  const std::filesystem::path path = machine.dir.path() / "clanek.181";
  machine.Write("clanek.181", Seq({"start", CR, LF}));
  std::filesystem::resize_file(path, uint64_t(10) << 30);  // a hole of zeros to 10 GB
  store.LoadArticle("clanek.181");
  EXPECT_EQ(Store()[1], 's');
  EXPECT_EQ(store.LastTopLine(), -25);
}

// The format read one byte at a time, as plainly as it can be written:
// the store's bytes and LastTopLine that a file gives.
std::pair<Bytes, int16_t> ReferenceLoad(const Bytes& file) {
  Bytes store(TextStoreBytes, 0);
  uint32_t w = 0, lines = 0;
  uint8_t column = 1, link = 0;
  const size_t n = std::min<size_t>(file.size(), ArticleByteLimit);
  const auto closeRow = [&] {
    if (column <= 61) w += 2u * (62u - column);
    w = std::min<uint32_t>(w, TextStoreBytes);
  };
  for (size_t i = 0;;) {
    if (i == n) {
      closeRow();
      break;
    }
    const uint8_t b = file[i++];
    if (b == '#') {
      closeRow();
      break;
    }
    if (b == 13) {
      ++lines;
      closeRow();
      column = 1;
      if (i == n) {
        closeRow();
        break;
      }
      if (file[i++] == '#') {
        closeRow();
        break;
      }
    } else if (b == 0 || (b >= 176 && b <= 226)) {
      link = b;
    } else {
      if (w < TextStoreBytes) {
        store[w] = link;
        store[w + 1] = b;
        w += 2;
      }
      ++column;
    }
  }
  return {store, int16_t(std::min<int32_t>(int32_t(lines) - 26, MaxLastTopLine))};
}

// Files of every shape, up to past the read bound, against the reference.
TEST_F(TextStoreTest, RandomFilesOfEveryShapeLoadAsTheFormatSays) {
  std::mt19937 random(77);
  const std::vector<Bytes> pieces = {Seq({"ab"}), Seq({CR, LF}), Seq({CR}), Bytes{0}, Bytes{181}, Bytes{226},
                                     Text(61, 'x'), Text(300, 'y'), Bytes(40, 0), Seq({"#"}), Seq({"cd ef"}),
                                     Repeat(Seq({183, "x"}), 40), Repeat(Seq({"z", 0}), 40)};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const size_t length = random() % 3 == 0 ? random() % 2000 : random() % (ArticleByteLimit + 40000);
    // Each file favours a few of the pieces.
    std::vector<size_t> favoured = {random() % pieces.size(), random() % pieces.size(), random() % pieces.size()};
    const bool ends = random() % 4 == 0;
    Bytes file;
    while (file.size() < length) {
      const Bytes& piece = pieces[random() % 8 == 0 ? random() % pieces.size() : favoured[random() % 3]];
      if (piece[0] == '#' && !(ends && random() % 50 == 0)) continue;
      file.insert(file.end(), piece.begin(), piece.end());
    }
    const auto [expected, lastTopLine] = ReferenceLoad(file);
    ExpectEachParseLoads(file, expected, lastTopLine);
  }
}

// Bytes of every value, with link bytes and line breaks mixed in at every
// density, so that runs of characters, link bytes and line ends meet at
// every lane of a 16-byte step and across the store's pages and the read
// blocks, against the reference.
TEST_F(TextStoreTest, RandomBytesOfEveryValueLoadAsTheFormatSays) {
  struct Mix {
    uint32_t linkShare;   // of 1000 bytes, link markers and link ends
    uint32_t breakShare;  // of 1000 bytes, line breaks (CR, mostly followed by LF)
  };
  const Mix mixes[] = {{0, 0}, {20, 0}, {60, 16}, {150, 30}, {400, 8}, {800, 2}, {40, 200}};
  std::mt19937 random(1414);
  for (const Mix& mix : mixes) {
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(testing::Message() << "links " << mix.linkShare << " breaks " << mix.breakShare << " round "
                                      << round);
      const size_t length = round % 2 == 0 ? random() % 3000 : random() % (ArticleByteLimit + 20000);
      Bytes file;
      file.reserve(length + 1);
      while (file.size() < length) {
        const uint32_t pick = random() % 1000;
        if (pick < mix.linkShare) {
          file.push_back(random() % 3 == 0 ? 0 : uint8_t(FirstArticleId + random() % 51));
        } else if (pick < mix.linkShare + mix.breakShare) {
          file.push_back(CR);
          if (random() % 5 != 0) file.push_back(LF);
        } else {
          // Any byte; the end mark only rarely, so that most files run on.
          const uint8_t byte = uint8_t(random());
          file.push_back(byte == '#' && random() % 64 != 0 ? uint8_t('x') : byte);
        }
      }
      const auto [expected, lastTopLine] = ReferenceLoad(file);
      ExpectEachParseLoads(file, expected, lastTopLine);
    }
  }
}

// Text laid out so that each shape meets the parse's steps (64 bytes at
// once, 16 at once, one at a time) at every lane and at every edge they
// have, against the reference: a line end, a CR that drops a CR or "#", a
// link byte and the start or the break of a link byte before every
// character at each of 80 lanes; rows that end at every offset before the
// end of a page and of the store, with few link bytes and with many; lines
// that wrap the column count; and the end of the first read block at each
// byte of a CR LF pair, a run of link bytes and characters, and a CR "#".
TEST_F(TextStoreTest, TextAtEveryEdgeOfTheParseStepsLoadsAsTheFormatSays) {
  std::vector<std::pair<std::string, Bytes>> files;
  const auto add = [&](std::string name, Bytes file) { files.emplace_back(std::move(name), std::move(file)); };
  const Bytes lines = Repeat(Seq({181, "link", 0, " text ", 190, "more", 0, CR, LF}), 3);
  const Bytes manyLinks = Repeat(Seq({183, "w", 0}), 27);
  for (uint32_t lead = 0; lead < 80; ++lead) {
    const std::string at = " after " + std::to_string(lead);
    add("CR LF" + at, Seq({Text(lead, 'a'), CR, LF, lines, "#"}));
    add("CR #" + at, Seq({Text(lead, 'a'), CR, "#", lines}));
    add("# alone" + at, Seq({Text(lead, 'a'), "#", lines}));
    add("CR CR LF" + at, Seq({Text(lead, 'a'), CR, CR, LF, lines, "#"}));
    add("CR then a marker" + at, Seq({Text(lead, 'a'), CR, 185, lines, "#"}));
    const Bytes linked(manyLinks.begin(), manyLinks.begin() + lead);
    add("CR # after many link bytes" + at, Seq({linked, CR, "#", lines}));
    add("CR then a marker after many link bytes" + at, Seq({linked, CR, 185, lines, "#"}));
    add("a marker and a link end" + at, Seq({Text(lead, 'a'), 190, Text(90, 'b'), 0, Text(20, 'c'), lines, "#"}));
    add("two link bytes in a row" + at, Seq({Text(lead, 'a'), 190, 0, Text(70, 'b'), lines, "#"}));
    Bytes pairs;
    for (uint32_t k = 0; k < 200; ++k) pairs.push_back(k % 2 == 0 ? uint8_t(176 + k % 51) : uint8_t('x'));
    add("a link before every character" + at, Seq({Text(lead, 'a'), pairs, lines, "#"}));
    Bytes broken = pairs;
    broken[40 + lead] = 'y';
    add("a link before every character, broken" + at, Seq({broken, lines, "#"}));
    broken[40 + lead] = CR;
    add("a link before every character, a CR" + at, Seq({broken, lines, "#"}));
  }
  // Lines of 61 to 100 characters, which shift every row after them, so
  // that rows end at every offset near the ends of the pages and the store.
  for (uint32_t width = 61; width <= 100; ++width)
    add("lines of " + std::to_string(width),
        Seq({Repeat(Seq({181, Text(width - 10, 'w'), 0, Text(9, 'p'), CR, LF}), 40000 / width), "#"}));
  // The same with a link on every two characters, taken with all the cells
  // of 64 bytes at once.
  for (uint32_t width = 61; width <= 100; ++width)
    add("lines of " + std::to_string(width) + " dense with links",
        Seq({Repeat(Seq({Repeat(Seq({183, "wx", 0}), (width - 1) / 2), Text(width - (width - 1) / 2 * 2, 'p'), CR, LF}),
                    60000 / width),
             "#"}));
  for (uint32_t width = 250; width <= 262; ++width)
    add("a line of " + std::to_string(width),
        Seq({Text(width - 3, 'q'), 181, "zz", 0, "z", CR, LF, 200, "next", CR, LF, "#"}));
  // Link bytes take no cells: the store is still far from full at the end
  // of the first read block.
  const Bytes tail = Seq({Repeat(Seq({181, "x"}), 8), "ab", CR, LF, "cd", 0, "ef", CR, "#", "gh"});
  for (uint32_t t = 0; t <= tail.size(); ++t)
    add("the first block ends " + std::to_string(t) + " bytes into the tail",
        Seq({Bytes(ArticleReadBlock - t, 0), tail}));
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    const auto [expected, lastTopLine] = ReferenceLoad(file);
    ExpectEachParseLoads(file, expected, lastTopLine);
  }
}

// Loads one after another, each against the reference: the same bytes
// again (kept from the last load), bytes that differ in the first or the
// second read block only, a shorter or a longer file with the same start,
// a small file after a full store, a missing file between two loads, and
// the store opened anew.
TEST_F(TextStoreTest, EachLoadGivesItsOwnBytesWhateverTheLoadBefore) {
  // Lines mostly of link bytes, which take no cells: the store is far from
  // full when the first block ends, so the load reads a second one.
  Bytes twoBlocks;
  for (uint32_t r = 0; twoBlocks.size() < ArticleReadBlock + 9000; ++r)
    twoBlocks = Seq({twoBlocks, Repeat(Bytes{uint8_t(181 + r % 7), 0}, 100), "row " + std::to_string(r), CR, LF});
  twoBlocks.push_back('#');
  ASSERT_LT(std::count(twoBlocks.begin(), twoBlocks.end(), CR), 400);
  Bytes secondDiffers = twoBlocks;
  secondDiffers[ArticleReadBlock + 100] = 'Q';
  Bytes firstDiffers = twoBlocks;
  firstDiffers[5] = 'Q';
  const Bytes shorter(twoBlocks.begin(), twoBlocks.begin() + 70000);
  const Bytes small = Seq({"one", CR, LF, 190, "two#"});
  const Bytes full = Seq({Repeat(Seq({std::string(70, 'f'), CR, LF}), 700), "#"});
  const Bytes smallLonger = Seq({"one", CR, LF, 190, "two", CR, LF, "three#"});
  struct Step {
    const char* what;
    const Bytes* file;  // null: the file is missing
    bool reopen;        // the store closed and opened again first
  };
  const Step steps[] = {
      {"two blocks", &twoBlocks, false},
      {"the same again", &twoBlocks, false},
      {"the second block differs", &secondDiffers, false},
      {"the first block differs", &firstDiffers, false},
      {"back to the first", &twoBlocks, false},
      {"a shorter file of the same start", &shorter, false},
      {"small", &small, false},
      {"a store filled", &full, false},
      {"small after a full store", &small, false},
      {"missing", nullptr, false},
      {"small after the missing one", &small, false},
      {"longer with the same start", &smallLonger, false},
      {"the same after the store is opened anew", &smallLonger, true},
  };
  Bytes expected(TextStoreBytes, 0);
  int16_t lastTopLine = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.reopen) {
      store.CloseTextStore();
      store.OpenTextStore();
    }
    if (step.file) {
      Load(*step.file);
      std::tie(expected, lastTopLine) = ReferenceLoad(*step.file);
    } else {
      store.LoadArticle("clanek.199");  // no such file: nothing changes
    }
    ExpectStore(expected, lastTopLine);
  }
}

struct FreeMemoryCase {
  uint32_t freePages;
  uint16_t kilobytes;
};

TEST(FreeExpandedMemory, IsFreePagesTimesSixteenSaturating) {
  const FreeMemoryCase cases[] = {
      {0, 0}, {1, 16}, {127, 2032}, {128, 2048}, {4095, 65520}, {4096, 65535}, {5000, 65535},
  };
  for (const FreeMemoryCase& c : cases) {
    SCOPED_TRACE(c.freePages);
    emu::MachineConfig config;
    config.expandedMemoryFreeKB = c.freePages * 16;
    Machine machine(config);
    TextStore store(machine.services);
    EXPECT_EQ(store.FreeExpandedMemoryKB(), c.kilobytes);
  }
}

TEST(FreeExpandedMemory, CountsOnlyUnallocatedPages) {
  emu::MachineConfig config;
  config.expandedMemoryFreeKB = 3000;  // 187 pages
  Machine machine(config);
  TextStore store(machine.services);
  EXPECT_EQ(store.FreeExpandedMemoryKB(), 2992);
  store.OpenTextStore();
  EXPECT_EQ(store.FreeExpandedMemoryKB(), 2992 - 64);
  store.CloseTextStore();
  EXPECT_EQ(store.FreeExpandedMemoryKB(), 2992);
}

}  // namespace
}  // namespace folio::article
