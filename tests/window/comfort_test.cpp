// The window's conveniences without a display: the title, the remembered
// settings and the pictures folder.
#include "frontend/window/comfort.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/emu/replace_file.h"
#include "tests/support/support.h"

namespace folio::frontend::window {
namespace {

namespace fs = std::filesystem;
using folio::test::ScopedEnv;

TEST(WindowTitle, NamesTheMagazineAndTheArticle) {
  EXPECT_EQ(WindowTitle("", "", false), "Folio");
  // The three escaped bytes are an em dash in UTF-8. The space after them also ends the last
  // escape, which would otherwise take in any hex digits that followed.
  EXPECT_EQ(WindowTitle("Issue 3", "", false), "Folio \xE2\x80\x94 Issue 3");
  EXPECT_EQ(WindowTitle("Issue 3", "article 180", false), "Folio \xE2\x80\x94 Issue 3, article 180");
  EXPECT_EQ(WindowTitle("Issue 3", "article 199", true), "Folio \xE2\x80\x94 Issue 3, article 199 is missing");
  EXPECT_EQ(ArticleOfFileName("uvodnik.txt"), "the editorial");
  // The name is matched whatever its case, so a folder copied in capitals still gets its title.
  EXPECT_EQ(ArticleOfFileName("UVODNIK.TXT"), "the editorial");
  EXPECT_EQ(ArticleOfFileName("clanek.180"), "article 180");
  EXPECT_EQ(ArticleOfFileName("clanek."), "");
  // What follows the dot must be digits to its end: "1x" is no article rather than article 1. The
  // empty result is the value for which WindowTitle leaves the article out.
  EXPECT_EQ(ArticleOfFileName("clanek.1x"), "");
  EXPECT_EQ(ArticleOfFileName("menu.tga"), "");
}

TEST(Settings, AreReadBackAsWritten) {
  test::TempDir dir;
  // Neither "deep" nor "folio" exists yet, so the write has to make both folders itself.
  const fs::path file = dir / "deep/folio/settings";
  // 0.25 has an exact binary form, so the exact comparison below still holds after the value has
  // gone through text.
  const Settings all{3u, true, 0.25, true};
  std::string fault;
  ASSERT_TRUE(WriteSettings(file, all, fault)) << fault;
  EXPECT_EQ(ReadSettings(file), all);
  // Written over the full settings above: unset fields must come back unset. A write that merged
  // with the old file would leave the scale at 3.
  ASSERT_TRUE(WriteSettings(file, Settings{std::nullopt, false, std::nullopt, false}, fault)) << fault;
  EXPECT_EQ(ReadSettings(file), (Settings{std::nullopt, false, std::nullopt, false}));
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "no private file is left";
  // A missing file is the same as one that sets nothing, not a fault.
  EXPECT_EQ(ReadSettings(dir / "absent"), Settings{});
}

// Each settings file, what is taken from it and which of its lines are
// ignored: a bad or out-of-range value of a known key, a line that is not
// "key = value". Unknown keys are a later version's, skipped without a word.
TEST(Settings, BadAndOutOfRangeLinesAreIgnoredAndNamed) {
  const struct {
    const char* text;
    Settings settings;
    std::vector<uint32_t> ignoredLines;
  } cases[] = {
      {"scale = 2\nfullscreen = no\ndelay-scale = 0\n", {2u, false, 0.0, std::nullopt}, {}},
      {"  scale=4  \r\n# a comment\n\nunknown = 1\n", {4u, std::nullopt, std::nullopt, std::nullopt}, {}},
      {"scale = 0\nscale = -1\nscale = 2x\nfullscreen = maybe\ndelay-scale = -1\ndelay-scale = nan\n", {},
       {1, 2, 3, 4, 5, 6}},
      {"scale = 99999999999\ndelay-scale = inf\nfullscreen\n", {}, {1, 2, 3}},
      {"delay-scale = 1.5", {std::nullopt, std::nullopt, 1.5, std::nullopt}, {}},
      // The largest of each; the scale is the command line's range.
      {"scale = 25\ndelay-scale = 100\n", {25u, std::nullopt, 100.0, std::nullopt}, {}},
      {"scale = 26\n", {}, {1}},
      {"scale = 64\nfullscreen = yes\n", {std::nullopt, true, std::nullopt, std::nullopt}, {1}},
      {"delay-scale = 100.5\n", {}, {1}},
      // A bad line later keeps the good value before it.
      {"scale = 3\n\nscale = 64\n", {3u, std::nullopt, std::nullopt, std::nullopt}, {3}},
      {"=\n", {}, {}},
      {"whole-pixels = yes\n", {std::nullopt, std::nullopt, std::nullopt, true}, {}},
      {"whole-pixels = no\nwhole-pixels = 1\nwhole-pixels\n", {std::nullopt, std::nullopt, std::nullopt, false}, {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<IgnoredSetting> ignored;
    EXPECT_EQ(ParseSettings(c.text, ignored), c.settings);
    std::vector<uint32_t> lines;
    // The list is compared in order, and its numbers count from 1 with blank and comment lines
    // included: in "scale = 3", an empty line and "scale = 64", the ignored line is 3.
    for (const IgnoredSetting& line : ignored) {
      lines.push_back(line.line);
      EXPECT_FALSE(line.reason.empty());
    }
    EXPECT_EQ(lines, c.ignoredLines);
    // The overload without a list must take the same values from the same text.
    EXPECT_EQ(ParseSettings(c.text), c.settings);
  }

  std::vector<IgnoredSetting> ignored;
  ParseSettings("# mine\nscale = 64\n", ignored);
  EXPECT_EQ(IgnoredSettingsSentence("/home/reader/.config/folio/settings", ignored),
            "the settings file \"/home/reader/.config/folio/settings\" is read without line 2, \"scale = 64\": "
            "the scale is a whole number from 1 to 25.");
  std::vector<IgnoredSetting> three;
  // Three lines are ignored here. The first is quoted with its reason in brackets and the others
  // are just counted, 3 - 1 = 2; a single ignored line has its reason after a colon instead.
  ParseSettings("scale = 64\nfullscreen = maybe\nfullscreen\n", three);
  EXPECT_EQ(IgnoredSettingsSentence("s", three),
            "the settings file \"s\" is read without line 1, \"scale = 64\" (the scale is a whole number from 1 "
            "to 25), and 2 more lines.");
  // With nothing ignored the sentence is empty, so a caller can test it for that.
  EXPECT_EQ(IgnoredSettingsSentence("s", {}), "");
}

// A file longer than a settings file is read to the last line its first
// bytes hold whole: the line they cut would give another value.
TEST(Settings, ALineCutByTheFileLimitIsIgnored) {
  test::TempDir dir;
  // With N the limit, this line takes 1 + (N - 11) + 1 = N - 9 bytes. The nine bytes of "scale =
  // 1" then end exactly at N, and the cut drops the "2": taken as it stands, the line would set a
  // scale of 1 instead of 12.
  std::string text = "#" + std::string(kSettingsFileBytes - 11, 'x') + "\n";
  text += "scale = 12\nfullscreen = yes\n";
  // Checks the arithmetic above, since the test proves nothing if the cut falls elsewhere.
  ASSERT_EQ(text.find("scale = 1") + std::string_view("scale = 1").size(), kSettingsFileBytes);
  test::WriteFile(dir / "settings", text);
  std::vector<IgnoredSetting> ignored;
  EXPECT_EQ(ReadSettings(dir / "settings", &ignored), Settings{});
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_EQ(ignored[0].line, 2u);
  EXPECT_NE(IgnoredSettingsSentence(dir / "settings", ignored).find("without line 2: it and what follows lie past"),
            std::string::npos);
  // One byte shorter, the file is read whole.
  text.erase(1, 1);
  // The first line is now N - 10 bytes, so "scale = 12" ends at N and the file is just as long as
  // the limit. Nothing is cut, and the last line counts although it has no line end.
  test::WriteFile(dir / "settings", text.substr(0, kSettingsFileBytes));
  // The list still holds the entry of the read before, so ReadSettings has to empty it for the
  // next check to pass.
  EXPECT_EQ(ReadSettings(dir / "settings", &ignored), (Settings{12u, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_TRUE(ignored.empty());
}

// A write that fails is one sentence, and the earlier settings are kept.
TEST(Settings, AFailedWriteIsOneSentenceAndKeepsTheEarlierSettings) {
  // The two differ in three fields, so the read at the end tells which of them the file holds.
  const Settings earlier{2u, false, std::nullopt, std::nullopt}, later{5u, true, 1.0, std::nullopt};
  const struct {
    const char* name;
    // The step of the replacing made to fail, or none where spoil does the damage on disk instead.
    std::optional<emu::ReplaceStep> step;
    std::function<void(const fs::path&)> spoil;  // given the settings file
    const char* said;
  } cases[] = {
      {"a full disk", emu::ReplaceStep::kWrite, {}, "(a write failed: No space left on device); what it held"},
      {"a failing disk", emu::ReplaceStep::kSync, {}, "(the sync to the disk failed: No space left on device)"},
      {"a link at its name", std::nullopt,
       [](const fs::path& file) {
         // The earlier settings move to the ".real" name and stay readable through the link, so
         // the check at the end still finds them.
         fs::rename(file, file.string() + ".real");
         fs::create_symlink(file.string() + ".real", file);
       },
       "(a symbolic link stands at its name)"},
      {"a file in place of its folder", std::nullopt,
       [](const fs::path& file) {
         // A plain file now stands where the folder was. There are no earlier settings left to
         // read, and the last check is skipped for this case.
         fs::remove_all(file.parent_path());
         test::WriteFile(file.parent_path(), std::string_view("settings"));
       },
       "could not be written to"},
      {"a folder that cannot be synced", emu::ReplaceStep::kSyncFolder, {},
       "are written to \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path file = dir / "folio/settings";
    std::string fault;
    ASSERT_TRUE(WriteSettings(file, earlier, fault)) << fault;
    if (c.spoil) c.spoil(file);
    // Armed after the earlier settings are written, and held by the loop body: the next case's
    // first write has to succeed, so the fault must not outlast this one.
    std::optional<emu::ScopedReplaceFault> armed;
    if (c.step) armed.emplace(*c.step, ENOSPC);
    // The folder that cannot be synced also gives false, although the new settings are in place by
    // then.
    EXPECT_FALSE(WriteSettings(file, later, fault));
    EXPECT_NE(fault.find(c.said), std::string::npos) << fault;
    // Stops here on an empty sentence, because back() on an empty string is undefined.
    ASSERT_FALSE(fault.empty());
    EXPECT_EQ(fault.back(), '.') << "one sentence";
    EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
    // The folder is synced after the rename, so a fault there leaves the later settings under the
    // name; a fault at the other steps leaves the earlier ones.
    const bool renamed = c.step == emu::ReplaceStep::kSyncFolder;
    if (fs::is_directory(file.parent_path())) {
      EXPECT_EQ(ReadSettings(file), renamed ? later : earlier);
    }
  }
}

TEST(Settings, LiveInTheXdgConfigDirectory) {
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(SettingsFile(), fs::path("/somewhere/config/folio/settings"));
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/reader");
    EXPECT_EQ(SettingsFile(), fs::path("/home/reader/.config/folio/settings"));
  }
  {
    // A relative value is not a directory to trust.
    ScopedEnv config("XDG_CONFIG_HOME", "relative");
    // With no HOME to fall back on, the result is an empty path.
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(SettingsFile(), fs::path());
  }
}

TEST(PicturesFolder, FollowsTheUsersPicturesDirectory) {
  test::TempDir dir;
  // Points the lookup of user-dirs.dirs at the test's own folder, so the file of whoever runs the
  // test has no say.
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  ScopedEnv home("HOME", "/home/reader");
  {
    // The variable wins over the file and the default. It is set in a scope of its own so that the
    // steps below run without it.
    ScopedEnv pictures("XDG_PICTURES_DIR", "/media/shots");
    EXPECT_EQ(PicturesFolder(), fs::path("/media/shots/Folio"));
  }
  ScopedEnv pictures("XDG_PICTURES_DIR", nullptr);
  // There is no user-dirs.dirs yet, so the folder is Pictures under HOME.
  EXPECT_EQ(PicturesFolder(), fs::path("/home/reader/Pictures/Folio"));
  // The value is used with $HOME replaced by the variable's value, and its UTF-8 bytes are kept as
  // they are.
  test::WriteFile(dir / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Obr\xC3\xA1zky\"\n");
  EXPECT_EQ(PicturesFolder(), fs::path("/home/reader/Obr\xC3\xA1zky/Folio"));
  // With its ".." steps this would lead from /home/reader to /etc. The value is passed over and
  // the default returns.
  test::WriteFile(dir / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/../../etc\"\n");
  EXPECT_EQ(PicturesFolder(), fs::path("/home/reader/Pictures/Folio"));
}

}  // namespace
}  // namespace folio::frontend::window
