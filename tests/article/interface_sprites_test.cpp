// The interface sprite sets: each sprite read from its offset in its file,
// whatever the file's length.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "article/article.h"
#include "platform/forwarding_runtime.h"
#include "tests/article/article_fixture.h"

namespace folio::article {
namespace {

using fixture::Bytes;
using fixture::Machine;

// Distinct for nearby offsets and never 0, so a byte that was not read shows as 0.
uint8_t FileByte(uint32_t offset) { return uint8_t(offset % 251 + 1); }

Bytes SpriteFile(size_t size) {
  Bytes file(size);
  for (uint32_t i = 0; i < size; ++i) file[i] = FileByte(i);
  return file;
}

// The sprite of `bytes` at `offset` in a file of `fileSize` bytes.
Bytes ExpectedSprite(std::optional<size_t> fileSize, uint32_t offset, uint32_t bytes) {
  Bytes sprite(bytes, 0);
  // A byte past the end of the file stays 0, and with no file all of them do. With a 2000-byte
  // file, the sprite at offset 1660 of 1620 bytes gets 340 file bytes and then 1280 zeros.
  for (uint32_t j = 0; j < bytes; ++j)
    if (fileSize && offset + j < *fileSize) sprite[j] = FileByte(offset + j);
  return sprite;
}

struct FileCase {
  const char* name;
  std::optional<size_t> size;  // nullopt: no file
};

// The machine's run-time, but with heap blocks that arrive full of non-zero
// bytes, as a real heap's reused blocks do.
class DirtyHeapRuntime : public platform::ForwardingRuntime {
 public:
  using ForwardingRuntime::ForwardingRuntime;
  uint8_t* Allocate(uint16_t bytes) override {
    uint8_t* block = inner_.Allocate(bytes);
    // Without this fill, a loader that left the tail of a short read alone could still pass on
    // blocks that happen to hold zeros; here the tail would show as 0xEE where 0 is expected.
    std::fill(block, block + bytes, 0xEE);
    return block;
  }
  // Must not return, so it leaves by an exception that carries the exit code.
  [[noreturn]] void Halt(uint8_t exitCode) override { throw platform::ProgramEnd{exitCode}; }
};

class InterfaceSpritesTest : public ::testing::Test {
 protected:
  void WriteOrRemove(const char* name, std::optional<size_t> size) {
    // The cases of one test share a directory, so the file of the case before has to go, or
    // "missing" would still find it. Removing a file that is not there is no error.
    std::filesystem::remove(machine.dir / name);
    if (size) machine.Write(name, SpriteFile(*size));
  }

  // The order of these three members matters: they are built top to bottom, the runtime from the
  // machine's services, and the services from both.
  Machine machine;
  DirtyHeapRuntime runtime{machine.services.runtime};
  platform::Platform services{machine.services.ems,      machine.services.display, machine.services.ports,
                              machine.services.mouse,    machine.services.keyboard, runtime};
};

TEST_F(InterfaceSpritesTest, ButtonSpritesAtTheirOffsets) {
  // 9918 is the sum of the four sprite sizes, 1660 + 1620 + 3348 + 3290. The short file ends
  // inside the second sprite, so the last two are expected to be all zeros.
  const FileCase cases[] = {
      {"exact", 9918}, {"longer", 9918 + 777}, {"short", 2000}, {"empty", 0}, {"missing", std::nullopt}};
  struct Button {
    const uint8_t* (InterfaceSprites::*sprite)() const;
    uint32_t offset, bytes;
  };
  // Each offset is the sum of the sizes before it, for example 1660 + 1620 = 3280.
  const Button buttons[] = {{&InterfaceSprites::LeftArrowLit, 0, 1660},
                            {&InterfaceSprites::RightArrowLit, 1660, 1620},
                            {&InterfaceSprites::ScrollUpLit, 3280, 3348},
                            {&InterfaceSprites::ScrollDownLit, 6628, 3290}};
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteOrRemove("sip.sec", c.size);
    InterfaceSprites sprites(services);
    sprites.LoadButtonSprites();
    for (const Button& button : buttons) {
      SCOPED_TRACE(button.offset);
      const uint8_t* sprite = (sprites.*button.sprite)();
      ASSERT_NE(sprite, nullptr);
      EXPECT_TRUE(Bytes(sprite, sprite + button.bytes) == ExpectedSprite(c.size, button.offset, button.bytes));
    }
    sprites.FreeButtonSprites();
  }
}

TEST_F(InterfaceSpritesTest, IconsAtTheirOffsets) {
  // 118712 is 22 icons of 5396 bytes. The short file holds three whole icons and 100 bytes of the
  // fourth.
  const FileCase cases[] = {
      {"exact", 118712}, {"longer", 118712 + 5000}, {"short", 5396 * 3 + 100}, {"missing", std::nullopt}};
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteOrRemove("ico.sec", c.size);
    InterfaceSprites sprites(services);
    sprites.LoadIcons();
    // Icons are numbered from 1, so icon 4 starts at 5396 * 3 = 16188.
    for (uint16_t i = 1; i <= InterfaceSprites::IconCount; ++i) {
      SCOPED_TRACE(i);
      const uint8_t* icon = sprites.Icon(i);
      ASSERT_NE(icon, nullptr);
      EXPECT_TRUE(Bytes(icon, icon + 5396) == ExpectedSprite(c.size, 5396u * (i - 1), 5396));
    }
    sprites.FreeIcons();
  }
}

TEST_F(InterfaceSpritesTest, LoadAndFreeUseTheHeapWithTheSpritesSizes) {
  emu::MachineConfig config;
  config.recordEvents = true;
  Machine recorded(config);
  recorded.Write("sip.sec", SpriteFile(9918));
  recorded.Write("ico.sec", SpriteFile(118712));
  // Takes the recording machine's own services, not the fixture's, so that the heap calls land in
  // its event list.
  InterfaceSprites sprites(recorded.services);
  sprites.LoadButtonSprites();
  sprites.LoadIcons();
  sprites.FreeButtonSprites();
  sprites.FreeIcons();

  std::vector<std::string> heap;
  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  for (const std::string& event : recorded.pc.Events())
    if (event.rfind("heap.", 0) == 0) heap.push_back(event);
  std::vector<std::string> expected;
  for (const char* size : {"1660", "1620", "3348", "3290"}) expected.push_back(std::string("heap.allocate ") + size);
  for (int i = 0; i < 22; ++i) expected.push_back("heap.allocate 5396");
  // Blocks are freed in the order they were allocated, not in reverse, and the comparison holds
  // the loader to that order.
  for (const char* size : {"1660", "1620", "3348", "3290"}) expected.push_back(std::string("heap.free ") + size);
  for (int i = 0; i < 22; ++i) expected.push_back("heap.free 5396");
  EXPECT_EQ(heap, expected);
}

}  // namespace
}  // namespace folio::article
