/*
 * Checks how the emulated PC opens, reads, creates and closes files in a real temporary folder. A
 * test puts files on the disk directly, asks for them through the runtime under some spelling, and
 * compares the bytes, the returned counts or the folder afterwards. Name lookup comes first (case,
 * links, pipes, a changing folder), then replacement of files, then the size of one request and
 * the handles. The folder, the host and the machine are shared through one fixture, built anew for
 * each test.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/emu/machine.h"
#include "platform/emu/magazine_source.h"
#include "tests/platform/test_host.h"
#include "tests/support/support.h"

namespace folio::emu {
namespace {

namespace fs = std::filesystem;
using platform::Runtime;
using folio::test::Bytes;
using folio::test::ReadFile;
using folio::test::TempDir;

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : pc_(Config(dir_.path()), host_), runtime_(pc_.Services().runtime) {}
  // Static because the constructor's initializer list calls it before pc_ exists. Events are
  // recorded since the handle tests compare the log of opens and closes.
  static MachineConfig Config(const fs::path& directory) {
    MachineConfig config;
    config.directory = directory;
    config.recordEvents = true;
    return config;
  }
  // Writes straight to the disk under exactly this spelling, so the runtime learns of the file
  // only from the folder itself.
  void Put(std::string_view name, std::string_view text) { folio::test::WriteFile(dir_ / name, text); }
  // Makes a single request of at most 100 bytes from the file's current position and leaves the
  // handle open. A count of 0 gives an empty string, so a refused read looks the same as the end
  // of the file.
  std::string ReadAll(Runtime::File file) {
    std::string text(100, '\0');
    text.resize(runtime_.Read(file, text.data(), 100));
    return text;
  }
  // Reads by the exact name and not through the runtime, so it shows what is really on the disk.
  std::string Contents(std::string_view name) {
    const Bytes bytes = ReadFile(dir_ / name);
    return std::string(bytes.begin(), bytes.end());
  }

  // The order of these members matters: pc_ is built from dir_ and host_, and runtime_ refers into
  // pc_. Destruction runs the other way, so the machine is gone before its folder is.
  TempDir dir_;
  test::TestHost host_;
  EmulatedPc pc_;
  Runtime& runtime_;
};

TEST_F(FilesTest, NamesAreFoundIgnoringCaseExactNameFirst) {
  Put("CLANEK.176", "article");
  Put("Menu.TGA", "picture");
  Put("uvodnik.txt", "lower");
  Put("UVODNIK.TXT", "upper");
  Put("k1.TGA", "mixed");
  Put("K1.tga", "other");
  const struct {
    const char* asked;
    const char* contents;
  } cases[] = {{"clanek.176", "article"}, {"CLANEK.176", "article"}, {"menu.tga", "picture"},
               {"uvodnik.txt", "lower"},  {"UVODNIK.TXT", "upper"},  {"Uvodnik.Txt", "upper"},
               {"k1.tga", "other"}};  // no exact name: the lowest in byte order ("K1.tga")
  for (const auto& c : cases) {
    const Runtime::File file = runtime_.Open(c.asked);
    ASSERT_NE(file, Runtime::kNoFile) << c.asked;
    EXPECT_EQ(ReadAll(file), c.contents) << c.asked;
    runtime_.Close(file);
  }
  EXPECT_EQ(runtime_.Open("clanek.177"), Runtime::kNoFile);
  // A name that is only the beginning of an existing one, here of "CLANEK.176", must not match.
  EXPECT_EQ(runtime_.Open("clanek.17"), Runtime::kNoFile);
}

// The reader opens a name in one step where it can (the exact name, from
// the kernel's caches); that must open the very file the lookup and open
// in two steps would, in every case.
TEST_F(FilesTest, TheReadersOpenFindsWhatTheLookupFinds) {
  TempDir outside;
  folio::test::WriteFile(outside / "target", "outside");
  folio::test::WriteFile(outside / "over", "bound over it");
  // A regular file holds its own name.
  for (const char* name : {"clanek.176", "CLANEK.177", "MENU.tga", "Menu.TGA", "menu.TGA", "k1.tga", "K1.TGA",
                           "VORN.FNT", "FOLDER", "PIPE", "bound"})
    Put(name, name);
  // This link differs only in case from the regular file "VORN.FNT", while "LINK2" has no regular
  // file beside it. The pair tells a refused exact name from a refused match ignoring case.
  fs::create_symlink(outside / "target", dir_ / "vorn.fnt");
  fs::create_symlink(outside / "target", dir_ / "LINK2");
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  struct Case {
    const char* asked;
    const char* contents;  // of the file opened; null: none opens
  };
  std::vector<Case> cases = {
      {"clanek.176", "clanek.176"}, {"CLANEK.176", "clanek.176"}, {"clanek.177", "CLANEK.177"},
      {"menu.tga", "MENU.tga"},     {"Menu.TGA", "Menu.TGA"},     {"MENU.TGA", "MENU.tga"},  // the lowest in byte order
      {"k1.tga", "k1.tga"},         {"K1.tga", "K1.TGA"},
      {"vorn.fnt", nullptr},        // the exact name is a link, however a regular file matches it ignoring case
      {"Vorn.Fnt", "VORN.FNT"},     {"link2", nullptr},
      {"folder", nullptr},          {"Folder", "FOLDER"},
      {"pipe", nullptr},            {"Pipe", "PIPE"},
      {"clanek.200", nullptr},      {"clanek.1760", nullptr},
  };
  // A device node, where one can be made here.
  if (::mknod((dir_ / "node").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) cases.push_back({"node", nullptr});
  // A file bound over one of the folder's lies on another mount: it opens
  // the long way, and what is bound over the name is what opens.
  struct Unbind {
    fs::path at;
    // Unmounts when the test body ends, also when an assertion leaves it early. That is before the
    // fixture removes its folder, which a mount still in place would hinder. MNT_DETACH takes the
    // mount out of the tree even if something still uses it.
    ~Unbind() {
      if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
    }
  } unbind;
  // Binding needs privileges the test may not have. Where it fails, the two cases are left out and
  // the rest still run.
  if (::mount((outside / "over").c_str(), (dir_ / "bound").c_str(), nullptr, MS_BIND, nullptr) == 0) {
    unbind.at = dir_ / "bound";
    cases.push_back({"bound", "bound over it"});
    cases.push_back({"BOUND", "bound over it"});
  }

  const std::shared_ptr<MagazineSource> source = DirectorySource(dir_.path());
  // Takes over the opened file: reads up to 100 bytes from offset 0, then closes it. A failed read
  // returns -1, which becomes an empty string and so differs from "none opened" as well as from
  // the expected text.
  const auto contents = [](const std::optional<OpenedFile>& opened) -> std::optional<std::string> {
    if (!opened) return std::nullopt;
    std::string text(100, '\0');
    const ssize_t n = ::pread(opened->fd, text.data(), text.size(), 0);
    CloseOpened(*opened, DefaultHostIo());
    text.resize(size_t(std::max<ssize_t>(n, 0)));
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::optional<std::string> expected =
        c.contents != nullptr ? std::optional<std::string>(c.contents) : std::nullopt;
    std::optional<OpenedFile> inTwoSteps;
    // The three ways are compared with the same expectation: lookup then open, both in one call,
    // and the runtime's own open. Each opens the file afresh, so no position carries over.
    if (const std::optional<SourceEntry> entry = source->Find(c.asked)) inTwoSteps = source->Open(*entry);
    EXPECT_EQ(contents(inTwoSteps), expected);
    EXPECT_EQ(contents(source->FindAndOpen(c.asked)), expected);
    const Runtime::File file = runtime_.Open(c.asked);
    EXPECT_EQ(file == Runtime::kNoFile ? std::nullopt : std::optional<std::string>(ReadAll(file)), expected);
    // This also runs when nothing was opened; closing kNoFile does nothing.
    runtime_.Close(file);
  }
}

TEST_F(FilesTest, BadNamesFail) {
  Put("real", "x");
  fs::create_directory(dir_ / "sub");
  Put("sub/inner", "y");
  // The length 6 keeps the zero byte inside the name. Without it the string would end at "real",
  // which exists and would open.
  for (const std::string& name : {std::string(), std::string("."), std::string(".."),
                                 std::string("sub/inner"), std::string("sub\\inner"),
                                 std::string("../real"), std::string("real\0x", 6),
                                 std::string("/etc/passwd")}) {
    EXPECT_EQ(runtime_.Open(name), Runtime::kNoFile) << name;
    EXPECT_EQ(runtime_.Create(name), Runtime::kNoFile) << name;
  }
  // Create was also asked for this path. Had it been let through, the contents would have been
  // replaced.
  EXPECT_EQ(Contents("sub/inner"), "y");
}

TEST_F(FilesTest, OpenIsForReadingOnlyAndWorksOnReadOnlyFiles) {
  Put("vorn.fnt", "font");
  // With the write permission gone, an open that asked for writing as well would fail for an
  // ordinary user.
  fs::permissions(dir_ / "vorn.fnt", fs::perms::owner_read | fs::perms::group_read);
  const Runtime::File file = runtime_.Open("VORN.FNT");
  ASSERT_NE(file, Runtime::kNoFile);
  // A write to a file opened for reading moves nothing, and the read after it still starts at the
  // first byte.
  EXPECT_EQ(runtime_.WriteFile(file, "XXXX", 4), 0u);
  EXPECT_EQ(ReadAll(file), "font");
  runtime_.Close(file);
  EXPECT_EQ(Contents("vorn.fnt"), "font");
}

TEST_F(FilesTest, CreateReplacesACaseInsensitiveMatch) {
  Put("AA.AA", "old contents");
  // The new contents go under the spelling already on the disk, so no second file "aa.aa" appears
  // beside "AA.AA". The twelve old bytes are replaced as a whole, leaving just the one written.
  const Runtime::File file = runtime_.Create("aa.aa");
  ASSERT_NE(file, Runtime::kNoFile);
  EXPECT_EQ(runtime_.WriteFile(file, "\xB2", 1), 1u);
  runtime_.Close(file);
  // Looked at only after Close, when the replacement is finished.
  EXPECT_EQ(Contents("AA.AA"), "\xB2");
  EXPECT_FALSE(fs::exists(dir_ / "aa.aa"));

  const Runtime::File fresh = runtime_.Create("new.bin");
  ASSERT_NE(fresh, Runtime::kNoFile);
  // Closed without a write, a created file still comes into being, with no bytes in it.
  runtime_.Close(fresh);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "new.bin"));
  EXPECT_EQ(fs::file_size(dir_ / "new.bin"), 0u);
  EXPECT_EQ((fs::status(dir_ / "new.bin").permissions() & fs::perms::owner_write), fs::perms::owner_write);
}

// The result file fails at each step of its writing: the reader is told
// nothing new, the earlier file is kept (or, once renamed, the new one
// stands), and the run has one sentence that names the step.
TEST_F(FilesTest, AFailedStepOfACreatedFileIsOneSentenceAndKeepsTheEarlierFile) {
  const struct {
    ReplaceStep step;
    const char* said;
  } cases[] = {
      {ReplaceStep::kWrite, "folio: the file \"aa.aa\" could not be written (a write failed: No space left on device); "
                            "what it held before is kept."},
      {ReplaceStep::kSync, "folio: the file \"aa.aa\" could not be written (the sync to the disk failed: No space "
                           "left on device); what it held before is kept."},
      {ReplaceStep::kRename, "folio: the file \"aa.aa\" could not be written (the rename over its name failed: No "
                             "space left on device); what it held before is kept."},
      {ReplaceStep::kSyncFolder, "folio: the file \"aa.aa\" is written, but the sync of its folder failed: No space "
                                 "left on device, so it may not survive a power cut."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Put("aa.aa", "old");
    // A new machine for each case starts with no faults, so exactly one sentence can be expected.
    // The earlier file is put back first, since the last case replaces it.
    EmulatedPc pc(Config(dir_.path()), host_);
    Runtime& runtime = pc.Services().runtime;
    const ScopedReplaceFault fault(c.step, ENOSPC);
    const Runtime::File file = runtime.Create("aa.aa");
    ASSERT_NE(file, Runtime::kNoFile);
    // Only a failing write shows in the returned count. The other steps still report 1 byte
    // written, and their failure is found in FileFaults after Close.
    EXPECT_EQ(runtime.WriteFile(file, "\xB2", 1), c.step == ReplaceStep::kWrite ? 0u : 1u);
    runtime.Close(file);
    EXPECT_EQ(pc.FileFaults(), std::vector<std::string>{c.said});
    // A failed folder sync comes after the rename, so there the new byte is in place; in the other
    // cases "old" remains.
    EXPECT_EQ(Contents("aa.aa"), c.step == ReplaceStep::kSyncFolder ? "\xB2" : "old");
    // The folder must hold the one name and nothing else: no partly written file is left behind by
    // a failed step.
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path()))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"aa.aa"});
  }
}

TEST_F(FilesTest, NonRegularFilesAreRefusedWithoutBlocking) {
  TempDir outside;
  folio::test::WriteFile(outside / "target", "keep");
  fs::create_directory(dir_ / "folder");
  fs::create_directory(dir_ / "FOLDER2");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. A wrong open
  // would therefore hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "PIPE2").c_str(), 0644), 0);
  fs::create_symlink(outside / "target", dir_ / "link");
  fs::create_symlink(outside / "target", dir_ / "LINK2");
  fs::create_symlink(outside / "missing", dir_ / "dangling");
  // The names with a 2 are asked for in lower case but stored in upper case, so they are refused
  // by way of the match ignoring case; the others match exactly.
  for (const char* name : {"folder", "folder2", "pipe", "pipe2", "link", "link2", "dangling"}) {
    EXPECT_EQ(runtime_.Open(name), Runtime::kNoFile) << name;
    EXPECT_EQ(runtime_.Create(name), Runtime::kNoFile) << name;
  }
  // Create must not write through a link: the target keeps its bytes, and the dangling link's
  // target does not appear.
  EXPECT_EQ(ReadFile(outside / "target"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::exists(outside / "missing"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
}

// Lookups that miss the exact name use an index of the folder; it must follow
// the folder's changes, also when the folder had long been still.
TEST_F(FilesTest, TheFoldersIndexFollowsItsChanges) {
  Put("Menu.TGA", "first");
  // Sets the folder's modification time back, so that the next change is a clear step in time from
  // what was seen before.
  auto settle = [&] {
    // As if the folder had last changed an hour ago.
    const timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir_.path().c_str(), past, 0), 0);
  };
  auto contents = [&](const char* name) {
    const Runtime::File file = runtime_.Open(name);
    if (file == Runtime::kNoFile) return std::string("(none)");
    const std::string text = ReadAll(file);
    runtime_.Close(file);
    return text;
  };
  settle();
  EXPECT_EQ(contents("menu.tga"), "first");
  // A miss is asked for before the file exists, so a remembered "not there" would show in the next
  // lookup.
  EXPECT_EQ(contents("clanek.180"), "(none)");
  Put("CLANEK.180", "added");
  EXPECT_EQ(contents("clanek.180"), "added");
  settle();
  EXPECT_EQ(contents("clanek.180"), "added");
  // The name changes only in case, so an index kept from before would still lead to the removed
  // "Menu.TGA".
  fs::remove(dir_ / "Menu.TGA");
  Put("MENU.tga", "renamed");
  EXPECT_EQ(contents("menu.tga"), "renamed");
  settle();
  // Both spellings now exist and neither is the one asked for. "MENU.TGA" wins because 'T' (0x54)
  // sorts before 't' (0x74), though "MENU.tga" was found a moment ago.
  Put("MENU.TGA", "lower in byte order");
  EXPECT_EQ(contents("menu.tga"), "lower in byte order");
  fs::remove(dir_ / "MENU.TGA");
  fs::remove(dir_ / "MENU.tga");
  EXPECT_EQ(contents("menu.tga"), "(none)");
}

TEST_F(FilesTest, ReadMovesAtMost65535BytesARequest) {
  Bytes data(70000);
  // The bytes vary with their position, so a part that is lost, repeated or shifted shows in the
  // final comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  folio::test::WriteFile(dir_ / "menu.tga", data);
  const Runtime::File file = runtime_.Open("menu.tga");
  ASSERT_NE(file, Runtime::kNoFile);
  // The fill value marks what a read has not touched: the byte just after the first 65535 must
  // still be 0xEE.
  Bytes got(80000, 0xEE);
  EXPECT_EQ(runtime_.Read(file, got.data(), 80000), 65535u);
  EXPECT_EQ(got[65535], 0xEE);
  // The second request goes on where the first stopped: 70000 - 65535 = 4465 bytes remain, and the
  // next one finds the end.
  EXPECT_EQ(runtime_.Read(file, got.data() + 65535, 80000), 4465u);
  EXPECT_EQ(runtime_.Read(file, got.data(), 10), 0u);
  got.resize(70000);
  EXPECT_EQ(got, data);
  runtime_.Close(file);
}

// A read of a file that the page cache holds only in part ends short
// where the cached part does: the rest is read on, to the file's end.
TEST_F(FilesTest, AReadMovesTheWholeRequestWhenTheCacheHoldsPartOfIt) {
  Bytes data(60000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
  folio::test::WriteFile(dir_ / "menu.tga", data);
  {
    // The sync comes before the advice because pages not yet written to the disk are not dropped
    // from the cache. Offset 4096 with length 0 means from there to the file's end.
    const int fd = ::open((dir_ / "menu.tga").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    // Clean pages past the first leave the cache (where the system does).
    ::posix_fadvise(fd, 4096, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  const Runtime::File file = runtime_.Open("menu.tga");
  ASSERT_NE(file, Runtime::kNoFile);
  Bytes got(65535, 0xEE);
  // One request must bring all 60000 bytes; stopping at the cached part could give as few as 4096.
  EXPECT_EQ(runtime_.Read(file, got.data(), 65535), 60000u);
  EXPECT_EQ(runtime_.Read(file, got.data(), 10), 0u);
  got.resize(60000);
  EXPECT_EQ(got, data);
  runtime_.Close(file);
}

TEST_F(FilesTest, WriteMovesAtMost65535BytesARequest) {
  const Bytes data(70000, 0x5C);
  const Runtime::File file = runtime_.Create("out");
  ASSERT_NE(file, Runtime::kNoFile);
  // The count tells the caller how much was taken. The other 4465 bytes are not written later, as
  // the file's final size shows.
  EXPECT_EQ(runtime_.WriteFile(file, data.data(), 70000), 65535u);
  EXPECT_EQ(ReadAll(file), "");  // written files are not read back
  runtime_.Close(file);
  EXPECT_EQ(fs::file_size(dir_ / "out"), 65535u);
}

TEST_F(FilesTest, NoFileAndUnknownHandlesDoNothing) {
  uint8_t buffer[4] = {1, 2, 3, 4};
  // No file has been opened in this test, so even 5, the first number a real open hands out, is
  // unknown here.
  for (Runtime::File file : {Runtime::kNoFile, 0, 1, 2, 5, 99}) {
    EXPECT_EQ(runtime_.Read(file, buffer, 4), 0u) << file;
    EXPECT_EQ(runtime_.WriteFile(file, buffer, 4), 0u) << file;
    runtime_.Close(file);
  }
  EXPECT_EQ(buffer[0], 1);
  // Calls on unknown handles leave no trace in the event log, not even the closes.
  EXPECT_TRUE(pc_.Events().empty());
}

TEST_F(FilesTest, HandlesAreTheEmulatorsOwnAndReused) {
  Put("a", "A");
  Put("b", "B");
  const Runtime::File a = runtime_.Open("a");
  const Runtime::File b = runtime_.Open("B");
  // Numbers start at 5 and the lowest free one is taken again: once a is closed, the next open
  // gets 5 while b keeps 6.
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  runtime_.Close(a);
  runtime_.Close(a);  // a second close does nothing
  const Runtime::File again = runtime_.Open("a");
  EXPECT_EQ(again, 5);
  EXPECT_EQ(ReadAll(b), "B");
  runtime_.Close(b);
  runtime_.Close(again);
  EXPECT_EQ(runtime_.Open("c"), Runtime::kNoFile);
  // Events carry the name as it was asked for, so the file "b" appears as "B", also when it is
  // closed. The second close of a adds no entry, and a failed open has an event of its own.
  EXPECT_EQ(pc_.Events(), (std::vector<std::string>{"file.open a", "file.open B", "file.close a",
                                                    "file.open a", "file.close B", "file.close a",
                                                    "file.open-failed c"}));
}

}  // namespace
}  // namespace folio::emu
