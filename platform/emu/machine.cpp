// The emulated PC: its parts put together, and the controls of front ends.
#include "platform/emu/machine.h"

#include <cstdio>
#include <iostream>

#include "platform/emu/machine_internal.h"

namespace folio::emu {

void StdioHost::WriteConsole(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed at once, so that text without a line end, such as a prompt, is on screen before a
  // console read blocks.
  std::fflush(stdout);
}

// Takes a whole line from the stream but keeps only its first `limit` characters: with a limit of
// 3, "abcde" and a line end give "abc", and the next call starts on the next line. An empty line
// gives an empty string; nullopt means the input ended before any character came.
std::optional<std::string> ReadBoundedLine(std::istream& in, size_t limit) {
  std::string line;
  bool any = false;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    any = true;
    if (c == '\n') return line;
    if (line.size() < limit) line.push_back(char(c));
  }
  // A last line that ends with the input instead of a line end still counts as a line.
  if (!any) return std::nullopt;
  return line;
}

std::optional<std::string> StdioHost::ReadConsoleLine() { return ReadBoundedLine(std::cin); }

namespace {

// The start place and the place shown are kept apart, so shown() stays empty until the first call
// of Shown, even when a start place was given.
class PlacesImpl final : public platform::HostPlaces {
 public:
  explicit PlacesImpl(std::optional<platform::Place> start) : start_(start) {}
  std::optional<platform::Place> StartPlace() override { return start_; }
  void Shown(platform::Place place) override { shown_ = place; }
  std::optional<platform::Place> shown() const { return shown_; }

 private:
  std::optional<platform::Place> start_;
  std::optional<platform::Place> shown_;
};

}  // namespace

// Members are built in the order declared: `core` must stay first, as the parts take a reference
// to it, and `ports` must follow the display and keyboard it forwards to.
struct EmulatedPc::State {
  State(MachineConfig config, Host& host, EmulatedPc& pc)
      : core(std::move(config), host, pc),
        ems(core),
        display(core),
        keyboard(core),
        mouse(core),
        ports(core, display, keyboard),
        runtime(core),
        places(core.config.startPlace) {}

  detail::Core core;
  detail::ExpandedMemoryImpl ems;
  detail::DisplayImpl display;
  detail::KeyboardImpl keyboard;
  detail::MouseImpl mouse;
  detail::PortsImpl ports;
  detail::RuntimeImpl runtime;
  PlacesImpl places;
  KeptText text;
};

// The parts are built before `state_` is set, so their constructors must not call back into this
// object through the reference they are given.
EmulatedPc::EmulatedPc(MachineConfig config, Host& host)
    : state_(std::make_unique<State>(std::move(config), host, *this)) {}

// Defined here because the unique_ptr can delete State only where that type is complete.
EmulatedPc::~EmulatedPc() = default;

// What this hands out lives in `state_`, so it must not be used after this object is gone. With
// `keepsPlace` or `keepText` off the pointer is null, and PlaceShown or Text then stays empty.
platform::Platform EmulatedPc::Services() {
  return platform::Platform{state_->ems,      state_->display, state_->ports,
                            state_->mouse,    state_->keyboard, state_->runtime,
                            state_->core.config.requests,
                            state_->core.config.keepsPlace ? &state_->places : nullptr,
                            state_->core.config.keepText ? &state_->text : nullptr};
}

std::optional<platform::Place> EmulatedPc::PlaceShown() const { return state_->places.shown(); }

const KeptText& EmulatedPc::Text() const { return state_->text; }

void EmulatedPc::MoveMouse(int32_t column, int32_t row) { state_->mouse.Move(column, row); }

void EmulatedPc::SetMouseButton(MouseButton button, bool down) {
  state_->mouse.SetButton(button, down);
}

void EmulatedPc::KeyEvent(uint8_t scanCode, bool pressed, uint8_t character) {
  state_->keyboard.KeyEvent(scanCode, pressed, character);
}

uint64_t EmulatedPc::ClockMicros() const { return state_->core.clockMicros; }

// Moves the same clock that each read of the keyboard data port moves on by one frame period.
void EmulatedPc::AdvanceClock(uint64_t micros) { state_->core.clockMicros += micros; }

uint16_t EmulatedPc::VideoMode() const { return state_->display.mode(); }

std::span<const uint8_t> EmulatedPc::DisplayMemory() const { return state_->display.memory(); }

const std::array<uint8_t, 768>& EmulatedPc::ColourRegisters() const {
  return state_->display.registers();
}

std::vector<uint8_t> EmulatedPc::VisibleScreenRgb() const {
  return state_->display.VisibleScreenRgb();
}

EmulatedPc::MouseRanges EmulatedPc::MouseRange() const { return state_->mouse.ranges(); }

std::span<uint8_t> EmulatedPc::LogicalPage(uint16_t handle, uint16_t logicalPage) {
  return state_->ems.LogicalPage(handle, logicalPage);
}

uint16_t EmulatedPc::FreePages() const { return state_->ems.FreePages(); }

const std::vector<std::string>& EmulatedPc::Events() const { return state_->core.events; }
const std::vector<std::string>& EmulatedPc::FileFaults() const { return state_->core.fileFaults; }

Host& EmulatedPc::host() { return state_->core.host; }

}  // namespace folio::emu
