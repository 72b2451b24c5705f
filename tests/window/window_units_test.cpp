// The window front end's pure parts: picture placement, pointer mapping,
// key translation, colour conversion and screenshot names.
#include <SDL_keycode.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "frontend/window/input_map.h"
#include "frontend/window/picture.h"
#include "frontend/window/window.h"
#include "frontend/window/x_errors.h"
#include "platform/emu/replace_file.h"
#include "tests/support/support.h"

namespace folio::frontend::window {
namespace {

namespace fs = std::filesystem;

// --- X errors ---

TEST(ProtocolErrorLog, SaysTheFirstErrorInOneSentenceAndIgnoresEveryOne) {
  const struct {
    ProtocolError error;
    std::string sentence;
  } cases[] = {
      {{3, 25, 0, 0x400007},
       "folio: the X server refused request 25 (BadWindow on resource 0x400007); it is ignored, as are any that "
       "follow.\n"},
      {{200, 140, 5, 0x1}, "folio: the X server refused request 140.5 (error 200 on resource 0x1); it is ignored, "
                           "as are any that follow.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    ProtocolErrorLog log;
    EXPECT_EQ(log.Handle(c.error, out), 0);
    EXPECT_EQ(log.Handle(c.error, out), 0);
    EXPECT_EQ(log.Handle({8, 12, 0, 2}, out), 0);
    std::rewind(out);
    std::string said(4096, '\0');
    said.resize(std::fread(said.data(), 1, said.size(), out));
    std::fclose(out);
    EXPECT_EQ(said, c.sentence);
  }
}

// --- Delays ---

TEST(ScaledDelayMicros, RoundsAndSaturatesInsteadOfOverflowing) {
  constexpr uint64_t kCap = 1'000'000'000'000'000;
  const struct {
    uint32_t milliseconds;
    double scale;
    uint64_t micros;
  } cases[] = {
      {200, 1.0, 200'000},          {200, 0.25, 50'000},  {200, 0.0, 0},
      {1, 0.0004, 0},               {1, 0.0006, 1},       {65535, kMaxDelayScale, 6'553'500'000},
      {65535, 1e300, kCap},         {1, 1e12, kCap},      {200, std::nan(""), kCap},
      {200, std::numeric_limits<double>::infinity(), kCap},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaledDelayMicros(c.milliseconds, c.scale), c.micros) << c.milliseconds << " ms x " << c.scale;
  }
}

// --- Picture placement ---

TEST(FitPicture, CentresTheLargestIntegerScaleWithBlackBorders) {
  struct Case {
    int32_t w, h;
    PictureRect expected;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1280, 1024, {0, 32, 1280, 960}},
      {1920, 1080, {320, 60, 1280, 960}},
      {1366, 768, {363, 144, 640, 480}},
      {2560, 1440, {320, 0, 1920, 1440}},
      {1279, 959, {319, 239, 640, 480}},
      // Smaller than the picture: shrunk, aspect kept.
      {320, 240, {0, 0, 320, 240}},
      {800, 400, {133, 0, 533, 400}},
      {400, 800, {0, 250, 400, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitPicture(c.w, c.h), c.expected) << c.w << " x " << c.h;
}

TEST(LargestScale, IsTheIntegerThatFitsBothSides) {
  EXPECT_EQ(LargestScale(1280, 1024), 2u);
  EXPECT_EQ(LargestScale(1920, 1040), 2u);
  EXPECT_EQ(LargestScale(3840, 2160), 4u);
  EXPECT_EQ(LargestScale(1919, 1440), 2u);
  EXPECT_EQ(LargestScale(639, 480), 1u);  // never below 1
  EXPECT_EQ(LargestScale(0, 0), 1u);
}

// --- Pointer mapping ---

TEST(WindowToDriver, IsThePicturePositionTimesTwoAtEveryScale) {
  const PictureRect scale1{0, 0, 640, 480}, scale2{0, 0, 1280, 960}, scale3{0, 0, 1920, 1440};
  const PictureRect letterbox{320, 60, 1280, 960};  // 1920 x 1080 fullscreen, scale 2
  struct Case {
    PictureRect rect;
    int32_t x, y;
    DriverPosition expected;
  } cases[] = {
      {scale1, 0, 0, {0, 0}},
      {scale1, 1, 1, {2, 2}},
      {scale1, 320, 240, {640, 480}},
      {scale1, 639, 479, {1278, 958}},
      {scale2, 1, 1, {1, 1}},
      {scale2, 1279, 959, {1279, 959}},
      {scale3, 1, 1, {0, 0}},
      {scale3, 2, 2, {1, 1}},
      {scale3, 3, 3, {2, 2}},
      {scale3, 1919, 1439, {1279, 959}},
      {letterbox, 320, 60, {0, 0}},
      {letterbox, 321, 61, {1, 1}},
      {letterbox, 1599, 1019, {1279, 959}},
      // On the borders: outside the driver's range, for the driver to clamp.
      {letterbox, 319, 59, {-1, -1}},
      {letterbox, 0, 0, {-320, -60}},
      {letterbox, 1919, 1079, {1599, 1019}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowToDriver(c.x, c.y, c.rect), c.expected)
        << "rect " << c.rect.x << "," << c.rect.y << " " << c.rect.w << "x" << c.rect.h << " at " << c.x
        << "," << c.y;
}

TEST(WindowToDriver, HalvedGivesThePictureColumnUnderThePointer) {
  for (int32_t scale = 1; scale <= 4; ++scale) {
    const PictureRect rect{7, 3, 640 * scale, 480 * scale};
    for (int32_t x = 0; x < rect.w; ++x) {
      const DriverPosition p = WindowToDriver(rect.x + x, rect.y + x * 3 / 4, rect);
      ASSERT_EQ(p.column / 2, x / scale) << "scale " << scale << " x " << x;
      ASSERT_EQ(p.row / 2, x * 3 / 4 / scale) << "scale " << scale << " x " << x;
    }
  }
}

// --- Keys ---

TEST(WindowKeys, GivesSetOneScanCodesAndCharacters) {
  struct Case {
    SDL_Scancode key;
    KeyModifiers mod;
    PcKey expected;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, {0x01, 0x1B}},
      {SDL_SCANCODE_RETURN, KMOD_NONE, {0x1C, 0x0D}},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, {0x1C, 0x0D}},
      {SDL_SCANCODE_SPACE, KMOD_NONE, {0x39, ' '}},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, {0x0E, 0x08}},
      {SDL_SCANCODE_TAB, KMOD_NONE, {0x0F, 0x09}},
      {SDL_SCANCODE_A, KMOD_NONE, {0x1E, 'a'}},
      {SDL_SCANCODE_A, KMOD_LSHIFT, {0x1E, 'A'}},
      {SDL_SCANCODE_A, KMOD_CAPS, {0x1E, 'A'}},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, {0x1E, 'a'}},
      {SDL_SCANCODE_A, KMOD_LCTRL, {0x1E, 0x01}},
      {SDL_SCANCODE_Z, KMOD_RCTRL, {0x2C, 0x1A}},
      {SDL_SCANCODE_A, KMOD_LALT, {0x1E, 0x00}},
      {SDL_SCANCODE_1, KMOD_NONE, {0x02, '1'}},
      {SDL_SCANCODE_1, KMOD_LSHIFT, {0x02, '!'}},
      {SDL_SCANCODE_9, KMOD_NONE, {0x0A, '9'}},
      {SDL_SCANCODE_0, KMOD_NONE, {0x0B, '0'}},
      {SDL_SCANCODE_0, KMOD_RSHIFT, {0x0B, ')'}},
      {SDL_SCANCODE_MINUS, KMOD_LSHIFT, {0x0C, '_'}},
      {SDL_SCANCODE_SLASH, KMOD_NONE, {0x35, '/'}},
      {SDL_SCANCODE_UP, KMOD_NONE, {0x48, 0}},
      {SDL_SCANCODE_DOWN, KMOD_NONE, {0x50, 0}},
      {SDL_SCANCODE_LEFT, KMOD_NONE, {0x4B, 0}},
      {SDL_SCANCODE_RIGHT, KMOD_NONE, {0x4D, 0}},
      {SDL_SCANCODE_F1, KMOD_NONE, {0x3B, 0}},
      {SDL_SCANCODE_F5, KMOD_NONE, {0x3F, 0}},
      {SDL_SCANCODE_F10, KMOD_NONE, {0x44, 0}},
      {SDL_SCANCODE_F11, KMOD_NONE, {0x57, 0}},
      {SDL_SCANCODE_KP_5, KMOD_NUM, {0x4C, '5'}},
      {SDL_SCANCODE_KP_5, KMOD_NONE, {0x4C, 0}},
      {SDL_SCANCODE_KP_8, KMOD_NONE, {0x48, 0}},
  };
  for (const Case& c : cases) {
    std::optional<PcKey> key = PcKeyOf(HostKeyOf(c.key, c.mod));
    ASSERT_TRUE(key.has_value()) << "scancode " << int(c.key);
    EXPECT_EQ(key->scanCode, c.expected.scanCode) << "scancode " << int(c.key);
    EXPECT_EQ(key->character, c.expected.character) << "scancode " << int(c.key) << " mod " << c.mod;
  }
}

TEST(WindowKeys, LettersFollowTheKeyboardRows) {
  // Each letter row of the PC keyboard has consecutive scan codes.
  const std::pair<const char*, uint8_t> rows[] = {
      {"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
  int letters = 0;
  for (auto [row, first] : rows)
    for (size_t i = 0; row[i]; ++i, ++letters) {
      auto key = PcKeyOf(HostKeyOf(SDL_Scancode(SDL_SCANCODE_A + (row[i] - 'a')), KMOD_NONE));
      ASSERT_TRUE(key.has_value()) << row[i];
      EXPECT_EQ(key->scanCode, first + i) << row[i];
      EXPECT_EQ(key->character, uint8_t(row[i]));
    }
  EXPECT_EQ(letters, 26);
  // The digit row runs 1 to 9, then 0.
  for (int d = 0; d < 10; ++d) {
    auto key = PcKeyOf(HostKeyOf(SDL_Scancode(SDL_SCANCODE_1 + d), KMOD_NONE));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->scanCode, 0x02 + d);
  }
}

TEST(WindowKeys, MakeCodesStayBelowTheReleaseBit) {
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (auto key = PcKeyOf(HostKeyOf(SDL_Scancode(sc), KMOD_NONE))) {
      EXPECT_LT(key->scanCode, 0x80) << sc;
    }
  }
}

TEST(WindowKeys, ModifiersLocksAndForeignKeysAreNotSent) {
  for (SDL_Scancode sc :
       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI,
        SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_APPLICATION,
        SDL_SCANCODE_VOLUMEUP, SDL_SCANCODE_UNKNOWN, SDL_Scancode(SDL_NUM_SCANCODES)})
    EXPECT_FALSE(PcKeyOf(HostKeyOf(sc, KMOD_NONE)).has_value()) << int(sc);
}

TEST(WindowKeys, PagingKeysScrollAndGoBackAndForward) {
  const struct {
    SDL_Scancode key;
    uint16_t modifiers;
    std::optional<Request> request;
  } cases[] = {
      {SDL_SCANCODE_PAGEUP, 0, Request::kPageUp},
      {SDL_SCANCODE_PAGEDOWN, 0, Request::kPageDown},
      {SDL_SCANCODE_UP, 0, Request::kStepUp},
      {SDL_SCANCODE_DOWN, 0, Request::kStepDown},
      {SDL_SCANCODE_HOME, 0, Request::kTop},
      {SDL_SCANCODE_END, 0, Request::kEnd},
      {SDL_SCANCODE_BACKSPACE, 0, Request::kBack},
      {SDL_SCANCODE_LEFT, KMOD_LALT, Request::kBack},
      {SDL_SCANCODE_RIGHT, KMOD_RALT, Request::kForward},
      {SDL_SCANCODE_LEFT, 0, std::nullopt},
      {SDL_SCANCODE_RIGHT, 0, std::nullopt},
      {SDL_SCANCODE_PAGEDOWN, KMOD_LALT, std::nullopt},
      {SDL_SCANCODE_DOWN, KMOD_LCTRL, std::nullopt},
      {SDL_SCANCODE_LEFT, KMOD_LALT | KMOD_LSHIFT, std::nullopt},
      {SDL_SCANCODE_ESCAPE, 0, std::nullopt},
      {SDL_SCANCODE_A, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.key));
    const HostKey key = HostKeyOf(c.key, c.modifiers);
    EXPECT_EQ(RequestForKey(key.usage, key.modifiers), c.request);
  }
}

TEST(TerminalByteKey, TypedBytesBecomeTheirKeys) {
  struct Case {
    uint8_t byte;
    PcKey expected;
  } cases[] = {
      {0x1B, {0x01, 0x1B}}, {'\n', {0x1C, 0x0D}}, {'\r', {0x1C, 0x0D}}, {0x7F, {0x0E, 0x08}},
      {'\t', {0x0F, 0x09}}, {' ', {0x39, ' '}},   {'a', {0x1E, 'a'}},   {'A', {0x1E, 'A'}},
      {'m', {0x32, 'm'}},   {'0', {0x0B, '0'}},   {'!', {0x02, '!'}},   {'?', {0x35, '?'}},
      {0x01, {0x1E, 0x01}},
  };
  for (const Case& c : cases) {
    auto key = TerminalByteKey(c.byte);
    ASSERT_TRUE(key.has_value()) << int(c.byte);
    EXPECT_EQ(*key, c.expected) << int(c.byte);
  }
  EXPECT_FALSE(TerminalByteKey(0x00).has_value());
  EXPECT_FALSE(TerminalByteKey(0x80).has_value());
  EXPECT_FALSE(TerminalByteKey(0xFF).has_value());
}

// --- Colours and conversion ---

TEST(ColourTable, ShowsSixBitComponentsRounded) {
  std::array<uint8_t, 768> registers{};
  for (size_t i = 0; i < 256; ++i) {
    registers[3 * i] = uint8_t(i % 64);
    registers[3 * i + 1] = uint8_t(63 - i % 64);
    registers[3 * i + 2] = uint8_t((i * 7) % 64);
  }
  ColourTable table;
  BuildColourTable(registers, table);
  auto shown = [](uint8_t v) { return uint32_t(std::lround(v * 255.0 / 63.0)); };
  for (size_t i = 0; i < 256; ++i) {
    const uint32_t expected = 0xFF000000u | shown(registers[3 * i]) << 16 | shown(registers[3 * i + 1]) << 8 |
                              shown(registers[3 * i + 2]);
    ASSERT_EQ(table[i], expected) << "entry " << i;
  }
  EXPECT_EQ(table[0], 0xFF00FF00u);   // (0, 63, 0)
  EXPECT_EQ(table[63], 0xFFFF00E7u);  // (63, 0, 441 % 64 = 57 -> 231)
}

// Colours unlike each other in every byte, so that a pixel taken from the
// wrong entry or the wrong half of a pair shows.
ColourTable DistinctColours(uint32_t salt) {
  ColourTable colours;
  for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x9E3779B1u + salt) ^ (i << 24);
  return colours;
}

TEST(PairTable, HoldsBothPixelsOfEveryPairAndIsRebuiltWhole) {
  PairTable pairs;
  for (uint32_t salt : {0u, 0x12345678u}) {
    const ColourTable colours = DistinctColours(salt);
    pairs.Build(colours);
    for (uint32_t entry = 0; entry < PairTable::kEntries; ++entry) {
      ASSERT_EQ(pairs[uint16_t(entry)].first, colours[entry & 0xFF]) << "entry " << entry;
      ASSERT_EQ(pairs[uint16_t(entry)].second, colours[entry >> 8]) << "entry " << entry;
    }
  }
}

TEST(ConvertPicture, MapsEachIndexAndLeavesThePitchPaddingAlone) {
  ColourTable colours;
  for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | i * 0x010101u;
  PairTable pairs;
  pairs.Build(colours);
  const uint8_t indices[2 * 3] = {0, 1, 2, 253, 254, 255};
  std::vector<uint32_t> pixels(2 * 5, 0xDEADBEEFu);
  ConvertPicture(indices, 3, 2, pairs, pixels.data(), 5);
  const std::vector<uint32_t> expected = {0xFF000000u, 0xFF010101u, 0xFF020202u, 0xDEADBEEFu, 0xDEADBEEFu,
                                          0xFFFDFDFDu, 0xFFFEFEFEu, 0xFFFFFFFFu, 0xDEADBEEFu, 0xDEADBEEFu};
  EXPECT_EQ(pixels, expected);
}

// Every width around the eight-pixel steps, rows that start at odd and even
// offsets, every pair of indices: the same pixels as one look-up a pixel.
TEST(ConvertPicture, GivesThePixelOfEveryIndexAtAnyWidth) {
  const ColourTable colours = DistinctColours(7);
  PairTable pairs;
  pairs.Build(colours);
  struct Case {
    uint32_t width, height, pitch;
  } cases[] = {{1, 1, 1},   {1, 3, 2},   {2, 2, 2},   {7, 3, 9},    {8, 2, 8},     {9, 3, 9},
               {15, 2, 16}, {16, 4, 20}, {17, 3, 17}, {255, 3, 256}, {640, 480, 640}, {640, 3, 704}};
  constexpr uint32_t kPadding = 0xDEADBEEFu;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", pitch " + std::to_string(c.pitch));
    std::vector<uint8_t> indices(size_t(c.width) * c.height);
    // Counts through all 65536 pairs of neighbours on the large picture.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i & 1 ? (i >> 1) >> 8 : (i >> 1) * 0x45);
    std::vector<uint32_t> pixels(size_t(c.pitch) * c.height, kPadding);
    ConvertPicture(indices.data(), c.width, c.height, pairs, pixels.data(), c.pitch);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.pitch; ++x) {
        const uint32_t expected = x < c.width ? colours[indices[size_t(y) * c.width + x]] : kPadding;
        ASSERT_EQ(pixels[size_t(y) * c.pitch + x], expected) << "at (" << x << ", " << y << ")";
      }
  }
}

TEST(ChangedRows, SpansFromTheFirstChangedRowToTheLast) {
  constexpr uint32_t kWidth = 640, kHeight = 480;
  const std::vector<uint8_t> before(size_t(kWidth) * kHeight, 3);
  struct Change {
    uint32_t x, y;
  };
  struct Case {
    std::vector<Change> changes;
    RowSpan expected;
  } cases[] = {
      {{}, {0, 0}},
      {{{0, 0}}, {0, 1}},
      {{{639, 479}}, {479, 1}},
      {{{639, 200}}, {200, 1}},                        // the last byte of a row
      {{{0, 201}}, {201, 1}},                          // the first byte of the next
      {{{300, 200}, {10, 219}}, {200, 20}},            // a moved pointer
      {{{5, 479}, {600, 3}, {320, 240}}, {3, 477}},    // far apart: one band
      {{{0, 0}, {639, 479}}, {0, 480}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    std::vector<uint8_t> now = before;
    for (const Change& change : cases[i].changes) now[size_t(change.y) * kWidth + change.x] = 4;
    const RowSpan rows = ChangedRows(now.data(), before.data(), kWidth, kHeight);
    EXPECT_EQ(rows.count, cases[i].expected.count);
    if (cases[i].expected.count > 0) {
      EXPECT_EQ(rows.first, cases[i].expected.first);
    }
  }
}

// --- Screenshots ---

std::vector<uint8_t> TestPicture(uint8_t seed) {
  std::vector<uint8_t> rgb(640 * 480 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 31 + seed);
  return rgb;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(SaveCapture, TakesTheFirstFreeNumberAndNeverOverwrites) {
  test::TempDir dir;
  test::WriteFile(dir / "folio-0002.png", std::string_view("keep"));
  std::string error;
  const std::vector<uint8_t> pictures[3] = {TestPicture(1), TestPicture(2), TestPicture(3)};
  const char* expectedNames[3] = {"folio-0001.png", "folio-0003.png", "folio-0004.png"};
  for (int i = 0; i < 3; ++i) {
    auto path = SaveCapture(dir.path(), pictures[i], error);
    ASSERT_TRUE(path.has_value()) << error;
    EXPECT_EQ(path->filename(), expectedNames[i]);
  }
  for (int i = 0; i < 3; ++i) {
    const test::RgbImage saved = test::ReadPngRgb(dir / expectedNames[i]);
    EXPECT_EQ(saved.rgb, pictures[i]) << expectedNames[i];
    EXPECT_EQ(saved.width, 640u);
    EXPECT_EQ(saved.height, 480u);
  }
  const test::Bytes kept = test::ReadFile(dir / "folio-0002.png");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
  // Nothing else is left behind.
  EXPECT_EQ(Listing(dir.path()),
            (std::set<std::string>{"folio-0001.png", "folio-0002.png", "folio-0003.png", "folio-0004.png"}));
}

// Links and FIFOs planted at the names a screenshot may take, and at the
// window's former private names, are neither followed, opened nor
// replaced: the capture lands under the first free number, the link's
// target is untouched, the planted names stay as they were.
TEST(SaveCapture, ThingsPlantedAtItsNamesAreNotUsed) {
  test::TempDir dir, outside;
  test::WriteFile(outside / "precious", std::string_view("keep"));
  const std::string pid = std::to_string(getpid());
  std::filesystem::create_symlink(outside / "precious", dir / (".folio-capture-" + pid + ".png"));
  std::filesystem::create_symlink(outside / "precious", dir / (".folio-capture-" + pid + "-0.png"));
  ASSERT_EQ(::mkfifo((dir / (".folio-capture-" + pid + "-1.png")).c_str(), 0644), 0);
  std::filesystem::create_symlink(outside / "precious", dir / "folio-0001.png");
  std::filesystem::create_symlink(outside / "absent", dir / "folio-0002.png");
  ASSERT_EQ(::mkfifo((dir / "folio-0003.png").c_str(), 0644), 0);
  std::string error;
  const auto path = SaveCapture(dir.path(), TestPicture(5), error);
  ASSERT_TRUE(path.has_value()) << error;
  EXPECT_EQ(path->filename(), "folio-0004.png");
  EXPECT_EQ(test::ReadPngRgb(*path).rgb, TestPicture(5));
  EXPECT_EQ(std::filesystem::symlink_status(*path).type(), std::filesystem::file_type::regular);
  EXPECT_EQ(test::ReadText(outside / "precious"), "keep");
  EXPECT_FALSE(std::filesystem::exists(outside / "absent"));
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{".folio-capture-" + pid + ".png",
                                                         ".folio-capture-" + pid + "-0.png",
                                                         ".folio-capture-" + pid + "-1.png", "folio-0001.png",
                                                         "folio-0002.png", "folio-0003.png", "folio-0004.png"}));
}

// A step of the writing fails: no earlier screenshot is touched, nothing
// is left but what was there, and the reason names the step.
TEST(SaveCapture, AFailedStepLeavesTheEarlierScreenshots) {
  using emu::ReplaceStep;
  for (const ReplaceStep step : {ReplaceStep::kSync, ReplaceStep::kRename, ReplaceStep::kSyncFolder}) {
    SCOPED_TRACE(emu::StepFailure(step));
    test::TempDir dir;
    test::WriteFile(dir / "folio-0001.png", std::string_view("keep"));
    std::string error;
    const emu::ScopedReplaceFault fault(step, EIO);
    EXPECT_FALSE(SaveCapture(dir.path(), TestPicture(7), error).has_value());
    EXPECT_NE(error.find(emu::StepFailure(step)), std::string::npos) << error;
    EXPECT_EQ(test::ReadText(dir / "folio-0001.png"), "keep");
    const bool renamed = step == ReplaceStep::kSyncFolder;
    const std::set<std::string> left = Listing(dir.path());
    EXPECT_EQ(left.size(), renamed ? 2u : 1u);
    EXPECT_EQ(left.count("folio-0002.png"), renamed ? 1u : 0u);
    if (renamed) {
      EXPECT_NE(error.find("folio-0002.png is written, but"), std::string::npos) << error;
    }
  }
}

TEST(SaveCapture, AMissingDirectoryIsReported) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(SaveCapture(dir / "missing", TestPicture(0), error).has_value());
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace folio::frontend::window
