/*
 * Exercises the expanded memory calls and checks their effect from the machine's side, through its
 * logical pages, free page count and event log. AllocatePages hands out a handle, MapHandlePage
 * shows one of that handle's logical pages in one of four physical pages, and PhysicalPage gives
 * the address to read or write. The calls that can fail return a status byte, with 0 for success.
 * The fixture has 128 pages; tests that need another size, or no manager, build their own machine.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/emu/machine.h"
#include "tests/platform/test_host.h"

namespace folio::emu {
namespace {

using platform::ExpandedMemory;
constexpr uint32_t kPage = ExpandedMemory::kPageBytes;

// The order of the members matters: pc_ is built on host_, and ems_ refers to the service that pc_
// hands out.
class ExpandedMemoryTest : public ::testing::Test {
 protected:
  ExpandedMemoryTest() : pc_(Config(), host_), ems_(pc_.Services().ems) {}
  // Static, because the constructor calls it before the members exist.
  static MachineConfig Config() {
    MachineConfig config;
    config.expandedMemoryFreeKB = 2048;  // 128 pages
    config.recordEvents = true;
    return config;
  }
  // EXPECT is used because ASSERT cannot return from a function with a result. After a failure the
  // caller gets 0, which is never a valid handle.
  uint16_t Allocate(uint16_t pages) {
    uint16_t handle = 0;
    EXPECT_EQ(ems_.AllocatePages(pages, handle), 0);
    return handle;
  }

  test::TestHost host_;
  EmulatedPc pc_;
  ExpandedMemory& ems_;
};

TEST_F(ExpandedMemoryTest, PresentManagerReportsFrameVectorAndPages) {
  const ExpandedMemory::Vector vector = ems_.InterruptVector67();
  // A zero vector means that no manager is present, so one non-zero half is enough.
  EXPECT_TRUE(vector.offset != 0 || vector.segment != 0);
  uint16_t segment = 0;
  EXPECT_EQ(ems_.GetPageFrameAddress(segment), 0);
  EXPECT_EQ(segment, EmulatedPc::kPageFrameSegment);
  uint16_t freePages = 0, totalPages = 0;
  EXPECT_EQ(ems_.GetUnallocatedPageCount(freePages, totalPages), 0);
  EXPECT_EQ(freePages, 128);
  EXPECT_EQ(totalPages, 128);
  // The handle is dropped because only the counts matter here: 128 - 40 leaves 88 free, while the
  // total does not move.
  Allocate(40);
  EXPECT_EQ(ems_.GetUnallocatedPageCount(freePages, totalPages), 0);
  EXPECT_EQ(freePages, 88);
  EXPECT_EQ(totalPages, 128);
  EXPECT_EQ(pc_.FreePages(), 88);
}

TEST(ExpandedMemoryConfig, PagesAreWholeSixteenKilobytesUpTo65535) {
  // Part pages are dropped: 2047 / 16 gives 127. The count is 16 bits wide, so 0xFFFFFFFF KB is
  // held at 65535 instead of wrapping, and the last row reaches that limit exactly.
  struct Case {
    uint32_t freeKB;
    uint16_t pages;
  } cases[] = {{32768, 2048}, {2047, 127}, {15, 0}, {16, 1}, {0xFFFFFFFF, 65535}, {65535 * 16, 65535}};
  for (const Case& c : cases) {
    test::TestHost host;
    MachineConfig config;
    config.expandedMemoryFreeKB = c.freeKB;
    EmulatedPc pc(config, host);
    uint16_t freePages = 0, totalPages = 0;
    EXPECT_EQ(pc.Services().ems.GetUnallocatedPageCount(freePages, totalPages), 0);
    EXPECT_EQ(freePages, c.pages) << c.freeKB;
    EXPECT_EQ(totalPages, c.pages) << c.freeKB;
  }
}

TEST(ExpandedMemoryConfig, AbsentManagerHasZeroVectorAndRefusesEverything) {
  test::TestHost host;
  MachineConfig config;
  config.expandedMemory = false;
  EmulatedPc pc(config, host);
  ExpandedMemory& ems = pc.Services().ems;
  EXPECT_EQ(ems.InterruptVector67().offset, 0);
  EXPECT_EQ(ems.InterruptVector67().segment, 0);
  uint16_t a = 7, b = 7;
  EXPECT_EQ(ems.GetPageFrameAddress(a), 0x80);
  EXPECT_EQ(ems.GetUnallocatedPageCount(a, b), 0x80);
  EXPECT_EQ(ems.AllocatePages(4, a), 0x80);
  EXPECT_EQ(ems.MapHandlePage(0, 0, 1), 0x80);
  EXPECT_EQ(ems.DeallocatePages(1), 0x80);
  // PhysicalPage has no status to return, so even without a manager it gives an address that is
  // not null.
  EXPECT_NE(ems.PhysicalPage(0), nullptr);
}

TEST_F(ExpandedMemoryTest, TwoHandlesMappedAtOnceReachTheirOwnPages) {
  const uint16_t background = Allocate(40);
  const uint16_t composition = Allocate(40);
  ASSERT_NE(background, composition);
  // The copy between buffers: background pages to 0, 1, composition to 2, 3.
  ASSERT_EQ(ems_.MapHandlePage(0, 6, background), 0);
  ASSERT_EQ(ems_.MapHandlePage(1, 7, background), 0);
  ASSERT_EQ(ems_.MapHandlePage(2, 6, composition), 0);
  ASSERT_EQ(ems_.MapHandlePage(3, 7, composition), 0);
  // The fills start once all four mappings stand, so two physical pages that shared storage would
  // show the later value in both.
  std::memset(ems_.PhysicalPage(0), 0x11, kPage);
  std::memset(ems_.PhysicalPage(1), 0x22, kPage);
  std::memset(ems_.PhysicalPage(2), 0x33, kPage);
  std::memset(ems_.PhysicalPage(3), 0x44, kPage);

  // Both handles use logical pages 6 and 7, which shows that page numbers count within a handle.
  // Pages 5 and 8 are neighbours that must stay zero, so a fill that ran over its page would be
  // seen.
  const struct {
    uint16_t handle, page;
    uint8_t value;
  } expected[] = {{background, 6, 0x11}, {background, 7, 0x22}, {composition, 6, 0x33},
                  {composition, 7, 0x44}, {background, 5, 0x00}, {composition, 8, 0x00}};
  for (const auto& e : expected) {
    const std::span<uint8_t> page = pc_.LogicalPage(e.handle, e.page);
    ASSERT_EQ(page.size(), kPage);
    EXPECT_EQ(page.front(), e.value);
    EXPECT_EQ(page.back(), e.value);
  }
  // Mapping moves no bytes: the physical page is the logical page's storage.
  EXPECT_EQ(ems_.PhysicalPage(2), pc_.LogicalPage(composition, 6).data());
}

TEST_F(ExpandedMemoryTest, PagesOfOneHandleAreOneContiguousBlock) {
  const uint16_t handle = Allocate(40);
  uint8_t* const base = pc_.LogicalPage(handle, 0).data();
  // Page k starts k * 16384 bytes after page 0, whichever physical page shows it: page 19 goes to
  // physical page 3 and lies at base + 311296.
  for (uint16_t k : {0, 1, 4, 19, 39}) {
    ASSERT_EQ(ems_.MapHandlePage(k % 4, k, handle), 0);
    EXPECT_EQ(ems_.PhysicalPage(k % 4), base + size_t{kPage} * k) << k;
  }
}

TEST_F(ExpandedMemoryTest, PageContentsSurviveRemapping) {
  const uint16_t handle = Allocate(8);
  // Written through physical page 0 and read back through 3, so the contents must belong to the
  // logical page and not to the place where it was shown.
  for (uint16_t k = 0; k < 8; ++k) {
    ASSERT_EQ(ems_.MapHandlePage(0, k, handle), 0);
    std::memset(ems_.PhysicalPage(0), 0xA0 + k, kPage);
  }
  for (uint16_t k = 0; k < 8; ++k) {
    ASSERT_EQ(ems_.MapHandlePage(3, k, handle), 0);
    EXPECT_EQ(ems_.PhysicalPage(3)[0], 0xA0 + k);
    EXPECT_EQ(ems_.PhysicalPage(3)[kPage - 1], 0xA0 + k);
  }
}

TEST_F(ExpandedMemoryTest, RefusedMappingLeavesTheFrameAsItWas) {
  const uint16_t handle = Allocate(4);
  // The mapping is reversed, so physical page 1 shows logical page 2. That is why the last check
  // looks for 0x5A in page 2.
  for (uint8_t p = 0; p < 4; ++p) ASSERT_EQ(ems_.MapHandlePage(p, 3 - p, handle), 0);
  std::memset(ems_.PhysicalPage(1), 0x5A, kPage);

  const struct {
    uint8_t physical;
    uint16_t logical, handle;
    uint8_t status;
  } refused[] = {
      {1, 4, handle, 0x8A},       // past the handle's last page
      {1, 0xFFFF, handle, 0x8A},  // far past it
      {1, 0, 99, 0x83},           // unknown handle
      {1, 0, 0, 0x83},            // handle 0 is never handed out
      {1, 0, 256, 0x83},          // past the last handle there can be
      {1, 0, 0xFFFF, 0x83},
      {4, 0, handle, 0x8B},       // physical page past 3
      {255, 0, handle, 0x8B},
  };
  for (const auto& r : refused) {
    // All four addresses are compared, since a refused request for one physical page must not
    // disturb the others either.
    uint8_t* before[4];
    for (uint8_t p = 0; p < 4; ++p) before[p] = ems_.PhysicalPage(p);
    EXPECT_EQ(ems_.MapHandlePage(r.physical, r.logical, r.handle), r.status)
        << int{r.physical} << " " << r.logical << " " << r.handle;
    for (uint8_t p = 0; p < 4; ++p) EXPECT_EQ(ems_.PhysicalPage(p), before[p]);
  }
  EXPECT_EQ(ems_.PhysicalPage(1)[100], 0x5A);
  EXPECT_EQ(pc_.LogicalPage(handle, 2)[100], 0x5A);
}

TEST_F(ExpandedMemoryTest, RefusedAllocationsGiveStatusAndTakeNothing) {
  // 0x87 means more than the machine has in total (129 of 128), whatever is free; 0x88, further
  // down, means more than is free at the moment.
  const struct {
    uint16_t pages;
    uint8_t status;
  } refused[] = {{0, 0x89}, {129, 0x87}, {0xFFFF, 0x87}};
  for (const auto& r : refused) {
    // A value no allocation here would give, to show that a refused call leaves the caller's
    // variable alone.
    uint16_t handle = 0x1234;
    EXPECT_EQ(ems_.AllocatePages(r.pages, handle), r.status) << r.pages;
    EXPECT_EQ(handle, 0x1234);
    EXPECT_EQ(pc_.FreePages(), 128);
  }
  Allocate(100);
  uint16_t handle = 0;
  EXPECT_EQ(ems_.AllocatePages(29, handle), 0x88);  // fits the total, not what is free
  // 128 - 100 leaves 28, so the refused request for 29 took nothing and the next one fits exactly.
  EXPECT_EQ(pc_.FreePages(), 28);
  EXPECT_EQ(ems_.AllocatePages(28, handle), 0);
  EXPECT_EQ(pc_.FreePages(), 0);
}

TEST_F(ExpandedMemoryTest, UnmappedPagesShowTheScratchPage) {
  // Taken while nothing is mapped. The physical pages then share one piece of storage, so a write
  // through one shows in the others.
  uint8_t* const scratch = ems_.PhysicalPage(0);
  ASSERT_NE(scratch, nullptr);
  for (uint8_t p = 0; p < 4; ++p) EXPECT_EQ(ems_.PhysicalPage(p), scratch);
  EXPECT_EQ(ems_.PhysicalPage(9), scratch);  // no physical page 9: still never null
  scratch[kPage - 1] = 1;                  // writable, all 16 KB

  const uint16_t handle = Allocate(4);
  ASSERT_EQ(ems_.MapHandlePage(2, 1, handle), 0);
  EXPECT_NE(ems_.PhysicalPage(2), scratch);
  // Released pages are never shown again: the page falls back to the scratch.
  EXPECT_EQ(ems_.DeallocatePages(handle), 0);
  EXPECT_EQ(ems_.PhysicalPage(2), scratch);
  // Once released, the handle is unknown: a second release is refused, and LogicalPage gives an
  // empty span instead of the old storage.
  EXPECT_EQ(ems_.DeallocatePages(handle), 0x83);
  EXPECT_TRUE(pc_.LogicalPage(handle, 0).empty());
  EXPECT_EQ(pc_.FreePages(), 128);
}

TEST_F(ExpandedMemoryTest, NewPagesAreZeroAndHandlesAreReused) {
  const uint16_t first = Allocate(2);
  // Leaves a mark that would show up again if the pages were handed out a second time without
  // being cleared.
  pc_.LogicalPage(first, 1)[7] = 9;
  EXPECT_EQ(ems_.DeallocatePages(first), 0);
  const uint16_t again = Allocate(2);
  EXPECT_EQ(again, first);
  EXPECT_EQ(pc_.LogicalPage(again, 1)[7], 0);
  const std::vector<std::string> expected = {"ems.allocate 2 -> 1", "ems.deallocate 1",
                                             "ems.allocate 2 -> 1"};
  EXPECT_EQ(pc_.Events(), expected);
}

TEST(ExpandedMemoryHandles, TwoHundredFiftyFiveHandlesThenTheLowestFreeOneAgain) {
  test::TestHost host;
  MachineConfig config;
  // 300 pages for 255 handles, so the handles run out first: the refusal is 0x85 while 45 pages
  // are still free.
  config.expandedMemoryFreeKB = 300 * 16;
  EmulatedPc pc(config, host);
  ExpandedMemory& ems = pc.Services().ems;
  for (uint16_t expected = 1; expected <= 255; ++expected) {
    uint16_t handle = 0;
    ASSERT_EQ(ems.AllocatePages(1, handle), 0);
    ASSERT_EQ(handle, expected);
    // Each page carries its handle's number, so a later mix-up between handles can be seen.
    pc.LogicalPage(handle, 0)[0] = uint8_t(handle);
  }
  uint16_t handle = 0x1234;
  EXPECT_EQ(ems.AllocatePages(1, handle), 0x85);
  EXPECT_EQ(handle, 0x1234);
  EXPECT_EQ(pc.FreePages(), 300 - 255);

  // Handles past 255 name nothing, whatever is allocated.
  for (uint16_t outside : {uint16_t{0}, uint16_t{256}, uint16_t{0x1FF}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(ems.MapHandlePage(0, 0, outside), 0x83) << outside;
    EXPECT_EQ(ems.DeallocatePages(outside), 0x83) << outside;
    EXPECT_TRUE(pc.LogicalPage(outside, 0).empty()) << outside;
  }

  // Two freed in the middle: the lower comes back first, then the higher;
  // the others keep their pages.
  EXPECT_EQ(ems.DeallocatePages(200), 0);
  EXPECT_EQ(ems.DeallocatePages(17), 0);
  EXPECT_EQ(ems.MapHandlePage(0, 0, 17), 0x83);
  // Handle 17 had one page and returns with two: the size belongs to the allocation, not to the
  // handle.
  ASSERT_EQ(ems.AllocatePages(2, handle), 0);
  EXPECT_EQ(handle, 17);
  EXPECT_EQ(pc.LogicalPage(17, 1).size(), kPage);
  ASSERT_EQ(ems.AllocatePages(1, handle), 0);
  EXPECT_EQ(handle, 200);
  EXPECT_EQ(pc.LogicalPage(200, 0)[0], 0);
  for (uint16_t kept : {uint16_t{1}, uint16_t{16}, uint16_t{18}, uint16_t{199}, uint16_t{255}}) {
    ASSERT_EQ(ems.MapHandlePage(3, 0, kept), 0) << kept;
    EXPECT_EQ(ems.PhysicalPage(3)[0], uint8_t(kept));
  }
  // 253 handles kept one page each, 17 has two and 200 has one, 256 in all.
  EXPECT_EQ(pc.FreePages(), 300 - 256);
}

}  // namespace
}  // namespace folio::emu
