// A small emulated PC for the article tests: a machine in a fresh directory,
// and byte views of its expanded memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/machine.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace folio::article::fixture {

using test::Bytes;

struct Machine {
  explicit Machine(emu::MachineConfig config = {}) : pc(InDirectory(config, dir), host), services(pc.Services()) {}

  static emu::MachineConfig InDirectory(emu::MachineConfig config, const test::TempDir& dir) {
    config.directory = dir.path();
    return config;
  }

  void Write(std::string_view name, const Bytes& bytes) const { test::WriteFile(dir / name, bytes); }

  // All pages of a handle, back to back.
  Bytes HandleBytes(uint16_t handle, uint16_t pages) {
    Bytes bytes;
    for (uint16_t p = 0; p < pages; ++p) {
      auto page = pc.LogicalPage(handle, p);
      bytes.insert(bytes.end(), page.begin(), page.end());
    }
    return bytes;
  }
  void FillHandle(uint16_t handle, uint16_t pages, uint8_t (*valueAt)(uint32_t offset)) {
    for (uint16_t p = 0; p < pages; ++p) {
      auto page = pc.LogicalPage(handle, p);
      for (uint32_t i = 0; i < page.size(); ++i) page[i] = valueAt(p * uint32_t(page.size()) + i);
    }
  }
  // One byte of a frame buffer at linear offset y * 640 + x.
  uint8_t& BufferPixel(uint16_t handle, uint32_t x, uint32_t y) {
    const uint32_t offset = y * 640 + x;
    return pc.LogicalPage(handle, uint16_t(offset / 16384))[offset % 16384];
  }

  test::TempDir dir;
  emu::Host host;  // quiet
  emu::EmulatedPc pc;
  platform::Platform services;
};

// Builds byte strings from text pieces and single byte values.
struct Piece {
  Piece(const char* text) : bytes(text, text + std::strlen(text)) {}
  Piece(std::string text) : bytes(text.begin(), text.end()) {}
  Piece(int value) : bytes{uint8_t(value)} {}
  Piece(Bytes value) : bytes(std::move(value)) {}
  Bytes bytes;
};

inline Bytes Seq(std::initializer_list<Piece> pieces) {
  Bytes out;
  for (const Piece& piece : pieces) out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
  return out;
}

inline Bytes Repeat(Bytes unit, size_t times) {
  Bytes out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

}  // namespace folio::article::fixture
