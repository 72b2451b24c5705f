// The conveniences' requests: the wheel's, and the queue the reader takes
// them from.
#include "frontend/interactive/requests.h"

#include <gtest/gtest.h>

namespace folio::frontend {
namespace {

// Only the sign of the wheel's movement matters: -3 gives one kStepDown, not three, and 0 gives no
// request at all.
TEST(RequestForWheel, UpScrollsUpDownScrollsDown) {
  EXPECT_EQ(RequestForWheel(1), Request::kStepUp);
  EXPECT_EQ(RequestForWheel(-3), Request::kStepDown);
  EXPECT_EQ(RequestForWheel(0), std::nullopt);
}

TEST(RequestQueue, KeepsOrderAndDropsWhatOverflows) {
  RequestQueue queue;
  EXPECT_EQ(queue.NextRequest(), Request::kNone);
  // Five requests too many are pushed. The read-back must start with the kStepDown of i = 0, so
  // the newest are dropped; had the oldest five gone, it would start with the kBack of i = 5.
  for (size_t i = 0; i < RequestQueue::kCapacity + 5; ++i)
    queue.Push(i % 2 == 0 ? Request::kStepDown : Request::kBack);
  for (size_t i = 0; i < RequestQueue::kCapacity; ++i)
    EXPECT_EQ(queue.NextRequest(), i % 2 == 0 ? Request::kStepDown : Request::kBack) << i;
  EXPECT_EQ(queue.NextRequest(), Request::kNone);
  queue.Push(Request::kEnd);
  queue.Clear();
  EXPECT_EQ(queue.NextRequest(), Request::kNone);
}

}  // namespace
}  // namespace folio::frontend
