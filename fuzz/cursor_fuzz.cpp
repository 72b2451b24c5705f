// The pointer images: the input is every cursor file ("c_kur.tga", "k1.tga",
// "k4.tga", "kup.tga", "kdn.tga") of an otherwise empty magazine. The reader
// starts up, draws a few frames with the pointer over each kind of hot area,
// and shuts down. Each pointer sprite holds the bytes that follow the
// picture header and colour map; what the file does not reach is transparent.
#include <cstdint>
#include <span>

#include "app/app.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace folio;

constexpr uint32_t kSkippedBytes = 18 + 768;
constexpr const char* kCursorFiles[] = {"c_kur.tga", "k1.tga", "k4.tga", "kup.tga", "kdn.tga"};

// Screen positions over the text, the icon, the arrows and the scroll controls.
constexpr struct {
  int32_t x, y;
} kPointerPositions[] = {{300, 200}, {50, 50}, {5, 50}, {105, 50}, {50, 120}, {50, 450},
                         {300, 5},   {300, 470}, {639, 479}, {0, 0}};

void CheckPointer(const uint8_t* sprite, uint32_t bytes, std::span<const uint8_t> file) {
  fuzz::Check(sprite != nullptr, "a pointer sprite is not allocated");
  for (uint32_t i = 0; i < bytes; ++i) {
    const size_t at = kSkippedBytes + i;
    const uint8_t expected = at < file.size() ? file[at] : 0;
    fuzz::Check(sprite[i] == expected, "a pointer sprite differs from its file's pixels");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  fuzz::Memory().Clear();
  for (const char* name : kCursorFiles) fuzz::Memory().Put(name, file);

  emu::Host host;  // quiet
  emu::EmulatedPc pc(fuzz::MemoryMachine(), host);
  platform::Platform services = pc.Services();
  app::Reader reader(services);
  try {
    // Held down before the logo's wait, so the wait ends at once.
    pc.SetMouseButton(emu::MouseButton::kLeft, true);
    reader.StartUp();
    pc.SetMouseButton(emu::MouseButton::kLeft, false);

    const uint16_t arrow = uint16_t(app::PointerWidth * app::PointerHeight);
    const uint16_t scroll = uint16_t(app::ScrollPointerWidth * app::ScrollPointerHeight);
    CheckPointer(reader.PointerArrow(), arrow, file);
    CheckPointer(reader.PointerHand(), arrow, file);
    CheckPointer(reader.PointerUp(), scroll, file);
    CheckPointer(reader.PointerDown(), scroll, file);

    for (const auto& position : kPointerPositions) {
      pc.MoveMouse(position.x * 2, position.y * 2);
      if (reader.Frame()) break;
    }
    reader.Shutdown();
  } catch (const platform::ProgramEnd& end) {
    fuzz::Check(end.exitCode == 0, "the reader ended with an exit code other than 0");
    return 0;
  }
  fuzz::Fail("the reader's shutdown returned");
}
