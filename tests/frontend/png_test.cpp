// PNG files of the screen: written, then read back with libpng.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <vector>

#include "frontend/common/capture.h"
#include "frontend/common/png.h"
#include "tests/support/support.h"

namespace folio::frontend {
namespace {

struct Decoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
  uint32_t format = 0;
  std::vector<uint8_t> rgb;
};

Decoded ReadPng(const std::filesystem::path& path) {
  Decoded out;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  out.format = image.format;  // as stored in the file
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  out.width = image.width;
  out.height = image.height;
  return out;
}

std::vector<uint8_t> Pattern(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 31 + i / (width * 3) * 7);
  return rgb;
}

TEST(PngTest, WrittenImagesReadBackExactly) {
  test::TempDir dir;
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
  EXPECT_FALSE(WritePng(dir / "short.png", std::span(rgb).first(47), 4, 4));
  EXPECT_FALSE(WritePng(dir / "long.png", rgb, 4, 3));
  EXPECT_FALSE(WritePng(dir / "empty.png", {}, 0, 0));
  EXPECT_FALSE(WritePng(dir / "missing" / "x.png", rgb, 4, 4));
  EXPECT_FALSE(std::filesystem::exists(dir / "short.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "long.png"));
}

TEST(DumpTest, TheDumpIsTheVisibleIndicesThenTheColourRegisters) {
  emu::Host host;
  emu::EmulatedPc pc(emu::MachineConfig{}, host);
  platform::Platform p = pc.Services();
  p.display.SetVbeMode(0x0101);
  // Marks at the first and last visible byte, and the first byte past them.
  const std::pair<uint32_t, uint8_t> marks[] = {{0, 0x11}, {65535, 0x22}, {65536, 0x33},
                                                {307199, 0x44}, {307200, 0x55}};
  for (const auto& [offset, value] : marks) {
    p.display.SetWindowPosition(0, static_cast<uint16_t>(offset >> 16));
    p.display.Window()[offset & 0xFFFF] = value;
  }
  p.ports.Out(platform::IoPorts::kDacWriteIndex, 255);
  for (uint8_t v : {61, 62, 63}) p.ports.Out(platform::IoPorts::kDacData, v);
  p.ports.Out(platform::IoPorts::kDacWriteIndex, 0x44);
  for (uint8_t v : {10, 33, 63}) p.ports.Out(platform::IoPorts::kDacData, v);

  const std::vector<uint8_t> dump = ScreenDump(pc);
  ASSERT_EQ(dump.size(), 307968u);
  EXPECT_EQ(dump[0], 0x11);
  EXPECT_EQ(dump[65535], 0x22);
  EXPECT_EQ(dump[65536], 0x33);
  EXPECT_EQ(dump[307199], 0x44);
  // Byte 307200 is the red of colour register 0, not display memory.
  EXPECT_EQ(dump[307200], pc.ColourRegisters()[0]);
  EXPECT_EQ(dump[307200 + 765], 61);
  EXPECT_EQ(dump[307200 + 766], 62);
  EXPECT_EQ(dump[307200 + 767], 63);

  test::TempDir dir;
  ASSERT_TRUE(WriteScreenDump(dir.path(), "s.dump", pc));
  EXPECT_EQ(test::ReadFile(dir / "s.dump"), dump);
  EXPECT_FALSE(WriteScreenDump(dir / "missing", "s.dump", pc));

  ASSERT_TRUE(WriteScreenPng(dir.path(), "s.png", pc));
  const Decoded decoded = ReadPng(dir / "s.png");
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.rgb, pc.VisibleScreenRgb());
  // Pixel 307199 has index 44h, shown through its colour register (10, 33, 63).
  EXPECT_EQ(decoded.rgb[3 * 307199 + 0], 40);
  EXPECT_EQ(decoded.rgb[3 * 307199 + 1], 134);
  EXPECT_EQ(decoded.rgb[3 * 307199 + 2], 255);
}

// A capture stays inside its directory: subdirectories are made there, and
// nothing is written through a second name of a file that lies elsewhere.
TEST(DumpTest, CapturesStayInsideTheirDirectory) {
  emu::Host host;
  emu::EmulatedPc pc(emu::MachineConfig{}, host);
  test::TempDir captures, outside;
  ASSERT_TRUE(WriteScreenDump(captures.path(), "a/b/s.dump", pc));
  EXPECT_EQ(test::ReadFile(captures / "a/b/s.dump").size(), kScreenDumpBytes);

  test::WriteFile(outside / "precious", std::string_view("keep"));
  std::filesystem::create_hard_link(outside / "precious", captures / "linked.dump");
  EXPECT_FALSE(WriteScreenDump(captures.path(), "linked.dump", pc));
  EXPECT_FALSE(WriteScreenPng(captures.path(), "linked.dump", pc));
  EXPECT_FALSE(WriteScreenDump(captures.path(), "../escaped.dump", pc));
  EXPECT_FALSE(std::filesystem::exists(captures.path().parent_path() / "escaped.dump"));
  EXPECT_EQ(test::ReadFile(outside / "precious"), test::Bytes({'k', 'e', 'e', 'p'}));
}

}  // namespace
}  // namespace folio::frontend
