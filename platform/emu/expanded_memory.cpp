// Expanded memory: handles own one contiguous host block each; mapping a
// logical page hands out a pointer into that block and moves no bytes.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/emu/machine_internal.h"

namespace folio::emu::detail {

namespace {

// A page is 16 KB and a partial one is dropped: 1000 KB gives 62 pages. The cap is applied before
// narrowing to 16 bits.
uint16_t PagesOf(const MachineConfig& config) {
  return static_cast<uint16_t>(
      std::min<uint32_t>(config.expandedMemoryFreeKB / 16, ExpandedMemoryImpl::kMaxPages));
}

}  // namespace

ExpandedMemoryImpl::ExpandedMemoryImpl(Core& core)
    : core_(core), present_(core.config.expandedMemory), totalPages_(PagesOf(core.config)) {
  // Every physical page starts on the scratch page, so reading or writing an unmapped one touches
  // valid memory.
  frame_.fill(scratch_.data());
}

platform::ExpandedMemory::Vector ExpandedMemoryImpl::InterruptVector67() {
  return present_ ? kInstalledVector : Vector{0, 0};
}

uint8_t ExpandedMemoryImpl::GetPageFrameAddress(uint16_t& segment) {
  if (!present_) return ems_status::kSoftwareMalfunction;
  segment = EmulatedPc::kPageFrameSegment;
  return ems_status::kOk;
}

uint8_t ExpandedMemoryImpl::GetUnallocatedPageCount(uint16_t& freePages, uint16_t& totalPages) {
  if (!present_) return ems_status::kSoftwareMalfunction;
  freePages = FreePages();
  totalPages = totalPages_;
  return ems_status::kOk;
}

uint8_t ExpandedMemoryImpl::AllocatePages(uint16_t count, uint16_t& handle) {
  if (!present_) return ems_status::kSoftwareMalfunction;
  uint8_t status = ems_status::kOk;
  // Finds the lowest unused handle, so released numbers are used again. Handle 0 is never given
  // out, and kMaxHandle + 1 means that all are taken.
  uint16_t number = 1;
  while (number <= kMaxHandle && handles_[number].block) ++number;
  // The order decides which error is reported. With 64 pages in total and 10 free, a request for
  // 70 is more than the total, and one for 20 is more than is free.
  if (count == 0) {
    status = ems_status::kZeroPages;
  } else if (count > totalPages_) {
    status = ems_status::kMoreThanTotal;
  } else if (count > FreePages()) {
    status = ems_status::kMoreThanFree;
  } else if (number > kMaxHandle) {
    status = ems_status::kNoMoreHandles;
  }
  PageBlock block;
  if (status == ems_status::kOk) {
    block = AllocatePageBlock(size_t(count) * kPageBytes);
    // A host allocation failure is reported as a shortage of free pages; handle and the page count
    // stay unchanged.
    if (!block) status = ems_status::kMoreThanFree;
  }
  if (status != ems_status::kOk) {
    core_.Record("ems.allocate-failed " + std::to_string(count));
    return status;
  }
  handles_[number] = Allocation{std::move(block), count};
  allocatedPages_ += count;
  handle = number;
  core_.Record("ems.allocate " + std::to_string(count) + " -> " + std::to_string(number));
  return ems_status::kOk;
}

uint8_t ExpandedMemoryImpl::MapHandlePage(uint8_t physicalPage, uint16_t logicalPage,
                                          uint16_t handle) {
  if (!present_) return ems_status::kSoftwareMalfunction;
  const Allocation* found = Find(handle);
  if (!found) return ems_status::kInvalidHandle;
  if (physicalPage >= kPhysicalPages) return ems_status::kPhysicalPageOutOfRange;
  if (logicalPage >= found->pages) return ems_status::kLogicalPageOutOfRange;
  // Two physical pages mapped to the same logical page share its bytes. A refused call returns
  // before this line and keeps the old mapping.
  frame_[physicalPage] = found->block.get() + size_t{kPageBytes} * logicalPage;
  return ems_status::kOk;
}

uint8_t ExpandedMemoryImpl::DeallocatePages(uint16_t handle) {
  if (!present_) return ems_status::kSoftwareMalfunction;
  Allocation* found = Find(handle);
  if (!found) return ems_status::kInvalidHandle;
  // The range must be taken and frame_ redirected before the allocation is reset, because the
  // reset frees the block and would leave dangling pointers.
  const uint8_t* begin = found->block.get();
  const uint8_t* end = begin + size_t{kPageBytes} * found->pages;
  // A physical page left showing the released pages shows the scratch page.
  for (uint8_t*& page : frame_) {
    if (page >= begin && page < end) page = scratch_.data();
  }
  allocatedPages_ -= found->pages;
  *found = Allocation{};
  core_.Record("ems.deallocate " + std::to_string(handle));
  return ems_status::kOk;
}

// An out-of-range page gets the scratch page rather than null, so the caller always has memory to
// use.
uint8_t* ExpandedMemoryImpl::PhysicalPage(uint8_t physicalPage) {
  if (physicalPage >= kPhysicalPages) return scratch_.data();
  return frame_[physicalPage];
}

// Reaches a page by handle without mapping it; an empty span means a bad handle or page.
std::span<uint8_t> ExpandedMemoryImpl::LogicalPage(uint16_t handle, uint16_t logicalPage) {
  const Allocation* found = Find(handle);
  if (!found || logicalPage >= found->pages) return {};
  return {found->block.get() + size_t{kPageBytes} * logicalPage, kPageBytes};
}

// The range is tested before the array is indexed. A non-null block is what marks a handle as in
// use.
ExpandedMemoryImpl::Allocation* ExpandedMemoryImpl::Find(uint16_t handle) {
  if (handle == 0 || handle > kMaxHandle || !handles_[handle].block) return nullptr;
  return &handles_[handle];
}

// Cannot go below zero, since AllocatePages refuses any count above this result.
uint16_t ExpandedMemoryImpl::FreePages() const {
  return static_cast<uint16_t>(totalPages_ - allocatedPages_);
}

}  // namespace folio::emu::detail
