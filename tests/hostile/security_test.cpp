// Whatever a magazine, a file name or a script line holds, a run writes only
// the magazine directory's "aa.aa" and files inside its capture directory,
// and runs no other program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Bytes that the system reads differently from a C++ string: a NUL cuts
// the name the system sees, so "..\0/victim" would be ".." to it. Such lines
// are refused before the run, and nothing appears beside the capture
// directory. The message quotes no raw control byte.
TEST(CaptureNamesTest, ControlBytesInAScriptLineAreRefusedBeforeTheRun) {
  const std::string nul(1, '\0');
  const std::vector<std::string> lines = {
      "dump .." + nul + "/victim",
      "shot .." + nul + "/.." + nul + "/.." + nul + "/victim",
      "dump sub/.." + nul + "/../victim",
      "dump victim" + nul + ".dump",
      "shot a\x01/victim.png",
      "dump \x1b]0;title\x07victim",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(::testing::PrintToString(line));
    TempDir root;
    const fs::path magazine = root / "magazine", captures = root / "captures";
    fs::create_directories(magazine);
    fs::create_directories(captures);
    WriteReadableMagazine(magazine);
    WriteFile(root / "run.script", std::string(kStartScript) + line + "\n");
    const BoundedRun run = RunFolioBounded({"--headless", "--dir", magazine.string(), "--script",
                                            (root / "run.script").string(), "--capture-dir", captures.string()},
                                           kRunSeconds);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(run.err.starts_with("folio: line 6 of the script")) << run.err;
    for (const char c : run.err) EXPECT_FALSE(uint8_t(c) < 0x20 && c != '\n') << "a raw control byte in " << run.err;
    std::vector<std::string> expected = {"captures", "magazine", "run.script"};
    for (const std::string& name : Contents(magazine)) expected.push_back("magazine/" + name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Contents(root.path()), expected);
  }
}

// A FIFO where a capture goes would hang an open for writing: the capture is
// refused at once, and the run stops with a sentence.
TEST(CaptureNamesTest, AFifoAtACaptureNameStopsTheRunWithoutHanging) {
  for (const char* name : {"fifo.dump", "fifo/inner.dump"}) {
    Dirs setup;
    ASSERT_EQ(::mkfifo((setup.captures / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((setup.captures / "fifo.dump").c_str(), 0644), 0);
    const BoundedRun run = setup.Run(std::string(kStartScript) + "dump " + name + "\n");
    ASSERT_FALSE(run.TimedOut()) << name;
    EXPECT_EQ(run.exitCode, 2) << name << ": " << run.err;
    EXPECT_NE(run.err.find("line 6 of the script could not write"), std::string::npos) << run.err;
    setup.ExpectOutsideUntouched();
  }
}

// Names of unbounded depth or length are refused at parse time, before a
// single directory is made.
TEST(CaptureNamesTest, DeepAndLongNamesAreRefusedBeforeTheRun) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "a/";
  std::string fitting;  // short enough for a line, too deep for a name
  for (int i = 0; i < 40; ++i) fitting += "a/";
  for (const std::string& name : {deep + "x.png", fitting + "x.png", std::string(5000, 'n')}) {
    Dirs setup;
    const BoundedRun run = setup.Run(std::string(kStartScript) + "shot " + name + "\n");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(run.err.starts_with("folio: line 6 of the script")) << run.err;
    EXPECT_LT(run.err.size(), 400u) << run.err;
    EXPECT_TRUE(Contents(setup.captures.path()).empty());
  }
}

// A run killed while it writes a capture leaves at the capture's name either
// the earlier file or a complete new one, never a part of one. The kill is
// aimed at the moment the name or the capture directory changes.
TEST(CaptureNamesTest, AKilledRunLeavesNoHalfWrittenCapture) {
  Dirs setup;
  const std::string earlier(kDumpBytes, 'e');
  std::string script(kStartScript);
  for (int i = 0; i < 400; ++i) script += "dump screen.dump\n";
  WriteFile(setup.outside / "run.script", script);
  for (int attempt = 0; attempt < 20; ++attempt) {
    // What a killed run left besides the capture (its private file) goes.
    for (const fs::directory_entry& entry : fs::directory_iterator(setup.captures.path())) fs::remove(entry.path());
    WriteFile(setup.captures / "screen.dump", earlier);
    struct stat before {};
    ASSERT_EQ(::stat((setup.captures / "screen.dump").c_str(), &before), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::alarm(kRunSeconds);
      const std::string binary = FOLIO_BINARY, dir = setup.magazine.path().string(),
                        scriptPath = (setup.outside / "run.script").string(), captures = setup.captures.path().string();
      ::execl(binary.c_str(), binary.c_str(), "--headless", "--dir", dir.c_str(), "--script", scriptPath.c_str(),
              "--capture-dir", captures.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Busy until the first capture begins: a new entry in the directory, or
    // the name itself changing.
    for (;;) {
      struct stat now {};
      const bool changed = ::stat((setup.captures / "screen.dump").c_str(), &now) != 0 || now.st_ino != before.st_ino ||
                           now.st_size != before.st_size ||
                           std::distance(fs::directory_iterator(setup.captures.path()), fs::directory_iterator()) != 1;
      int status = 0;
      if (changed || ::waitpid(pid, &status, WNOHANG) == pid) break;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string left = ReadText(setup.captures / "screen.dump");
    ASSERT_EQ(left.size(), kDumpBytes) << "attempt " << attempt;
    setup.ExpectOutsideUntouched();
  }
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

// A full disk when the result file is written: the earlier "aa.aa" is kept,
// and the run says so and fails. Needs a small tmpfs; skipped where none can
// be mounted.
TEST(ResultFileTest, AFullDiskKeepsTheEarlierResultFile) {
  TempDir root;
  const fs::path magazine = root / "magazine";
  fs::create_directory(magazine);
  if (::mount("tmpfs", magazine.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{magazine};
  WriteFile(magazine / "aa.aa", std::string("\xB2"));
  WriteFile(magazine / "vorn.fnt", std::string("a damaged font"));  // so that it is a magazine
  {
    std::ofstream filler(magazine / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  WriteFile(root / "run.script", std::string(kStartScript));
  const BoundedRun run = RunFolioBounded({"--headless", "--dir", magazine.string(), "--script",
                                          (root / "run.script").string(), "--capture-dir", root.path().string()},
                                         kRunSeconds);
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("folio: the file \"aa.aa\" could not be written (a write failed: No space left on device)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(ReadText(magazine / "aa.aa"), "\xB2");
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(magazine)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"aa.aa", "filler", "vorn.fnt"}));
}

// The program's own sources start no other program and load no code but
// the program's own window module, in the one file that finds it beside the
// program or in its installed library folder. A handle on a library that is
// loaded already (RTLD_NOLOAD, Xlib's for its error handlers) loads none.
TEST(ProgramSourcesTest, NothingRunsAnotherProgram) {
  const std::regex call(R"(\b(system|popen|execl|execle|execlp|execv|execve|execvp|execvpe|fexecve|fork|vfork|)"
                        R"(posix_spawn|posix_spawnp|dlopen|SDL_OpenURL)\s*\()");
  const std::regex runs(R"(\b(system|popen|execl|execle|execlp|execv|execve|execvp|execvpe|fexecve|fork|vfork|)"
                        R"(posix_spawn|posix_spawnp|SDL_OpenURL)\s*\()");
  const std::regex loaded(R"(\bdlopen\s*\([^;]*\bRTLD_NOLOAD\b[^;]*\))");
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
      const bool moduleLoader = entry.path() == root / "frontend" / "window_module.cpp";
      const std::string loads = std::regex_replace(source, loaded, "");
      EXPECT_FALSE(std::regex_search(loads, found, moduleLoader ? runs : call))
          << entry.path() << " calls " << found.str();
    }
  }
  EXPECT_GT(files, 0u) << "no sources under " << root;
}

}  // namespace
}  // namespace folio::test::hostile
