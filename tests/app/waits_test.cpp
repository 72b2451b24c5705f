// The browser build runs the functions named in frontend/web/asyncify_remove.txt
// without Asyncify's instrumentation, which is sound only while none of them
// ever waits: a wait inside one would resume in the wrong place. Each name
// there is called here, on a reader at its reading screen, with a host that
// counts every wait (a poll of the mouse or the keyboard, a read of port 60h,
// a delay, a file opened: in the browser a file of a published magazine may
// not have come yet).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "tests/app/rig.h"
#include "tests/support/support.h"

namespace folio::test {
namespace {

using Call = std::function<void(ReaderRig&)>;

// Each name of the list, and what calls it.
const std::map<std::string, Call>& Calls() {
  static const std::map<std::string, Call> calls = {
      {"folio::video::Engine::Map*",
       [](ReaderRig& rig) {
         video::Engine& v = rig.reader().Video();
         v.MapScreenAndComposition();
         v.MapScreenAndBackground();
         v.MapRestoreHalves();
         v.MapComposition();
         v.MapBackground();
       }},
      {"folio::video::Engine::ShowRect*",
       [](ReaderRig& rig) {
         // Inside the screen, across its right edge and below it.
         rig.reader().Video().ShowRect(20, 17, 76, 71);
         rig.reader().Video().ShowRect(630, 200, 20, 20);
         rig.reader().Video().ShowRect(300, 470, 20, 20);
       }},
      {"folio::video::Engine::DrawSprite*",
       [](ReaderRig& rig) {
         const uint8_t* arrow = rig.reader().PointerArrow();
         rig.reader().Video().DrawSprite(arrow, 300, 200, app::PointerWidth, app::PointerHeight);
         rig.reader().Video().DrawSprite(arrow, 630, 470, app::PointerWidth, app::PointerHeight);
       }},
      {"folio::video::Engine::CaptureScreen*", [](ReaderRig& rig) { rig.reader().Video().CaptureScreen(); }},
      {"folio::article::PageView::ShowPage*", [](ReaderRig& rig) { rig.reader().Page().ShowPage(2); }},
      {"folio::article::PageView::DrawPage*", [](ReaderRig& rig) { rig.reader().Page().DrawPage(); }},
      {"folio::emu::detail::ExpandedMemoryImpl::MapHandlePage*",
       [](ReaderRig& rig) {
         const uint16_t handle = rig.reader().Video().CompositionHandle();
         rig.services().ems.MapHandlePage(0, 3, handle);
         rig.services().ems.MapHandlePage(1, 9999, handle);  // refused: no such page
       }},
      {"folio::emu::detail::ExpandedMemoryImpl::PhysicalPage*",
       [](ReaderRig& rig) { rig.services().ems.PhysicalPage(3); }},
      {"folio::emu::detail::DisplayImpl::SetWindowPosition*",
       [](ReaderRig& rig) {
         rig.services().display.SetWindowPosition(0, 4);
         rig.services().display.SetWindowPosition(0, 20);  // past the end of display memory
       }},
      {"folio::emu::detail::DisplayImpl::Window*", [](ReaderRig& rig) { rig.services().display.Window(); }},
  };
  return calls;
}

TEST(Waits, NoFunctionTheBrowserBuildLeavesUninstrumentedEverWaits) {
  std::ifstream list(std::string(FOLIO_SOURCE_DIR) + "/frontend/web/asyncify_remove.txt");
  ASSERT_TRUE(list) << "frontend/web/asyncify_remove.txt cannot be read";
  ReaderRig rig(ArticleText({"a line of text", "another line"}));
  rig.StartUp();
  rig.Frame(300, 200);
  int delays = 0;
  rig.host().onDelay = [&](emu::EmulatedPc&, uint32_t) { ++delays; };
  size_t names = 0;
  for (std::string name; std::getline(list, name);) {
    ++names;
    const auto call = Calls().find(name);
    if (call == Calls().end()) {
      ADD_FAILURE() << name << " is left uninstrumented, but this test does not call it";
      continue;
    }
    const int polls = rig.host().polls, reads = rig.host().port60Reads, opens = rig.host().fileOpens;
    delays = 0;
    call->second(rig);
    EXPECT_EQ(rig.host().polls - polls, 0) << name << " polls";
    EXPECT_EQ(rig.host().port60Reads - reads, 0) << name << " reads port 60h";
    EXPECT_EQ(delays, 0) << name << " waits for a delay";
    EXPECT_EQ(rig.host().fileOpens - opens, 0) << name << " opens a file";
  }
  EXPECT_EQ(names, Calls().size()) << "the list and this test name different functions";
  // The reader goes on as before.
  rig.Frame(420, 330);
}

}  // namespace
}  // namespace folio::test
