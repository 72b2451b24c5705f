// PNG files of the screen: written, then read back with libpng.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <png.h>

#include <cstring>
#include <vector>

#include "frontend/common/capture.h"
#include "frontend/common/png.h"
#include "tests/support/support.h"

namespace folio::frontend {
namespace {

// Writes images and screen dumps into temporary directories and reads them back to compare every
// byte. PNG files are decoded by libpng through ReadPng, so the writer is not checked against
// itself. The screen tests build an emulated PC, and the first of them sets display memory and
// colour registers through its platform services before capturing. The later tests care about
// where a capture lands: they look at the directories around it as well as at the returned result.
struct Decoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
  uint32_t format = 0;
  std::vector<uint8_t> rgb;
};

// Reads in two steps, header then pixels. If the header fails, everything stays zero; if the
// pixels fail, the sizes are filled but ok is false, so callers must check ok first.
Decoded ReadPng(const std::filesystem::path& path) {
  Decoded out;
  png_image image;
  // libpng expects the structure cleared and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  out.format = image.format;  // as stored in the file
  // Asks for three bytes per pixel whatever the file holds. This must come before PNG_IMAGE_SIZE,
  // which works out the buffer size from the format.
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, the layout that Pattern produces.
  out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  out.width = image.width;
  out.height = image.height;
  return out;
}

std::vector<uint8_t> Pattern(uint32_t width, uint32_t height) {
  // Widening the first factor makes the whole product size_t, so it cannot overflow 32 bits.
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  // Neighbouring bytes differ by 31 and each row adds 7, so swapped channels or shifted rows show
  // up. With a width of 4, byte 12 opens row 1: 372 + 7 = 379, stored as 123.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 31 + i / (width * 3) * 7);
  return rgb;
}

TEST(PngTest, WrittenImagesReadBackExactly) {
  test::TempDir dir;
  // Widths 3 and 17 give rows of 9 and 51 bytes, not multiples of 4, so padding added to rows
  // would be noticed.
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 2}, {17, 5}, {640, 480}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const std::vector<uint8_t> rgb = Pattern(width, height);
    const std::filesystem::path path = dir / ("p" + std::to_string(width) + ".png");
    ASSERT_TRUE(WritePng(path, rgb, width, height));
    const Decoded decoded = ReadPng(path);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_EQ(decoded.format, static_cast<uint32_t>(PNG_FORMAT_RGB));
    EXPECT_EQ(decoded.rgb, rgb);
  }
}

TEST(PngTest, BadSizesAndUnwritablePathsAreRefused) {
  test::TempDir dir;
  const std::vector<uint8_t> rgb = Pattern(4, 4);
  // A 4 by 4 image needs 48 bytes, so this is one short; the next call offers 48 where 36 are due.
  EXPECT_FALSE(WritePng(dir / "short.png", std::span(rgb).first(47), 4, 4));
  EXPECT_FALSE(WritePng(dir / "long.png", rgb, 4, 3));
  // Here the length does match the size, yet an image without pixels is refused too.
  EXPECT_FALSE(WritePng(dir / "empty.png", {}, 0, 0));
  EXPECT_FALSE(WritePng(dir / "missing" / "x.png", rgb, 4, 4));
  EXPECT_FALSE(std::filesystem::exists(dir / "short.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "long.png"));
}

TEST(DumpTest, TheDumpIsTheVisibleIndicesThenTheColourRegisters) {
  emu::Host host;
  emu::EmulatedPc pc(emu::MachineConfig{}, host);
  platform::Platform p = pc.Services();
  // The VESA mode of 640 by 480 with one byte per pixel, hence 307200 visible bytes.
  p.display.SetVbeMode(0x0101);
  // Marks at the first and last visible byte, and the first byte past them.
  const std::pair<uint32_t, uint8_t> marks[] = {{0, 0x11}, {65535, 0x22}, {65536, 0x33},
                                                {307199, 0x44}, {307200, 0x55}};
  for (const auto& [offset, value] : marks) {
    // The upper bits choose the 64 KB bank and the lower 16 the place in the window: offset 307199
    // is bank 4, byte 45055.
    p.display.SetWindowPosition(0, static_cast<uint16_t>(offset >> 16));
    p.display.Window()[offset & 0xFFFF] = value;
  }
  // After the index is set, three writes fill red, green and blue of that register, here the last
  // one.
  p.ports.Out(platform::IoPorts::kDacWriteIndex, 255);
  for (uint8_t v : {61, 62, 63}) p.ports.Out(platform::IoPorts::kDacData, v);
  p.ports.Out(platform::IoPorts::kDacWriteIndex, 0x44);
  for (uint8_t v : {10, 33, 63}) p.ports.Out(platform::IoPorts::kDacData, v);

  const std::vector<uint8_t> dump = ScreenDump(pc);
  // 640 * 480 indices and 256 * 3 colour bytes: 307200 + 768.
  ASSERT_EQ(dump.size(), 307968u);
  EXPECT_EQ(dump[0], 0x11);
  EXPECT_EQ(dump[65535], 0x22);
  EXPECT_EQ(dump[65536], 0x33);
  EXPECT_EQ(dump[307199], 0x44);
  // Byte 307200 is the red of colour register 0, not display memory.
  EXPECT_EQ(dump[307200], pc.ColourRegisters()[0]);
  // Register 255 starts at 255 * 3 = 765. Its values come back as the six-bit numbers written, not
  // scaled as in the PNG.
  EXPECT_EQ(dump[307200 + 765], 61);
  EXPECT_EQ(dump[307200 + 766], 62);
  EXPECT_EQ(dump[307200 + 767], 63);

  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteScreenDump(dir.path(), "s.dump", pc, error)) << error;
  EXPECT_EQ(test::ReadFile(dir / "s.dump"), dump);
  // The capture directory itself must exist; only subdirectories within a capture's name are made.
  EXPECT_FALSE(WriteScreenDump(dir / "missing", "s.dump", pc, error));

  ASSERT_TRUE(WriteScreenPng(dir.path(), "s.png", pc, error)) << error;
  const Decoded decoded = ReadPng(dir / "s.png");
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.rgb, pc.VisibleScreenRgb());
  // Pixel 307199 has index 44h, shown through its colour register (10, 33, 63).
  EXPECT_EQ(decoded.rgb[3 * 307199 + 0], 40);
  // Six-bit values are scaled by 255 / 63 and rounded: 10 gives 40.5 and so 40, 33 gives 133.6 and
  // so 134, 63 gives 255.
  EXPECT_EQ(decoded.rgb[3 * 307199 + 1], 134);
  EXPECT_EQ(decoded.rgb[3 * 307199 + 2], 255);
}

// A capture stays inside its directory: subdirectories are made there, and
// nothing is written through a second name of a file that lies elsewhere.
TEST(DumpTest, CapturesStayInsideTheirDirectory) {
  emu::Host host;
  emu::EmulatedPc pc(emu::MachineConfig{}, host);
  test::TempDir captures, outside;
  std::string error;
  ASSERT_TRUE(WriteScreenDump(captures.path(), "a/b/s.dump", pc, error)) << error;
  EXPECT_EQ(test::ReadFile(captures / "a/b/s.dump").size(), kScreenDumpBytes);

  test::WriteFile(outside / "precious", std::string_view("keep"));
  // A hard link is a regular file, so a check for symbolic links would not notice that writing
  // here changes the outside file.
  std::filesystem::create_hard_link(outside / "precious", captures / "linked.dump");
  EXPECT_FALSE(WriteScreenDump(captures.path(), "linked.dump", pc, error));
  EXPECT_FALSE(WriteScreenPng(captures.path(), "linked.dump", pc, error));
  EXPECT_FALSE(WriteScreenDump(captures.path(), "../escaped.dump", pc, error));
  EXPECT_FALSE(std::filesystem::exists(captures.path().parent_path() / "escaped.dump"));
  EXPECT_EQ(test::ReadFile(outside / "precious"), test::Bytes({'k', 'e', 'e', 'p'}));
}

// What stands at a capture's name or on its way, planted before the write:
// the write is refused at once (no open of a FIFO or device that could
// block), and nothing outside the directory changes.
TEST(DumpTest, ThingsPlantedAtACaptureNameAreRefusedWithoutBlocking) {
  emu::Host host;
  emu::EmulatedPc pc(emu::MachineConfig{}, host);
  struct Case {
    const char* what;
    // A std::string with an explicit length in two cases, because a C string would end at the NUL
    // and turn "..\0/precious" into "..".
    std::string name;
    void (*plant)(const std::filesystem::path& captures, const std::filesystem::path& outside);
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"a FIFO at the name", "fifo.dump", [](const fs::path& c, const fs::path&) { ASSERT_EQ(::mkfifo((c / "fifo.dump").c_str(), 0644), 0); }},
      {"a FIFO as a directory", "fifo/x.dump", [](const fs::path& c, const fs::path&) { ASSERT_EQ(::mkfifo((c / "fifo").c_str(), 0644), 0); }},
      {"a link to a file", "link.dump", [](const fs::path& c, const fs::path& o) { fs::create_symlink(o / "precious", c / "link.dump"); }},
      {"a dangling link", "dangling.dump", [](const fs::path& c, const fs::path& o) { fs::create_symlink(o / "new", c / "dangling.dump"); }},
      {"a link to a directory", "elsewhere/x.dump", [](const fs::path& c, const fs::path& o) { fs::create_directory_symlink(o, c / "elsewhere"); }},
      {"a directory at the name", "dir.dump", [](const fs::path& c, const fs::path&) { fs::create_directory(c / "dir.dump"); }},
      {"a NUL in the name", std::string("..\0/precious", 12), [](const fs::path&, const fs::path&) {}},
      {"a NUL in a part", std::string("a\0b/x.dump", 10), [](const fs::path&, const fs::path&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir root;
    // The two are siblings under one root, so a file that escapes appears in a place counted
    // below.
    const fs::path captures = root / "captures", outside = root / "outside";
    fs::create_directories(captures);
    fs::create_directories(outside);
    test::WriteFile(outside / "precious", std::string_view("keep"));
    c.plant(captures, outside);
    std::string error;
    EXPECT_FALSE(WriteScreenDump(captures, c.name, pc, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(test::ReadFile(outside / "precious"), test::Bytes({'k', 'e', 'e', 'p'}));
    // Still only precious: writing through the dangling link would have created a second file,
    // "new".
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 2);
  }
}

// A capture that fails half way leaves the earlier file at its name and no
// private file behind.
TEST(DumpTest, AFailedCaptureKeepsTheEarlierFile) {
  namespace fs = std::filesystem;
  test::TempDir captures;
  test::WriteFile(captures / "shot.png", std::string_view("the earlier capture"));
  std::string error;
  // The text is written before the callback reports failure, so there is a partial file to get rid
  // of.
  EXPECT_FALSE(WriteCapture(captures.path(), "shot.png",
                            [](std::FILE* file) { return std::fputs("half", file) >= 0 && false; }, error));
  EXPECT_EQ(test::ReadText(captures / "shot.png"), "the earlier capture");
  EXPECT_EQ(std::distance(fs::directory_iterator(captures.path()), fs::directory_iterator()), 1);
  ASSERT_TRUE(WriteCapture(captures.path(), "shot.png", [](std::FILE* file) { return std::fputs("new", file) >= 0; },
                           error))
      << error;
  // Exactly the new text, with no tail of the longer earlier capture.
  EXPECT_EQ(test::ReadText(captures / "shot.png"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(captures.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace folio::frontend
