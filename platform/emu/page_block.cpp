// Zeroed blocks that start on a page of the host.
#include <cstdlib>
#include <cstring>

#include "platform/emu/machine_internal.h"

#if !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace folio::emu::detail {

#if !defined(__EMSCRIPTEN__)

// An anonymous mapping: page-aligned, and zero pages that take host memory
// only once they are touched.
PageBlock AllocatePageBlock(size_t bytes) {
  const size_t length = bytes == 0 ? 1 : bytes;
  void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return PageBlock(nullptr, PageBlockDeleter{0});
  return PageBlock(static_cast<uint8_t*>(block), PageBlockDeleter{length});
}

void PageBlockDeleter::operator()(uint8_t* block) const {
  if (block != nullptr) ::munmap(block, bytes);
}

#else

PageBlock AllocatePageBlock(size_t bytes) {
  constexpr size_t kPage = 4096;
  const size_t length = (bytes + kPage - 1) / kPage * kPage + (bytes == 0 ? kPage : 0);
  auto* block = static_cast<uint8_t*>(std::aligned_alloc(kPage, length));
  if (block != nullptr) std::memset(block, 0, length);
  return PageBlock(block, PageBlockDeleter{length});
}

void PageBlockDeleter::operator()(uint8_t* block) const { std::free(block); }

#endif

}  // namespace folio::emu::detail
