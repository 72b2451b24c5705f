// A run-time that passes every call on to another: the base of a wrapper
// that watches or changes a few calls (a test's, a fuzz target's).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace folio::platform {

class ForwardingRuntime : public Runtime {
 public:
  explicit ForwardingRuntime(Runtime& inner) : inner_(inner) {}

  uint16_t ParamCount() override { return inner_.ParamCount(); }
  std::string ParamStr(uint16_t n) override { return inner_.ParamStr(n); }
  void Write(std::string_view text) override { inner_.Write(text); }
  void WriteNumber(int32_t value) override { inner_.WriteNumber(value); }
  void WriteLine() override { inner_.WriteLine(); }
  int32_t ReadInteger() override { return inner_.ReadInteger(); }
  void Delay(uint16_t milliseconds) override { inner_.Delay(milliseconds); }
  File Open(std::string_view name) override { return inner_.Open(name); }
  File Create(std::string_view name) override { return inner_.Create(name); }
  uint32_t Read(File file, void* destination, uint32_t count) override {
    return inner_.Read(file, destination, count);
  }
  uint32_t WriteFile(File file, const void* source, uint32_t count) override {
    return inner_.WriteFile(file, source, count);
  }
  void Close(File file) override { inner_.Close(file); }
  uint8_t* Allocate(uint16_t bytes) override { return inner_.Allocate(bytes); }
  void Free(uint8_t* block, uint16_t bytes) override { inner_.Free(block, bytes); }
  [[noreturn]] void Halt(uint8_t exitCode) override {
    inner_.Halt(exitCode);
    std::abort();  // Halt does not return; the compiler cannot see that through the interface
  }

 protected:
  Runtime& inner_;
};

}  // namespace folio::platform
