// The opener of dropped magazines, with an open of its own that ends only
// when the test lets it: what it gives and when, the last drop winning, a
// failed open, and an opener gone while its open still runs.
#include "frontend/window/drop_open.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace folio::frontend::window {
namespace {

// Opens a folder of the test's as its magazine once let go; "bad" holds
// none, and "throws" throws as an open out of memory does.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::vector<std::string> started;
  size_t ended = 0;

  void Let() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  std::vector<std::string> Started() {
    std::lock_guard<std::mutex> lock(mutex);
    return started;
  }
  size_t Ended() {
    std::lock_guard<std::mutex> lock(mutex);
    return ended;
  }
};

DropOpener::Open GatedOpen(const std::shared_ptr<Gate>& gate, const std::filesystem::path& dir) {
  return [gate, dir](const std::string& path) -> emu::OpenedMagazine {
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->started.push_back(path);
    gate->changed.wait(lock, [&] { return gate->open; });
    ++gate->ended;
    if (path == "throws") throw std::runtime_error("out of memory");
    if (path == "bad") return {nullptr, "\"bad\" holds no magazine."};
    return {emu::DirectorySource(dir / path), {}};
  };
}

TEST(DropOpener, GivesTheLastDropOnceItsOpenHasEnded) {
  test::TempDir dir;
  auto gate = std::make_shared<Gate>();
  DropOpener opener(GatedOpen(gate, dir.path()));
  EXPECT_FALSE(opener.Busy());
  EXPECT_FALSE(opener.Take());

  opener.Start("first");
  ASSERT_TRUE(test::Eventually([&] { return gate->Started().size() == 1; }));
  EXPECT_TRUE(opener.Busy());
  EXPECT_FALSE(opener.Take()) << "nothing before the open has ended";
  // Two more while it runs: the first's result is dropped, the second
  // never opened.
  opener.Start("second");
  opener.Start("third");
  EXPECT_TRUE(opener.Busy());
  gate->Let();
  ASSERT_TRUE(test::Eventually([&] { return !opener.Busy(); }));
  std::optional<DropOpener::Opened> opened = opener.Take();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->path, "third");
  ASSERT_TRUE(opened->magazine.source);
  EXPECT_EQ(opened->magazine.source->Path(), (dir / "third").string());
  EXPECT_EQ(gate->Started(), (std::vector<std::string>{"first", "third"}));
  EXPECT_FALSE(opener.Take()) << "given once";

  // Idle again: the next drop starts at once.
  opener.Start("fourth");
  ASSERT_TRUE(test::Eventually([&] { return !opener.Busy(); }));
  opened = opener.Take();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->path, "fourth");
}

TEST(DropOpener, AFailedOrThrowingOpenGivesItsFault) {
  test::TempDir dir;
  auto gate = std::make_shared<Gate>();
  gate->Let();
  DropOpener opener(GatedOpen(gate, dir.path()));
  const struct {
    const char* path;
    const char* fault;
  } cases[] = {
      {"bad", "\"bad\" holds no magazine."},
      {"throws", "\"throws\" cannot be opened: out of memory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    opener.Start(c.path);
    ASSERT_TRUE(test::Eventually([&] { return !opener.Busy(); }));
    std::optional<DropOpener::Opened> opened = opener.Take();
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->magazine.source);
    EXPECT_EQ(opened->magazine.fault, c.fault);
  }
}

// The window closed while a drop opens: the open ends later on its own,
// with nothing of the opener's left to touch.
TEST(DropOpener, AnOpenOutlivesItsOpener) {
  test::TempDir dir;
  auto gate = std::make_shared<Gate>();
  {
    DropOpener opener(GatedOpen(gate, dir.path()));
    opener.Start("first");
    opener.Start("second");
    ASSERT_TRUE(test::Eventually([&] { return gate->Started().size() == 1; }));
  }
  gate->Let();
  EXPECT_TRUE(test::Eventually([&] { return gate->Ended() == 2; }));
  EXPECT_EQ(gate->Started(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace folio::frontend::window
