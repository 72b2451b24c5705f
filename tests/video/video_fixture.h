// A started engine on an emulated PC, with helpers that read and fill the
// screen and the frame buffers byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/emu/machine.h"
#include "platform/platform.h"
#include "tests/support/support.h"
#include "video/video.h"

namespace folio::video::test {

using folio::test::Bytes;

inline constexpr uint32_t kBufferBytes = 655360;
inline constexpr uint32_t kPageBytes = 16384;

// Records the console and, after every delay, the colour registers.
class RecordingHost : public emu::Host {
 public:
  void WriteConsole(std::string_view text) override { console.append(text); }
  void OnDelay(emu::EmulatedPc& pc, uint32_t milliseconds) override {
    delays.push_back(milliseconds);
    registersAfterDelay.push_back(pc.ColourRegisters());
  }

  std::string console;
  std::vector<uint32_t> delays;
  std::vector<std::array<uint8_t, 768>> registersAfterDelay;
};

// Position-dependent patterns, never 0, different for each area.
inline uint8_t Pattern(uint32_t offset, uint32_t seed) {
  return uint8_t(((offset + seed) * 2654435761u) >> 24) | 1;
}
inline constexpr uint32_t kScreenSeed = 11, kCompositionSeed = 222, kBackgroundSeed = 3333;

// An engine on `services` through its start-up: driver check, page frame,
// buffers, graphics mode, with the given granularity shift.
inline std::unique_ptr<Engine> StartedEngine(platform::Platform& services, uint8_t shift) {
  auto engine = std::make_unique<Engine>(services);
  engine->SetGranularityShift(shift);
  engine->CheckExpandedMemoryDriver();
  engine->LocatePageFrame();
  engine->AllocateFrameBuffers();
  engine->SetGraphicsMode();
  return engine;
}

class EngineTest : public ::testing::Test {
 protected:
  // Powers on a PC and runs the engine's start-up: driver check, page frame,
  // buffers, graphics mode, with the given adapter granularity and shift.
  void Start(uint32_t granularityKB = 64, uint8_t shift = 0, emu::MachineConfig config = {}) {
    config.vesaGranularityKB = granularityKB;
    config.directory = dir.path();
    granularityKB_ = granularityKB;
    pc = std::make_unique<emu::EmulatedPc>(config, host);
    services.emplace(pc->Services());
    engine = StartedEngine(*services, shift);
  }

  Bytes Screen() const { return Bytes(pc->DisplayMemory().begin(), pc->DisplayMemory().end()); }

  Bytes Buffer(uint16_t handle) const {
    Bytes bytes;
    for (uint16_t page = 0; page < 40; ++page) {
      const std::span<uint8_t> p = pc->LogicalPage(handle, page);
      bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
  }
  Bytes Composition() const { return Buffer(engine->CompositionHandle()); }
  Bytes Background() const { return Buffer(engine->BackgroundHandle()); }

  void SetBuffer(uint16_t handle, const Bytes& bytes) {
    for (uint16_t page = 0; page < 40; ++page) {
      const std::span<uint8_t> p = pc->LogicalPage(handle, page);
      std::copy_n(bytes.begin() + page * kPageBytes, kPageBytes, p.begin());
    }
  }
  void FillBuffer(uint16_t handle, uint32_t seed) {
    Bytes bytes(kBufferBytes);
    for (uint32_t i = 0; i < kBufferBytes; ++i) bytes[i] = Pattern(i, seed);
    SetBuffer(handle, bytes);
  }

  // Writes all of display memory through the adapter's window.
  void SetScreen(const Bytes& bytes) {
    const uint16_t positionsPerBank = uint16_t(64 / granularityKB_);
    for (uint32_t bank = 0; bank * 65536 < bytes.size(); ++bank) {
      services->display.SetWindowPosition(0, uint16_t(bank * positionsPerBank));
      std::copy_n(bytes.begin() + bank * 65536, 65536, services->display.Window());
    }
  }
  void FillScreen(uint32_t seed) {
    Bytes bytes(emu::EmulatedPc::kDisplayMemoryBytes);
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = Pattern(i, seed);
    SetScreen(bytes);
  }
  void FillAll() {
    FillScreen(kScreenSeed);
    FillBuffer(engine->CompositionHandle(), kCompositionSeed);
    FillBuffer(engine->BackgroundHandle(), kBackgroundSeed);
  }

  // Sets CurrentChunk to c (1 and up) the way the drawing leaves it: a
  // transparent 1 x 1 sprite drawn inside chunk c - 1.
  void SetCurrentChunk(uint16_t c) {
    const uint32_t linear = (c - 1u) * 65536u + 1000u;
    const uint8_t transparent = 0;
    engine->DrawSprite(&transparent, int16_t(linear % 640), int16_t(linear / 640), 1, 1);
    ASSERT_EQ(engine->CurrentChunk(), c);
  }

  folio::test::TempDir dir;
  RecordingHost host;
  std::unique_ptr<emu::EmulatedPc> pc;
  std::optional<platform::Platform> services;
  std::unique_ptr<Engine> engine;

 private:
  uint32_t granularityKB_ = 64;
};

// The rectangle [x0, x1) x [y0, y1) of `from` copied into `into`, by linear
// offsets y * 640 + x.
inline void CopyRect(const Bytes& from, Bytes& into, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) into[y * 640 + x] = from[y * 640 + x];
}

// Index of the first differing byte, or -1: keeps failure output short.
inline int64_t FirstDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return int64_t(std::min(a.size(), b.size()));
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return int64_t(i);
  return -1;
}

}  // namespace folio::video::test
