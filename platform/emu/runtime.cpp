// The language run-time: command line, console, delay, heap and halt.
// Files are in files.cpp.
#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "platform/emu/machine_internal.h"

namespace folio::emu::detail {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

constexpr uint8_t kHeapOverflow = 203;

}  // namespace

// Joins the host's arguments and splits them afresh, so an argument holding a space does not stay
// whole: {"a b", "c"} gives a, b and c.
std::vector<std::string> SplitCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i != 0) line += ' ';
    line += words[i];
  }
  std::vector<std::string> split;
  std::string word;
  for (const char c : line) {
    // Without the cast, bytes from 80h up would be negative where char is signed and would count
    // as separators.
    if (static_cast<unsigned char>(c) <= 0x20) {
      if (!word.empty()) split.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) split.push_back(std::move(word));
  return split;
}

// Gives nullopt for a blank line alone, which lets ReadInteger go on to the next one. Text without
// digits gives 0, "  -12x" gives -12 and "4294967297" wraps to 1.
std::optional<int32_t> ParseLeadingInteger(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size()) return std::nullopt;
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') {
    negative = line[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(line[i] - '0');  // wraps modulo 2^32
  }
  // Negating in unsigned arithmetic keeps the wrap defined, even for 2^31.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

RuntimeImpl::RuntimeImpl(Core& core)
    : core_(core),
      source_(core.config.source ? core.config.source : DirectorySource(core.config.directory, core.config.io)),
      io_(core.config.io != nullptr ? *core.config.io : DefaultHostIo()),
      words_(SplitCommandLine(core.config.commandLine)),
      heapBudget_(uint64_t{core.config.heapKB} * 1024) {}

RuntimeImpl::~RuntimeImpl() {
  // A created file left open is dropped with its private name.
  for (const auto& [handle, open] : files_)
    if (!open.created) CloseOpened(open.file, io_);
}

// Capped at 65535 rather than wrapped, so a huge command line never looks short.
uint16_t RuntimeImpl::ParamCount() {
  return static_cast<uint16_t>(std::min<size_t>(words_.size(), 0xFFFF));
}

std::string RuntimeImpl::ParamStr(uint16_t n) {
  if (n == 0) return std::string(kProgramName);
  if (n > words_.size()) return {};
  return words_[n - 1u];
}

void RuntimeImpl::Write(std::string_view text) { core_.host.WriteConsole(text); }

void RuntimeImpl::WriteNumber(int32_t value) { core_.host.WriteConsole(std::to_string(value)); }

void RuntimeImpl::WriteLine() { core_.host.WriteConsole("\n"); }

int32_t RuntimeImpl::ReadInteger() {
  // The end of input gives 0 rather than a wait for a line that never comes.
  while (std::optional<std::string> line = core_.host.ReadConsoleLine()) {
    if (std::optional<int32_t> value = ParseLeadingInteger(*line)) return *value;
  }
  return 0;
}

// Advances the emulated clock before telling the host, so OnDelay runs with the wait already
// counted; 250 ms adds 250000.
void RuntimeImpl::Delay(uint16_t milliseconds) {
  core_.clockMicros += uint64_t{milliseconds} * 1000;
  core_.host.OnDelay(core_.pc, milliseconds);
}

uint8_t* RuntimeImpl::Allocate(uint16_t bytes) {
  // Counted before the budget check, so a refused request has its own number in the error message.
  ++allocationCount_;
  // A request that exactly fills the budget is still met.
  if (heapUsed_ + bytes > heapBudget_) {
    core_.Record("heap.allocate-failed " + std::to_string(bytes));
    // The location names the failing allocation by its sequence number.
    core_.host.WriteConsole("Runtime error " + std::to_string(kHeapOverflow) + " at 0000:" +
                            Hex(allocationCount_ & 0xFFFF, 4) + ".\n");
    // Halt throws, so nothing below runs for a refused request and heapUsed_ stays unchanged.
    Halt(kHeapOverflow);
  }
  // A zero-byte request still gets a distinct, valid pointer.
  HostBlock block(static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1)));
  // This is the host running out of memory, kept apart from the emulated error 203.
  if (!block) throw std::bad_alloc();
  // Taken before the move, which leaves block empty. blocks_ then owns the memory until Free
  // erases the entry.
  uint8_t* pointer = block.get();
  blocks_.emplace(pointer, std::move(block));
  heapUsed_ += bytes;
  core_.Record("heap.allocate " + std::to_string(bytes));
  return pointer;
}

// Null or an unknown pointer changes neither the total nor the log. bytes must be the size passed
// to Allocate, because it is what the total loses.
void RuntimeImpl::Free(uint8_t* block, uint16_t bytes) {
  const auto found = blocks_.find(block);
  if (found == blocks_.end()) return;  // not a block of this heap
  blocks_.erase(found);
  // Stops at 0, since an unsigned total would otherwise wrap and make later allocations fail.
  heapUsed_ = heapUsed_ >= bytes ? heapUsed_ - bytes : 0;
  core_.Record("heap.free " + std::to_string(bytes));
}

// Ends the program by exception, so the stack unwinds and destructors run on the way to whoever
// catches it.
void RuntimeImpl::Halt(uint8_t exitCode) { throw platform::ProgramEnd{exitCode}; }

}  // namespace folio::emu::detail
