// The window front end is a module that `folio` loads only to open a
// window: a copy of the program without it still runs headless, and says
// in one sentence why it cannot open a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace folio::test {
namespace {

namespace fs = std::filesystem;

TEST(WindowModuleTest, AProgramWithoutItsModuleRunsHeadlessAndSaysWhyNoWindowOpens) {
  TempDir magazine, bin, captures;
  WriteFixtureMagazine(magazine.path(), "editorial text\r\n#");
  WriteFile(captures / "run.script", "wait 20000\nmove 620 300\ndown left\nwait 20\nup left\nframes 2\ndump end.dump\n");
  const fs::path program = bin / "folio";
  fs::copy_file(FOLIO_BINARY, program);

  struct Case {
    const char* what;
    std::string module;  // what lies beside the program as its module; nothing when empty
    const char* reason;  // what the sentence gives as the reason
  };
  const Case cases[] = {
      {"no module", "", "its module folio-window.so is not installed"},
      {"a file that is no module", "not a shared object", "folio-window.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(bin / "folio-window.so");
    if (!c.module.empty()) WriteFile(bin / "folio-window.so", c.module);

    fs::remove(captures / "end.dump");
    const RunResult headless = RunProgram(program.string(), {"--headless", "--dir", magazine.path().string(), "--script",
                                                             (captures / "run.script").string(), "--capture-dir",
                                                             captures.path().string()});
    EXPECT_EQ(headless.exitCode, 0) << headless.err;
    EXPECT_EQ(headless.err, "");
    EXPECT_TRUE(fs::exists(captures / "end.dump"));

    const RunResult window = RunProgram(program.string(), {"--dir", magazine.path().string()});
    EXPECT_EQ(window.exitCode, 2);
    EXPECT_EQ(window.err.rfind("folio: the window cannot be opened: ", 0), 0u) << window.err;
    EXPECT_NE(window.err.find(c.reason), std::string::npos) << window.err;
    EXPECT_NE(window.err.find("; --headless runs without one.\n"), std::string::npos) << window.err;
    EXPECT_EQ(std::count(window.err.begin(), window.err.end(), '\n'), 1) << window.err;
  }
}

}  // namespace
}  // namespace folio::test
