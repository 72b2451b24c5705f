// The places the window keeps for each magazine: the file's lines, the
// magazine's key, and the file read and written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/window/places.h"
#include "tests/support/support.h"

namespace folio::test {
namespace {

using frontend::window::kPlacesKept;
using frontend::window::MagazineKey;
using frontend::window::PlaceIn;
using frontend::window::ReadPlace;
using frontend::window::WithPlace;
using frontend::window::WritePlace;
using platform::Place;

namespace fs = std::filesystem;

// Keys are 16 lower-case hex digits, the length MagazineKey gives; kOther is the same digits
// backwards.
constexpr std::string_view kKey = "0123456789abcdef";
constexpr std::string_view kOther = "fedcba9876543210";

// A line counts when it is a key, an article up to 255 and a row from 0 to 32767, with nothing
// after them but a line end. A line that fails is passed over and the search goes on, so junk
// above a good line does no harm. The capital key in "after junk" is not taken for kKey. The NUL
// case gives its length, 22 characters and the NUL, because a plain literal would end before it.
TEST(PlacesTest, TheKeysPlaceIsTheFirstWellFormedLineOfIt) {
  const struct {
    const char* name;
    std::string text;
    std::optional<Place> found;
  } cases[] = {
      {"empty", "", std::nullopt},
      {"one line", "0123456789abcdef 181 6\n", Place{181, 6}},
      {"no line end", "0123456789abcdef 181 6", Place{181, 6}},
      {"a carriage return", "0123456789abcdef 0 12\r\n", Place{0, 12}},
      {"another magazine's", "fedcba9876543210 181 6\n", std::nullopt},
      {"the first of two", "0123456789abcdef 180 2\n0123456789abcdef 181 6\n", Place{180, 2}},
      {"after junk", "junk\n0123456789ABCDEF 1 1\n0123456789abcdef 181 6\n", Place{181, 6}},
      {"an article past 255", "0123456789abcdef 256 0\n", std::nullopt},
      {"a row past 32767", "0123456789abcdef 181 32768\n", std::nullopt},
      {"a negative row", "0123456789abcdef 181 -2\n", std::nullopt},
      {"a trailing word", "0123456789abcdef 181 6 x\n", std::nullopt},
      {"a short key", "0123456789abcde 181 6\n", std::nullopt},
      {"a NUL in the row", std::string("0123456789abcdef 181 6\0", 23), std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Place> found = PlaceIn(c.text, kKey);
    // Compared first, so that the places themselves are looked at just when both exist.
    EXPECT_EQ(found.has_value(), c.found.has_value()) << c.name;
    if (found && c.found) {
      EXPECT_TRUE(*found == *c.found) << c.name;
    }
  }
}

TEST(PlacesTest, AKeptPlaceComesFirstAndReplacesTheKeysEarlierOne) {
  const std::string before = std::string(kOther) + " 180 2\n" + std::string(kKey) + " 181 6\njunk\n";
  // The new line goes on top, the key's old line is dropped wherever it stood, the other
  // magazine's line is kept and the junk line goes.
  const std::string after = WithPlace(before, kKey, Place{182, 4});
  EXPECT_EQ(after, std::string(kKey) + " 182 4\n" + std::string(kOther) + " 180 2\n");
  // The editorial's top is where a run starts anyway: the key's line goes.
  EXPECT_EQ(WithPlace(after, kKey, Place{0, 0}), std::string(kOther) + " 180 2\n");
  // At most kPlacesKept magazines: the oldest go.
  std::string many;
  for (size_t i = 0; i < kPlacesKept + 5; ++i) {
    char key[17];
    // Sixteen digits with leading zeros make a well-formed key; the buffer's 17th byte is for the
    // NUL.
    std::snprintf(key, sizeof key, "%016zx", i + 1);
    many = WithPlace(many, key, Place{181, int16_t(i)});
  }
  EXPECT_EQ(size_t(std::count(many.begin(), many.end(), '\n')), kPlacesKept);
  // The last key written is kPlacesKept + 5. The literal's 0x69 is 105, so it fits a kPlacesKept
  // of 100 and has to change along with it.
  EXPECT_TRUE((PlaceIn(many, "0000000000000069") == Place{181, int16_t(kPlacesKept + 4)}));
  // Keys 1 to 5 were the first written, and they are the five pushed out.
  EXPECT_FALSE(PlaceIn(many, "0000000000000001"));
}

TEST(PlacesTest, AMagazinesKeyFollowsItsPathAndItsFiles) {
  TempDir one, two;
  WriteFixtureMagazine(one.path(), "editorial\r\n#");
  WriteFixtureMagazine(two.path(), "editorial\r\n#");
  auto key = [](const fs::path& dir) {
    const emu::OpenedMagazine magazine = emu::OpenMagazine(dir);
    // An EXPECT, because an ASSERT returns without a value and cannot stand in a lambda that
    // returns a string.
    EXPECT_TRUE(magazine.source) << magazine.fault;
    return magazine.source ? MagazineKey(*magazine.source) : std::string();
  };
  const std::string first = key(one.path());
  EXPECT_EQ(first.size(), 16u);
  // The magazine is opened afresh, so the key has to come from the folder and not from the object.
  EXPECT_EQ(key(one.path()), first);
  EXPECT_NE(key(two.path()), first);  // the same files elsewhere
  WriteFile(one / "aa.aa", Bytes{176});  // what the reader writes at its end
  EXPECT_EQ(key(one.path()), first);
  WriteFile(one / "clanek.181", std::string_view("more\r\n#"));
  const std::string withArticle = key(one.path());
  EXPECT_NE(withArticle, first);
  // The new text is longer as well as different, 14 bytes against 7, so a key made from file sizes
  // changes too.
  WriteFile(one / "clanek.181", std::string_view("longer text\r\n#"));
  EXPECT_NE(key(one.path()), withArticle);
}

TEST(PlacesTest, APlaceWrittenIsReadBackAndAFileThatIsNoneIsNotRead) {
  TempDir dir;
  // The folders do not exist yet: reading gives no place, and the first write makes them.
  const fs::path file = dir / "state/folio/places";
  std::string fault;
  EXPECT_FALSE(ReadPlace(file, kKey));
  ASSERT_TRUE(WritePlace(file, kKey, Place{181, 6}, fault)) << fault;
  // The second write must carry the first magazine's line over, as the two reads below check.
  ASSERT_TRUE(WritePlace(file, kOther, Place{180, 2}, fault)) << fault;
  EXPECT_TRUE((ReadPlace(file, kKey) == Place{181, 6}));
  EXPECT_TRUE((ReadPlace(file, kOther) == Place{180, 2}));
  // A FIFO at the name is neither waited on nor replaced.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nothing holds the other end, so a plain blocking open for reading would hang the test here.
  EXPECT_FALSE(ReadPlace(fifo, kKey));
  EXPECT_FALSE(WritePlace(fifo, kKey, Place{181, 6}, fault));
  EXPECT_NE(fault.find("could not be written"), std::string::npos) << fault;
  // A write by renaming a new file over the name would have left a regular file.
  EXPECT_TRUE(fs::is_fifo(fifo));
  // No home: one sentence.
  EXPECT_FALSE(WritePlace(fs::path(), kKey, Place{181, 6}, fault));
  // The sentence names the variable, so the reader learns what to set.
  EXPECT_NE(fault.find("XDG_STATE_HOME"), std::string::npos);
}

}  // namespace
}  // namespace folio::test
