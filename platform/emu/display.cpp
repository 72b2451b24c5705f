// The display adapter: 1 MB of display memory seen through window A, the
// colour registers (DAC) and the two modes the program uses.
#include <algorithm>
#include <cstring>

#include "platform/emu/machine_internal.h"

namespace folio::emu::detail {

namespace {

constexpr uint32_t kDisplayBytes = EmulatedPc::kDisplayMemoryBytes;
constexpr uint32_t kVisibleBytes = platform::DisplayAdapter::kGraphicsBytes;
constexpr uint16_t kKeepMemoryBit = 0x8000;
constexpr uint8_t kComponentMask = 0x3F;

// The sixteen colours of the colour text mode, 6 bits a component.
constexpr uint8_t kTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63},  {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// Window granularity in bytes: the configured KB when it is a power of two
// from 1 to 64, otherwise 64 KB.
uint32_t GranularityBytes(uint32_t kilobytes) {
  const bool powerOfTwo = kilobytes != 0 && (kilobytes & (kilobytes - 1)) == 0;
  return (powerOfTwo && kilobytes <= 64 ? kilobytes : 64) * 1024;
}

}  // namespace

std::string Hex(uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

DisplayImpl::DisplayImpl(Core& core)
    : core_(core),
      granularityBytes_(GranularityBytes(core.config.vesaGranularityKB)),
      memory_(AllocatePageBlock(size_t{kDisplayBytes} + kWindowBytes)) {
  if (!memory_) throw std::bad_alloc();
  std::memset(memory_.get() + kDisplayBytes, 0xFF, kWindowBytes);
  LoadTextColours();
}

uint16_t DisplayImpl::SetVbeMode(uint16_t mode) {
  if ((mode & ~kKeepMemoryBit) != kGraphicsMode) return kVbeRefused;
  if ((mode & kKeepMemoryBit) == 0) std::memset(memory_.get(), 0, kDisplayBytes);
  mode_ = kGraphicsMode;
  windowOffset_ = 0;
  core_.Record("vbe.mode " + Hex(mode, 4));
  core_.host.OnVideoMode(core_.pc, kGraphicsMode);
  return kVbeSuccess;
}

uint16_t DisplayImpl::SetWindowPosition(uint8_t window, uint16_t position) {
  if (window != 0) return kVbeRefused;
  windowOffset_ = uint64_t{position} * granularityBytes_;
  RefillGuardIfVisible();
  return kVbeSuccess;
}

uint8_t* DisplayImpl::Window() {
  RefillGuardIfVisible();
  // Past the end, the window starts in the guard area, which is 64 KB long.
  return memory_.get() + std::min<uint64_t>(windowOffset_, kDisplayBytes);
}

void DisplayImpl::RefillGuardIfVisible() {
  if (windowOffset_ + kWindowBytes > kDisplayBytes) {
    std::memset(memory_.get() + kDisplayBytes, 0xFF, kWindowBytes);
  }
}

void DisplayImpl::SetBiosVideoMode(uint8_t mode) {
  // Bit 7 asks the BIOS to keep the screen; only the colour text mode exists.
  if ((mode & 0x7F) != kTextMode) return;
  mode_ = kTextMode;
  windowOffset_ = 0;
  LoadTextColours();
  core_.Record("bios.mode " + Hex(mode, 2));
  core_.host.OnVideoMode(core_.pc, kTextMode);
}

void DisplayImpl::LoadTextColours() {
  dac_.fill(0);
  std::memcpy(dac_.data(), kTextColours, sizeof kTextColours);
}

void DisplayImpl::SetDacReadIndex(uint8_t index) {
  dacIndex_ = index;
  dacComponent_ = 0;
  dacReading_ = true;
}

void DisplayImpl::SetDacWriteIndex(uint8_t index) {
  dacIndex_ = index;
  dacComponent_ = 0;
  dacReading_ = false;
}

uint8_t DisplayImpl::ReadDacData() {
  const uint8_t value = dac_[size_t{dacIndex_} * 3 + dacComponent_];
  if (++dacComponent_ == 3) {
    dacComponent_ = 0;
    ++dacIndex_;  // wraps from 255 to 0 as the 8-bit index does
  }
  return value;
}

void DisplayImpl::WriteDacData(uint8_t value) {
  dac_[size_t{dacIndex_} * 3 + dacComponent_] = value & kComponentMask;
  if (++dacComponent_ == 3) {
    dacComponent_ = 0;
    ++dacIndex_;
  }
}

uint8_t DisplayImpl::DacState() const { return dacReading_ ? 3 : 0; }

uint8_t DisplayImpl::DacIndex() const { return dacIndex_; }

std::span<const uint8_t> DisplayImpl::memory() const { return {memory_.get(), kDisplayBytes}; }

std::vector<uint8_t> DisplayImpl::VisibleScreenRgb() const {
  std::array<uint8_t, 768> rgb{};
  for (size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = Intensity(dac_[i]);
  }
  std::vector<uint8_t> screen(size_t{kVisibleBytes} * 3);
  uint8_t* out = screen.data();
  for (uint32_t i = 0; i < kVisibleBytes; ++i, out += 3) {
    std::memcpy(out, &rgb[size_t{memory_.get()[i]} * 3], 3);
  }
  return screen;
}

uint8_t PortsImpl::In(uint16_t port) {
  switch (port) {
    case kKeyboardData: {
      // The host may change the port for the next read, not for this one.
      const uint8_t value = keyboard_.port60();
      core_.clockMicros += EmulatedPc::kFramePeriodMicros;
      core_.host.OnPort60Read(core_.pc);
      return value;
    }
    case kDacReadIndex:
      return display_.DacState();
    case kDacWriteIndex:
      return display_.DacIndex();
    case kDacData:
      return display_.ReadDacData();
    default:
      return 0xFF;  // nothing answers: the bus floats high
  }
}

void PortsImpl::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacReadIndex:
      display_.SetDacReadIndex(value);
      break;
    case kDacWriteIndex:
      display_.SetDacWriteIndex(value);
      break;
    case kDacData:
      display_.WriteDacData(value);
      break;
    default:
      break;
  }
}

}  // namespace folio::emu::detail
