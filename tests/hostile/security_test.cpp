// Whatever a magazine, a file name or a script line holds, a run writes only
// the magazine directory's "aa.aa" and files inside its capture directory,
// and runs no other program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hostile/bounded_run.h"
#include "tests/hostile/reading.h"
#include "tests/support/support.h"

namespace folio::test::hostile {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kRunSeconds = 120;
const std::string kPrecious = "a file outside the magazine\n";

// Every file and directory under dir, as paths relative to it.
std::vector<std::string> Contents(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
    names.push_back(entry.path().lexically_relative(dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Dirs {
  TempDir magazine, captures, outside;
  Dirs() {
    WriteReadableMagazine(magazine.path());
    WriteFile(outside / "precious", kPrecious);
  }
  BoundedRun Run(const std::string& script) const {
    WriteFile(outside / "run.script", script);
    return RunFolioBounded({"--headless", "--dir", magazine.path().string(), "--script",
                            (outside / "run.script").string(), "--capture-dir", captures.path().string()},
                           kRunSeconds);
  }
  // The outside directory holds only what the test put there, unchanged.
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(Contents(outside.path()), (std::vector<std::string>{"precious", "run.script"}));
    const std::string precious = ReadText(outside / "precious");
    EXPECT_TRUE(precious == kPrecious) << "the file outside now has " << precious.size() << " bytes";
  }
};

TEST(CaptureNamesTest, NamesThatLeaveTheCaptureDirectoryAreRefusedBeforeTheRun) {
  Dirs setup;
  const std::string outsideName = (setup.outside / "escaped").string();
  const std::vector<std::string> names = {
      "../escaped", "sub/../../escaped", "./../escaped", "..", outsideName, "//escaped", "sub/..",
  };
  for (const char* verb : {"dump", "shot"}) {
    for (const std::string& name : names) {
      const BoundedRun run = setup.Run(std::string(verb) + " " + name + "\n");
      EXPECT_EQ(run.exitCode, 2) << verb << " " << name;
      EXPECT_TRUE(run.err.starts_with("folio: line 1 of the script")) << verb << " " << name << ": " << run.err;
      EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
      EXPECT_TRUE(Contents(setup.captures.path()).empty()) << verb << " " << name;
      EXPECT_FALSE(fs::exists(setup.magazine / "aa.aa")) << "the reader ran for " << verb << " " << name;
      setup.ExpectOutsideUntouched();
    }
  }
}

TEST(CaptureNamesTest, NamesInsideTheCaptureDirectoryAreWrittenThere) {
  Dirs setup;
  const BoundedRun run = setup.Run(std::string(kStartScript) +
                                   "dump sub/./inside.dump\n"
                                   "dump ...\n"
                                   "shot a/b/c.png\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  EXPECT_EQ(Contents(setup.captures.path()),
            (std::vector<std::string>{"...", "a", "a/b", "a/b/c.png", "sub", "sub/inside.dump"}));
  setup.ExpectOutsideUntouched();
}

// A capture directory that already holds links pointing outside it, as a
// magazine directory used as the capture directory might: a capture never
// writes through them.
TEST(CaptureNamesTest, LinksInTheCaptureDirectoryAreNotWrittenThrough) {
  Dirs setup;
  fs::create_symlink(setup.outside / "precious", setup.captures / "old.dump");
  fs::create_symlink(setup.outside / "created-by-a-dangling-link", setup.captures / "dangling.png");
  fs::create_directory_symlink(setup.outside.path(), setup.captures / "elsewhere");
  for (const char* line : {"dump old.dump", "shot dangling.png", "dump elsewhere/new.dump",
                                  "shot elsewhere/sub/new.png"}) {
    const BoundedRun run = setup.Run(std::string(kStartScript) + line + "\n");
    ASSERT_FALSE(run.TimedOut()) << line;
    EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
    // Refused (a capture that cannot be written stops the run) or written
    // as a file of the capture directory itself; never outside.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 2) << line << ": " << run.exitCode << " " << run.err;
    setup.ExpectOutsideUntouched();
  }
}

// The result file as a link: nothing is written through it.
TEST(ResultFileTest, AResultFileThatIsALinkIsNotWrittenThrough) {
  struct Link {
    const char* name;
    void (*make)(const fs::path& outside, const fs::path& result);
  };
  const Link links[] = {
      {"a symbolic link to a file", [](const fs::path& o, const fs::path& r) { fs::create_symlink(o / "precious", r); }},
      {"a dangling symbolic link",
       [](const fs::path& o, const fs::path& r) { fs::create_symlink(o / "created-through-the-link", r); }},
      {"a symbolic link to a directory", [](const fs::path& o, const fs::path& r) { fs::create_directory_symlink(o, r); }},
      {"a hard link to a file", [](const fs::path& o, const fs::path& r) { fs::create_hard_link(o / "precious", r); }},
  };
  for (const Link& link : links) {
    Dirs setup;
    link.make(setup.outside.path(), setup.magazine / "aa.aa");
    const BoundedRun run = setup.Run(ReadingScript());
    EXPECT_EQ(run.exitCode, 0) << link.name << ": " << run.err;
    EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
    setup.ExpectOutsideUntouched();
  }
}

// The program's own sources start no other program and load no code.
TEST(ProgramSourcesTest, NothingRunsAnotherProgram) {
  const std::regex call(R"(\b(system|popen|execl|execle|execlp|execv|execve|execvp|execvpe|fexecve|fork|vfork|)"
                        R"(posix_spawn|posix_spawnp|dlopen|SDL_OpenURL)\s*\()");
  const fs::path root = FOLIO_SOURCE_DIR;
  uint32_t files = 0;
  for (const char* dir : {"app", "article", "video", "input", "platform", "frontend"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      ++files;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      std::smatch found;
      const std::string source = text.str();
      EXPECT_FALSE(std::regex_search(source, found, call)) << entry.path() << " calls " << found.str();
    }
  }
  EXPECT_GT(files, 0u) << "no sources under " << root;
}

}  // namespace
}  // namespace folio::test::hostile
