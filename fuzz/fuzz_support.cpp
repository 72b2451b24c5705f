/*
 * Feeds fuzz inputs to an emulated machine as in-memory files and checks what the machine does
 * with them. A target puts its bytes into the one shared MemoryFiles and the machine of a Rig
 * reads them from there. CheckedRuntime sits between the logic and that machine's run-time and
 * keeps its own record of open files and heap blocks to compare against. After a draw or a load,
 * CheckPanel and CheckFileBytes compare the result with bytes worked out separately from the font
 * or file. A failed check goes through Fail, which aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <signal.h>
#include <stdlib.h>  // mkdtemp
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/emu/host_files.h"

namespace folio::fuzz {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kScratchPrefix = "folio-fuzz-";

// Scratch directories of fuzz processes that have ended: libFuzzer ends a
// timed run or a finding without running the process's exit handlers.
void RemoveStaleScratch(const fs::path& base) {
  // With an error code passed, a base that cannot be read gives an empty iteration instead of an
  // exception.
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(base, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kScratchPrefix, 0) != 0) continue;
    const std::string rest = name.substr(kScratchPrefix.size());
    const size_t dash = rest.find('-');
    // Only names with a number before the first dash go on: "1234-abcdef" has its dash and its
    // first non-digit both at 4, while "12a-x" has them at 3 and 2 and is skipped. This also keeps
    // std::stol from seeing text that is not a number.
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash) continue;
    const pid_t pid = pid_t(std::stol(rest.substr(0, dash)));
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone means that
    // it is gone; EPERM means that it runs under another user, so its directory stays.
    if (::kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ignored);
  }
}

fs::path MakeScratch(const fs::path& base) {
  // A directory this process made earlier survives the sweep, since its own pid is alive.
  RemoveStaleScratch(base);
  // The pid goes into the name because RemoveStaleScratch reads it back from there. mkdtemp
  // overwrites the six X's in place, so the string must be writable.
  std::string pattern = (base / (std::string(kScratchPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create the scratch directory");
  return pattern;
}

void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(ScratchDirectory(), ignored);
  fs::remove_all(DiskScratchDirectory(), ignored);
}

}  // namespace

const fs::path& ScratchDirectory() {
  static const fs::path directory = [] {
    std::error_code error;
    fs::path made = MakeScratch(fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path());
    DiskScratchDirectory();
    std::atexit(RemoveScratch);
    return made;
  }();
  return directory;
}

const fs::path& DiskScratchDirectory() {
  static const fs::path directory = MakeScratch(fs::temp_directory_path());
  return directory;
}

void MemoryFiles::Clear() {
  // Names and buffers stay in the list, so that Put can fill them again; Find, Names and Open pass
  // over an entry that is not present.
  for (File& file : files_) file.present = false;
}

void MemoryFiles::Put(std::string_view name, std::span<const uint8_t> bytes) {
  for (File& file : files_) {
    if (file.name != name) continue;
    // A count of one means that only this list holds the buffer. Otherwise an opened file still
    // shares it, and writing in place would change bytes under that reader, so the entry gets a
    // new buffer and the reader keeps the old one.
    if (file.bytes.use_count() == 1) {
      file.bytes->assign(bytes.begin(), bytes.end());
    } else {
      file.bytes = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
    }
    file.present = true;
    return;
  }
  files_.push_back({std::string(name), std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), true});
}

std::optional<emu::SourceEntry> MemoryFiles::Find(std::string_view name) {
  const File* match = nullptr;
  // An exact name wins wherever it stands in the list. Failing that, the smallest matching name in
  // byte order is taken, so the result does not depend on the order of the Put calls: asked for
  // "k1.tga" with "k1.TGA" and "K1.tga" held, it finds "K1.tga".
  for (const File& file : files_) {
    if (!file.present) continue;
    if (file.name == name) {
      match = &file;
      break;
    }
    if (emu::EqualIgnoringAsciiCase(file.name, name) && (!match || file.name < match->name)) match = &file;
  }
  if (!match) return std::nullopt;
  return emu::SourceEntry{match->name, emu::SourceEntryKind::kRegular, match->bytes->size()};
}

std::vector<std::string> MemoryFiles::Names() {
  std::vector<std::string> names;
  for (const File& file : files_) {
    if (file.present) names.push_back(file.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<emu::OpenedFile> MemoryFiles::Open(const emu::SourceEntry& entry) {
  for (const File& file : files_) {
    // The buffer is shared, not copied, which raises the use count that Put tests.
    if (file.present && file.name == entry.name) return emu::OpenedFile{-1, file.bytes};
  }
  return std::nullopt;
}

namespace {

const std::shared_ptr<MemoryFiles>& SharedMemory() {
  static const std::shared_ptr<MemoryFiles> files = std::make_shared<MemoryFiles>();
  return files;
}

}  // namespace

MemoryFiles& Memory() { return *SharedMemory(); }

emu::MachineConfig MemoryMachine() {
  emu::MachineConfig config;
  config.source = SharedMemory();
  return config;
}

platform::Runtime::File CheckedRuntime::Open(std::string_view name) {
  // The machine opens the file first, then the same name is looked up directly in the memory
  // files. Those must be the files the machine reads from, or the comparisons in Read mean
  // nothing.
  const File file = inner_.Open(name);
  if (file == kNoFile) return file;
  const std::optional<emu::SourceEntry> entry = files_.Find(name);
  Check(entry.has_value(), "a file opened that the memory files do not hold");
  std::optional<emu::OpenedFile> opened = files_.Open(*entry);
  Check(opened.has_value() && opened->bytes != nullptr, "an opened memory file has no bytes");
  Check(open_.count(file) == 0, "a file handle was given twice");
  open_[file] = Reading{std::move(opened->bytes), 0};
  return file;
}

uint32_t CheckedRuntime::Read(File file, void* destination, uint32_t count) {
  const uint32_t moved = inner_.Read(file, destination, count);
  const auto reading = open_.find(file);
  if (reading == open_.end()) {
    Check(moved == 0, "a read of no open file moved bytes");
    return moved;
  }
  const std::vector<uint8_t>& bytes = *reading->second.bytes;
  const size_t position = reading->second.position;
  const size_t left = bytes.size() - std::min(position, bytes.size());
  // With 100 bytes in the file and 90 already read, a request for 18 must move 10. A null
  // destination must move none.
  const size_t expected = destination == nullptr ? 0 : std::min<size_t>({count, kMaxTransfer, left});
  Check(moved == expected, "a read moved other than what is left of the file, up to the request");
  Check(moved == 0 || std::memcmp(destination, bytes.data() + position, moved) == 0,
        "a read's bytes differ from the file's");
  // A read into a heap block stays inside it, whatever the file's length.
  const auto* target = static_cast<const uint8_t*>(destination);
  // upper_bound finds the first block that starts after the target, so the one before it is the
  // only block that can contain the target. A target outside the live blocks is not checked
  // against a size.
  auto block = blocks_.upper_bound(target);
  if (target != nullptr && block != blocks_.begin()) {
    --block;
    const uint8_t* start = block->first;
    if (target < start + block->second) {
      // The request is measured, not the bytes moved, so a short file cannot hide an excessive
      // request: asking for 100 bytes at offset 200 of a 256-byte block fails even if only 10 were
      // left.
      Check(uint64_t(target - start) + std::min(count, kMaxTransfer) <= block->second,
            "a read asks for more than its heap block holds");
    }
  }
  reading->second.position += moved;
  return moved;
}

void CheckedRuntime::Close(File file) {
  inner_.Close(file);
  // Dropping the record releases its share of the buffer, so that Put can reuse it.
  open_.erase(file);
}

uint8_t* CheckedRuntime::Allocate(uint16_t bytes) {
  uint8_t* block = inner_.Allocate(bytes);
  // The machine's blocks come cleared; a real heap's reused ones do not, so
  // what a loader leaves of a block must be what it wrote.
  std::memset(block, kFreshHeapByte, bytes);
  Check(blocks_.count(block) == 0, "a heap block was given twice");
  blocks_[block] = bytes;
  return block;
}

void CheckedRuntime::Free(uint8_t* block, uint16_t bytes) {
  const auto found = blocks_.find(block);
  // Both checks come before the inner Free, so a wrong pointer or size stops the run before it
  // reaches the machine's heap.
  Check(found != blocks_.end(), "a heap block was freed that is not allocated");
  Check(found->second == bytes, "a heap block was freed with another size than it was allocated with");
  blocks_.erase(found);
  inner_.Free(block, bytes);
}

namespace {

platform::Platform Checked(emu::EmulatedPc& pc, CheckedRuntime& runtime) {
  const platform::Platform machine = pc.Services();
  return platform::Platform{machine.ems, machine.display, machine.ports, machine.mouse, machine.keyboard, runtime};
}

emu::MachineConfig MemoryMachineWithGranularity(uint32_t granularityKB) {
  emu::MachineConfig config = MemoryMachine();
  config.vesaGranularityKB = granularityKB;
  return config;
}

}  // namespace

// Members are built in the order they are declared, and the later ones take references to the
// earlier: services needs pc and runtime, and page needs services, store and engine. Keep that
// order when adding a member. The set-up calls in the body already go through the checked
// run-time.
Rig::Rig(uint32_t granularityKB)
    : pc(MemoryMachineWithGranularity(granularityKB), host),
      runtime(pc.Services().runtime, Memory()),
      services(Checked(pc, runtime)),
      engine(services),
      store(services),
      page(services, store, engine) {
  store.OpenTextStore();
  engine.LocatePageFrame();
  engine.AllocateFrameBuffers();
  engine.SetGraphicsMode();
}

Rig& RigWithGranularity(uint32_t granularityKB) {
  static std::map<uint32_t, std::unique_ptr<Rig>> rigs;
  // The map holds pointers, so a returned reference stays good when another granularity adds its
  // rig.
  std::unique_ptr<Rig>& rig = rigs[granularityKB];
  if (!rig) rig = std::make_unique<Rig>(granularityKB);
  return *rig;
}

Rig& Drawing() { return RigWithGranularity(emu::MachineConfig{}.vesaGranularityKB); }

bool HasControlByte(std::string_view message) {
  // The cast matters where char is signed: a byte such as C3h would otherwise be negative and
  // count as below 20h.
  return std::any_of(message.begin(), message.end(), [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F; });
}

void Fail(const char* what) {
  std::fprintf(stderr, "folio fuzz: %s\n", what);
  std::fflush(stderr);
  // abort skips the exit handlers, so the scratch directories remain until a later process sweeps
  // them.
  std::abort();
}

// Callers must allow for two kinds of result: a view in place shows later draws, while a copy is a
// snapshot that the next copying call overwrites.
std::span<const uint8_t> HandleBytes(emu::EmulatedPc& pc, uint16_t handle, uint16_t pages) {
  constexpr size_t kPage = platform::ExpandedMemory::kPageBytes;
  const std::span<uint8_t> first = pc.LogicalPage(handle, 0);
  bool together = first.size() == kPage;
  for (uint16_t p = 1; p < pages && together; ++p) {
    const std::span<uint8_t> page = pc.LogicalPage(handle, p);
    together = page.size() == kPage && page.data() == first.data() + size_t{p} * kPage;
  }
  if (together) return {first.data(), size_t{pages} * kPage};
  // One buffer for the process: no fresh megabyte (and its page faults) per input.
  static std::vector<uint8_t> bytes;
  bytes.resize(size_t{pages} * kPage);
  for (uint16_t p = 0; p < pages; ++p) {
    const std::span<uint8_t> page = pc.LogicalPage(handle, p);
    if (page.size() != kPage) Fail("a handle has fewer pages than expected");
    std::memcpy(bytes.data() + size_t{p} * kPage, page.data(), kPage);
  }
  return bytes;
}

namespace {

// An 8-pixel glyph row as it is drawn, as one word in memory order: ink
// where a bit is set, from bit 7 on the left, the cell background elsewhere;
// [0] plain, [1] a link's.
using GlyphRowTable = std::array<std::array<uint64_t, 256>, 2>;

GlyphRowTable MakeGlyphRows() {
  GlyphRowTable rows{};
  for (uint32_t style = 0; style < 2; ++style) {
    const uint8_t ink = style ? article::LinkInk : article::PlainInk;
    for (uint32_t bits = 0; bits < 256; ++bits) {
      std::array<uint8_t, 8> pixels{};
      // Bits C0h give two ink pixels on the left and six of background. Copying the pixels as
      // bytes keeps the word right for either byte order.
      for (uint32_t x = 0; x < 8; ++x) pixels[x] = (bits & (0x80u >> x)) ? ink : article::CellBackground;
      std::memcpy(&rows[style][bits], pixels.data(), 8);
    }
  }
  return rows;
}

// True when a cell of the panel at `buffer` differs from its glyph in
// `font`. It reads only inside the frame buffer, whose size is checked
// first: left unsanitized, as it is the oracle and not the code under test.
__attribute__((no_sanitize("address", "undefined"))) bool PanelDiffers(const uint8_t* buffer,
                                                                     const article::Cell* cells,
                                                                     const uint8_t* font, const uint64_t* rows) {
  using article::PageColumns;
  bool differs = false;
  // A text row's glyphs and styles, then its pixel rows in memory order.
  // (Plain arrays: a sanitized std::array's operator[] is not inlined here.)
  const uint8_t* glyphs[PageColumns];
  const uint64_t* styles[PageColumns];
  bool links[PageColumns];
  for (uint32_t row = 0; row < article::PageRows; ++row) {
    for (uint32_t col = 0; col < PageColumns; ++col) {
      const article::Cell cell = cells[PageColumns * row + col];
      links[col] = cell.linkId != 0;
      styles[col] = rows + (links[col] ? 256 : 0);
      // A glyph takes 16 bytes, one for each pixel row: character 65 starts at font byte 1040, and
      // character 255 ends at 4095, the font's last byte.
      glyphs[col] = font + 16u * cell.character;
    }
    const uint8_t* line = buffer + (article::PanelY + 16u * row) * video::ScreenWidth + article::PanelX;
    for (uint32_t r = 0; r < 16; ++r, line += video::ScreenWidth) {
      for (uint32_t col = 0; col < PageColumns; ++col) {
        // Row 14 of a link is solid ink whatever the glyph holds there.
        const uint8_t bits = links[col] && r == 14 ? 0xFF : glyphs[col][r];
        uint64_t drawn;
        __builtin_memcpy(&drawn, line + 8u * col, 8);
        differs |= drawn != styles[col][bits];
      }
    }
  }
  return differs;
}

}  // namespace

void CheckPanel(Rig& rig, const std::array<uint8_t, 4096>& font) {
  static const GlyphRowTable rows = MakeGlyphRows();
  const std::span<const uint8_t> buffer =
      HandleBytes(rig.pc, rig.engine.BackgroundHandle(), video::FrameBufferPages);
  // PanelDiffers does no bounds checks of its own and relies on this one.
  Check(buffer.size() >= size_t{video::ScreenWidth} * video::ScreenHeight, "a frame buffer is short");
  Check(!PanelDiffers(buffer.data(), rig.page.PageMap().data(), font.data(), &rows[0][0]),
        "a drawn cell differs from its glyph");
}

void CheckFileBytes(const uint8_t* block, uint32_t bytes, std::span<const uint8_t> file, size_t offset,
                    const char* what) {
  Check(block != nullptr, "a block was not allocated");
  // For a 256-byte block, offset 786 and a file of 800 bytes, 14 bytes must match the file and the
  // other 242 must be zero. A file that ends at or before the offset leaves the whole block to be
  // zero.
  const size_t reached = offset < file.size() ? std::min<size_t>(bytes, file.size() - offset) : 0;
  Check(reached == 0 || std::memcmp(block, file.data() + offset, reached) == 0, what);
  // The tail compared against this may be at most 65536 bytes long. In a block from CheckedRuntime
  // those zeros must have been written by the loader, since Allocate fills it with another value.
  static const std::vector<uint8_t> transparent(65536, 0);
  Check(std::memcmp(block + reached, transparent.data(), bytes - reached) == 0, what);
}

}  // namespace folio::fuzz
