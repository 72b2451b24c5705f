// folio-unpack then folio-make: the same files back, byte for byte, for the
// sample magazine, the fixture magazines and magazines with the damage the
// source can hold; and the sources that folio-make refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/archives.h"
#include "tests/support/support.h"
#include "tests/tools/check_fixture.h"
#include "tools/make/make.h"
#include "tools/source/layout.h"
#include "tools/source/png_image.h"
#include "tools/unpack/unpack.h"

namespace folio::source {
namespace {

namespace fs = std::filesystem;
using folio::test::Bytes;
using folio::test::ReadFile;
using folio::test::TempDir;
using folio::test::WriteFile;

// The regular files of a directory (no links, no directories) by name.
std::map<std::string, Bytes> Files(const fs::path& dir) {
  // Keyed by bare file name with its letter case, so comparing two of these maps checks names,
  // contents and the absence of extra files in one step. Anything that is not a regular file drops
  // out of the comparison.
  std::map<std::string, Bytes> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && !entry.is_symlink()) files[entry.path().filename().string()] = ReadFile(entry.path());
  return files;
}

// The exit code starts at -1, a value none of the tests expects, so a run that was not made cannot
// pass for a success or a refusal.
struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

// Runs the tool in this process and keeps both streams. The options are taken by value because the
// two paths are appended to them, which puts the options first on the command line.
ToolRun Unpack(const fs::path& magazine, const fs::path& source, std::vector<std::string> options = {}) {
  std::ostringstream out, err;
  options.push_back(magazine.string());
  options.push_back(source.string());
  ToolRun run;
  run.exitCode = unpack::RunUnpack(options, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Without partial, an incomplete source is expected to give exit code 2 and no target. With it,
// the tool builds what the source holds and warns about the rest.
ToolRun Make(const fs::path& source, const fs::path& magazine, bool partial = false) {
  std::ostringstream out, err;
  std::vector<std::string> args;
  if (partial) args.push_back("--partial");
  args.push_back(source.string());
  args.push_back(magazine.string());
  ToolRun run;
  run.exitCode = make::RunMake(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Starts from the clean fixture and changes what a plain conversion to pictures and text would
// lose. The round trip compares whole files, so each oddity has to survive in the source.
void WriteOddMagazine(const fs::path& dir) {
  archive::test::WriteCleanMagazine(dir);
  // A picture header of another program, bytes past a picture and a sprite
  // set, a short font, text after an end mark, lone line ends, letter case.
  Bytes logo = ReadFile(dir / "vornlogo.sec");
  logo[0] = 7;
  logo[8] = 0x55;
  logo.insert(logo.end(), {1, 2, 3});
  WriteFile(dir / "vornlogo.sec", logo);
  Bytes icons = ReadFile(dir / "ico.sec");
  icons.push_back(0xEE);
  WriteFile(dir / "ico.sec", icons);
  // 1000 bytes is 62 and a half glyphs of 16 rows, so the font stops in the middle of a glyph.
  fs::resize_file(dir / "vorn.fnt", 1000);
  WriteFile(dir / "clanek.190", std::string("Konec\r\n#tail \x01\x02"));
  // Covers characters that the source text uses for itself, braces around links and the backslash
  // of escapes, beside a lone line feed and a lone carriage return.
  WriteFile(dir / "clanek.191", std::string("lone\nfeed\rcr {brace} back\\slash \x9E\xA0\r\n#"));
  // Files compares names exactly, so building this article back under a lower-case name would fail
  // the test.
  fs::rename(dir / "clanek.192", dir / "CLANEK.192");
  // Two names that differ in case alone need a file system that tells them apart; elsewhere this
  // write would replace the fixture's article.
  WriteFile(dir / "Clanek.193", "shadowed by clanek.193");
  // Article ids run from 176 to 226 and are written with three digits, so this name belongs to no
  // article although it contains 180.
  WriteFile(dir / "clanek.0180", "not an id");
  WriteFile(dir / "README", "notes\n");
  // The highest article id with no bytes at all: the file must come back empty, not vanish and not
  // gain an end mark.
  WriteFile(dir / "clanek.226", "");
}

// The articles of two icons are not in this copy (one is a folder, which
// the reader cannot open), and links lead to two more that it lacks: one
// from the editorial ("\xDC" is 220), one from an article ("\xC9" is 201).
void WriteLackingMagazine(const fs::path& dir) {
  archive::test::WriteCleanMagazine(dir);
  fs::remove(dir / "clanek.185");
  // The file has to go first, since a directory cannot be created under a name that a file still
  // holds.
  fs::remove(dir / "clanek.190");
  fs::create_directory(dir / "clanek.190");
  // In the article bytes a link is its id as one byte, then its text, then a zero byte. The second
  // link, "\xC8", is 200, an article that is there, so the editorial has one link of each kind.
  WriteFile(dir / "uvodnik.txt", archive::test::ArticleText({"Editorial", std::string("see \xDCthe end") + '\0',
                                                             std::string("and \xC8the story") + '\0'}));
  WriteFile(dir / "clanek.200", archive::test::ArticleText({"The story", std::string("goes \xC9on") + '\0'}));
}

// The writer fills a directory that already exists and is empty. An incomplete case is built
// twice, first to see the refusal and then with --partial.
struct RoundTripCase {
  const char* name;
  std::function<void(const fs::path&)> write;
  bool complete;  // folio-make builds it without --partial
};

// The built magazine must equal the original as a whole, so a case passes when unpacking keeps
// enough in the source to restore the exact bytes, not just a readable magazine.
TEST(SourceRoundTripTest, UnpackThenMakeGivesTheSameFiles) {
  const std::vector<RoundTripCase> cases = {
      {"the sample magazine",
       [](const fs::path& dir) { fs::copy(FOLIO_SAMPLE_MAGAZINE, dir, fs::copy_options::recursive); }, true},
      {"the clean fixture", archive::test::WriteCleanMagazine, true},
      {"a magazine that lacks articles", WriteLackingMagazine, true},
      {"the damaged fixture", archive::test::WriteDamagedMagazine, false},
      {"odd bytes everywhere", WriteOddMagazine, false},
      {"an empty directory", [](const fs::path&) {}, false},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const fs::path magazine = work / "magazine", source = work / "source", built = work / "built";
    fs::create_directory(magazine);
    c.write(magazine);
    const ToolRun unpacked = Unpack(magazine, source);
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    // The refused run comes first and must leave no target, because the run below builds to the
    // same path.
    if (!c.complete) {
      const ToolRun refused = Make(source, built);
      EXPECT_EQ(refused.exitCode, 2) << refused.err;
      EXPECT_FALSE(fs::exists(built));
      EXPECT_NE(refused.err.find("nothing written"), std::string::npos) << refused.err;
    }
    // Complete cases run without --partial here, which shows that the source alone satisfies the
    // checks.
    const ToolRun made = Make(source, built, !c.complete);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(Files(built), Files(magazine));
    // Files skips directories, so the magazine, source and built folders do not count. A temporary
    // file left in their parent would.
    EXPECT_EQ(Files(work.path()).size(), 0u) << "no file is left beside the magazine";
  }
}

// The same clean fixture is packed in three formats, and the result is compared with the folder it
// came from.
TEST(SourceRoundTripTest, AMagazineInAnArchiveUnpacksAsItsFolderWould) {
  TempDir work;
  const fs::path magazine = work / "magazine";
  fs::create_directory(magazine);
  archive::test::WriteCleanMagazine(magazine);
  using folio::test::ArchiveFormat;
  for (const auto& [name, format] : {std::pair{"folio.zip", ArchiveFormat::kZip}, std::pair{"folio.lzh", ArchiveFormat::kLha},
                                     std::pair{"folio.rar", ArchiveFormat::kRar}}) {
    const fs::path archive = work / name;
    // The members sit under a folder inside the archive, so unpacking has to find the magazine
    // below the top level.
    ASSERT_TRUE(folio::test::WriteArchive(archive, format, folio::test::MembersOf(magazine, "FOLIO01/")));
    // substr(1) drops the dot, giving names such as source-zip. Each format gets its own
    // directories, as both tools refuse a target that already has files.
    const fs::path source = work / ("source-" + archive.extension().string().substr(1));
    const fs::path built = work / ("built-" + archive.extension().string().substr(1));
    const ToolRun unpacked = Unpack(archive, source);
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    const ToolRun made = Make(source, built);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(Files(built), Files(magazine)) << archive;
  }
}

TEST(SourceRoundTripTest, WhatTheSourceCannotHoldIsSaidAndLeftOut) {
  TempDir work;
  const fs::path magazine = work / "magazine";
  fs::create_directory(magazine);
  archive::test::WriteDamagedMagazine(magazine);
  const ToolRun unpacked = Unpack(magazine, work / "source");
  // Leaving entries out is not a failure: the exit code stays 0 and the loss is told on the error
  // stream.
  ASSERT_EQ(unpacked.exitCode, 0);
  EXPECT_NE(unpacked.err.find("k4.tga is a directory: left out"), std::string::npos) << unpacked.err;
  EXPECT_NE(unpacked.err.find("sip.sec is a symbolic link: left out"), std::string::npos) << unpacked.err;
  const std::string manifest = folio::test::ReadText(work / "source" / "manifest.txt");
  // The name line keeps the original letter case beside the lower-case name, and the size lines
  // keep file lengths, which the pictures and texts of the source do not show.
  EXPECT_NE(manifest.find("name kdn.tga KDN.TGA\n"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("size kdn.tga 1036\n"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("size menu.tga 64791\n"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("no-end-mark clanek.176\n"), std::string::npos) << manifest;
  // A lone carriage return appears as the two characters \r in the text, so it stays apart from
  // the ordinary line end that closes the line.
  EXPECT_EQ(folio::test::ReadText(work / "source" / "texts" / "178.txt"), "one\\rtwo\n");
  // The editorial's link to the absent 220 is marked as such, the one to 200 is not.
  const std::string editorial = folio::test::ReadText(work / "source" / "texts" / "uvodnik.txt");
  // The question mark belongs to the source's notation, not to the article: it says that the
  // target is known to be absent. Without it a missing target counts as an error, unless the
  // manifest names it.
  EXPECT_NE(editorial.find("see {220?|the end} of it"), std::string::npos) << editorial;
  EXPECT_NE(editorial.find("and {200|the story}"), std::string::npos) << editorial;
}

// Changes the first match only and returns the text unchanged when there is none. A caller that
// relies on the edit must check first that the searched text is there.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The articles that an icon or a link opens and the copy lacks are named in
// the manifest: they make the check pass without --partial. An article
// missing from the source that the manifest does not name still needs it.
TEST(SourceRoundTripTest, TheManifestNamesTheArticlesTheMagazineLacks) {
  // The magazine is unpacked once; the cases below edit copies of that source, so they differ in
  // the manifest and in the mark of one link alone.
  TempDir work;
  const fs::path magazine = work / "magazine", unpacked = work / "unpacked";
  fs::create_directory(magazine);
  WriteLackingMagazine(magazine);
  ASSERT_EQ(Unpack(magazine, unpacked).exitCode, 0);
  const std::string manifest = folio::test::ReadText(unpacked / "manifest.txt");
  // Icons open 185 and 190, links lead to 201 and 220, and the line lists them together in order
  // of id. 190 is named although a directory of that name exists. This must match exactly, as the
  // cases cut this line out.
  const std::string absent = "absent clanek.185 clanek.190 clanek.201 clanek.220\n";
  ASSERT_NE(manifest.find(absent), std::string::npos) << manifest;
  EXPECT_NE(folio::test::ReadText(unpacked / "texts" / "200.txt").find("goes {201?|on}"), std::string::npos);

  // The default of the last field lets a case leave it out; the one without a manifest sets it to
  // false.
  struct Case {
    const char* name;
    std::string manifest;  // empty: none
    bool unmarkLink;       // the link to 201 written without its "?"
    const char* refused;   // without --partial; nullptr: made
    bool sameFiles = true;  // as the magazine's, with --partial when refused
  };
  const std::vector<Case> cases = {
      {"as unpacked", manifest, false, nullptr},
      {"the links unmarked: the manifest names their articles", manifest, true, nullptr},
      {"a manifest written before the absent articles were named", Replace(manifest, absent, ""), false,
       "texts/185.txt is missing: an icon opens clanek.185 (--partial leaves it out)."},
      {"an icon's article the manifest does not name",
       Replace(manifest, absent, "absent clanek.185 clanek.201 clanek.220\n"), false,
       "texts/190.txt is missing: an icon opens clanek.190 (--partial leaves it out)."},
      {"a link's article the manifest does not name, its link unmarked",
       Replace(manifest, absent, "absent clanek.185 clanek.190 clanek.220\n"), true,
       "clanek.200: link to 201: clanek.201 is missing"},
      // Without the manifest's headers the pictures differ.
      {"no manifest, as a source written by hand", "", false, "texts/185.txt is missing: an icon opens clanek.185",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = work / "source", built = work / "built";
    // The cases share one work directory, so both folders are removed first: an edit must not
    // reach the next case, and folio-make takes only a new or empty target.
    fs::remove_all(source);
    fs::remove_all(built);
    fs::copy(unpacked, source, fs::copy_options::recursive);
    // An empty string stands for no manifest file, which is a different case from a manifest with
    // nothing in it.
    if (c.manifest.empty())
      fs::remove(source / "manifest.txt");
    else
      WriteFile(source / "manifest.txt", c.manifest);
    // With the mark gone, the manifest is all that can say the link's target is absent. The link
    // text stays, so the article's bytes do not change.
    if (c.unmarkLink)
      WriteFile(source / "texts" / "200.txt",
                Replace(folio::test::ReadText(source / "texts" / "200.txt"), "{201?|", "{201|"));
    const ToolRun made = Make(source, built);
    // Absences that the manifest names are no news: the build succeeds without a single warning.
    if (!c.refused) {
      ASSERT_EQ(made.exitCode, 0) << made.err;
      EXPECT_EQ(made.err, "");
      EXPECT_EQ(Files(built), Files(magazine));
      continue;
    }
    EXPECT_EQ(made.exitCode, 2);
    EXPECT_NE(made.err.find(c.refused), std::string::npos) << made.err;
    EXPECT_FALSE(fs::exists(built));
    // The same source must build once --partial is given, now with a warning, which shows that the
    // refusal came from what is missing and not from damage.
    const ToolRun partial = Make(source, built, true);
    ASSERT_EQ(partial.exitCode, 0) << partial.err;
    EXPECT_NE(partial.err.find("warning: "), std::string::npos) << partial.err;
    if (c.sameFiles) {
      EXPECT_EQ(Files(built), Files(magazine));
    }
  }
}

// Checks both ways to a code page: found from the text, and given as an option. The choice is kept
// in the manifest, since folio-make is not told it on the command line.
TEST(SourceRoundTripTest, TheCodePageIsFoundOrGiven) {
  TempDir work;
  const fs::path magazine = work / "magazine";
  fs::create_directory(magazine);
  archive::test::WriteCleanMagazine(magazine);
  // "Příliš žluťoučký kůň úpí" in code page 852.
  WriteFile(magazine / "clanek.200",
            std::string("P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9F" "k\xEC k\x85\xE5 \xA3p\xA1\r\n#"));
  const ToolRun found = Unpack(magazine, work / "found");
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_NE(found.out.find("code page cp852"), std::string::npos) << found.out;
  EXPECT_EQ(folio::test::ReadText(work / "found" / "texts" / "200.txt"), "Příliš žluťoučký kůň úpí\n");
  // Under cp437 these bytes stand for other characters, so the text reads wrong. The bytes still
  // come back the same, because making uses the code page that unpacking used.
  const ToolRun given = Unpack(magazine, work / "given", {"--codepage", "cp437"});
  ASSERT_EQ(given.exitCode, 0) << given.err;
  EXPECT_NE(folio::test::ReadText(work / "given" / "manifest.txt").find("codepage cp437\n"), std::string::npos);
  const ToolRun made = Make(work / "given", work / "built");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(ReadFile(work / "built" / "clanek.200"), ReadFile(magazine / "clanek.200"));
}

// All pixels have index 1, as the cases are about size alone. The width is widened before
// multiplying so that the product is not cut to 32 bits. A failed ASSERT leaves this helper, not
// the calling test.
void WritePalettePng(const fs::path& path, uint32_t width, uint32_t height) {
  std::string fault;
  ASSERT_TRUE(WriteIndexedPng(path, Bytes(size_t(width) * height, 1), width, height, GreyPalette(), false, fault));
}

// A PNG that claims to be huge and ends after its header: only its size may be read.
void WriteHugePngHeader(const fs::path& path) {
  // These eight bytes are the PNG signature. With the length, the header chunk and its checksum
  // the file comes to 8 + 4 + 17 + 4 = 33 bytes.
  Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 0x1A, 10};
  // 0x000186A0 is 100000. Decoded at 4 bytes a pixel the picture would take 40 GB, so the size
  // must be refused before memory is set aside for it.
  const Bytes ihdr = {'I', 'H', 'D', 'R', 0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0};  // 100000 × 100000 RGBA
  // The chunk length, high byte first, counts the 13 bytes of data and not the four letters of the
  // chunk type.
  for (uint8_t b : {0, 0, 0, 13}) png.push_back(b);
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  // The checksum covers the type and the data but not the length. It has to be right, or a reader
  // could refuse the file as damaged before it came to the size.
  const uLong crc = crc32(0, ihdr.data(), uInt(ihdr.size()));
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
  WriteFile(path, png);
}

// The spoiler gets the root of a freshly unpacked source and makes one fault in it. The message is
// matched as a part of the error output, so it may leave off the end of the sentence.
struct BadSourceCase {
  const char* name;
  std::function<void(const fs::path&)> spoil;
  const char* says;
};

TEST(SourceRoundTripTest, BadSourcesAreRefusedWithTheirPlaceAndNothingWritten) {
  const std::vector<BadSourceCase> cases = {
      {"a character outside the code page",
       [](const fs::path& src) { WriteFile(src / "texts" / "200.txt", "The story\nis ☃ short.\n"); },
       "texts/200.txt line 2, column 4: \"☃\" is not in code page kamenicky."},
      {"a picture of the wrong size",
       [](const fs::path& src) { WritePalettePng(src / "pictures" / "menu.png", 320, 200); },
       "pictures/menu.png is 320 × 200 pixels; the menu picture is 640 × 480 pixels."},
      {"a huge picture", [](const fs::path& src) { WriteHugePngHeader(src / "pictures" / "logo.png"); },
       "pictures/logo.png is 100000 × 100000 pixels; the logo is 640 × 480 pixels."},
      {"an icon of the wrong size",
       [](const fs::path& src) { WritePalettePng(src / "icons" / "07.png", 71, 76); },
       "icons/07.png is 71 × 76 pixels; an icon is 76 × 71 pixels."},
      {"a link to an id out of range",
       [](const fs::path& src) { WriteFile(src / "texts" / "198.txt", "One\ntwo {240|three}\n"); },
       "texts/198.txt line 2, column 5: a link to 240: article ids run from 176 to 226."},
      {"a link to an absent article not marked so",
       [](const fs::path& src) { WriteFile(src / "texts" / "200.txt", "One\ntwo {220|three}\n"); },
       "clanek.200: link to 220: clanek.220 is missing"},
      {"a missing font", [](const fs::path& src) { fs::remove(src / "font.psf"); },
       "font.psf is missing: it makes vorn.fnt, which the reader needs"},
      {"a font that is no font", [](const fs::path& src) { WriteFile(src / "font.psf", "hello"); },
       "font.psf: the font is not a PSF font"},
      {"a missing icon article", [](const fs::path& src) { fs::remove(src / "texts" / "183.txt"); },
       "texts/183.txt is missing: an icon opens clanek.183"},
      {"a missing editorial", [](const fs::path& src) { fs::remove(src / "texts" / "uvodnik.txt"); },
       "texts/uvodnik.txt is missing: the reader opens it first"},
      {"a missing sprite", [](const fs::path& src) { fs::remove(src / "buttons" / "scroll-up.png"); },
       "buttons/scroll-up.png is missing: the lit scroll-up button of sip.sec."},
      {"a text of no article", [](const fs::path& src) { WriteFile(src / "texts" / "notes.txt", "x"); },
       "texts/notes.txt is no article's text"},
      {"a damaged manifest", [](const fs::path& src) { WriteFile(src / "manifest.txt", "codepage\n"); },
       "manifest.txt line 1: \"codepage\" takes one name"},
      {"an absent article that is no article",
       [](const fs::path& src) { WriteFile(src / "manifest.txt", "absent clanek.185 uvodnik.txt\n"); },
       "manifest.txt line 1: \"uvodnik.txt\" is no article an icon or a link opens: they are clanek.176 to "
       "clanek.226."},
      {"an article both had and absent",
       [](const fs::path& src) { WriteFile(src / "manifest.txt", "absent clanek.201\n\narticles clanek.201\n"); },
       "manifest.txt line 3: clanek.201 is named both as an article the magazine had and as an absent one."},
      {"an absent article whose text is there",
       [](const fs::path& src) { WriteFile(src / "manifest.txt", "absent clanek.183 clanek.220\n"); },
       "texts/183.txt holds clanek.183, which manifest.txt names as absent: take it off the absent line."},
      {"a manifest listing what is no article",
       [](const fs::path& src) { WriteFile(src / "manifest.txt", "articles uvodnik.txt notes\n"); },
       "manifest.txt line 1: \"notes\" is no article"},
      {"a manifest word with a control byte",
       [](const fs::path& src) { WriteFile(src / "manifest.txt", "codepage cp\r852\n"); },
       "manifest.txt line 1: \"cp\\x0D852\" is no code page"},
      {"a text whose name holds a line end",
       [](const fs::path& src) { WriteFile(src / "texts" / "20\n0.txt", "x"); },
       "texts/20\\x0A0.txt is no article's text"},
      {"a PNG that is none", [](const fs::path& src) { WriteFile(src / "pointers" / "hand.png", "GIF89a"); },
       "pointers/hand.png is not a PNG file."},
  };
  for (const BadSourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case unpacks its own source, so a fault cannot carry over and hide the message of the
    // next one.
    TempDir work;
    const fs::path magazine = work / "magazine", source = work / "source", built = work / "built";
    fs::create_directory(magazine);
    archive::test::WriteCleanMagazine(magazine);
    ASSERT_EQ(Unpack(magazine, source).exitCode, 0);
    c.spoil(source);
    const ToolRun made = Make(source, built);
    EXPECT_EQ(made.exitCode, 2);
    EXPECT_NE(made.err.find(c.says), std::string::npos) << made.err;
    // The closing words and the missing target are checked together: a refusal must not leave a
    // half-built magazine.
    EXPECT_NE(made.err.find("nothing written"), std::string::npos) << made.err;
    EXPECT_FALSE(fs::exists(built));
  }
}

// Neither tool may write over existing files. The tries run from refusals to accepted targets, and
// all of them use the one source unpacked first.
TEST(SourceRoundTripTest, TheTargetMustBeNewOrEmpty) {
  TempDir work;
  fs::create_directory(work / "magazine");
  archive::test::WriteCleanMagazine(work / "magazine");
  ASSERT_EQ(Unpack(work / "magazine", work / "source").exitCode, 0);
  EXPECT_EQ(Unpack(work / "magazine", work / "source").exitCode, 2) << "the source exists and is not empty";
  // The target is the original magazine itself, so the comparisons further down also show that
  // this refusal left it as a match for the builds.
  const ToolRun refused = Make(work / "source", work / "magazine");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("is not an empty directory"), std::string::npos);
  // A directory that exists but holds nothing is as good as a new one.
  fs::create_directory(work / "empty");
  EXPECT_EQ(Make(work / "source", work / "empty").exitCode, 0);
  EXPECT_EQ(Files(work / "empty"), Files(work / "magazine"));
  // A name with a trailing slash is the directory itself.
  EXPECT_EQ(Make(work / "source", (work / "slash").string() + "/").exitCode, 0);
  // A path that ends in a slash has an empty last component, so a name taken from it directly
  // would be empty. The files must still land in the directory named before the slash.
  EXPECT_EQ(Files(work / "slash"), Files(work / "magazine"));
}

// One table serves both tools, and the first field picks which of them runs.
TEST(SourceRoundTripTest, UsageErrorsAreOneSentenceAndExitCodeTwo) {
  struct UsageCase {
    bool make;
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  // The paths "a" and "b" need not exist: a bad option or a wrong number of arguments is reported
  // before the paths matter.
  const std::vector<UsageCase> cases = {
      {false, {}, 2, "usage: folio-unpack"},
      {false, {"a"}, 2, "usage: folio-unpack"},
      {false, {"--codepage", "cp1250", "a", "b"}, 2, "--codepage takes cp852, cp437 or kamenicky."},
      {false, {"--bogus", "a", "b"}, 2, "unknown option --bogus"},
      {false, {"/nonexistent/magazine", "b"}, 2, "/nonexistent/magazine"},
      {false, {"--help"}, 0, "--codepage PAGE"},
      {true, {"a", "b", "c"}, 2, "usage: folio-make"},
      {true, {"--bogus", "a", "b"}, 2, "unknown option --bogus"},
      {true, {"/nonexistent/source", "b"}, 2, "\"/nonexistent/source\" is not a source directory."},
      {true, {"-h"}, 0, "--partial"},
  };
  for (const UsageCase& c : cases) {
    std::ostringstream out, err;
    const int code = c.make ? make::RunMake(c.args, out, err) : unpack::RunUnpack(c.args, out, err);
    EXPECT_EQ(code, c.exitCode) << c.says;
    // Help that was asked for is a success and goes to the output stream, while errors go to the
    // error stream. The stream searched follows from the exit code.
    EXPECT_NE((code == 0 ? out : err).str().find(c.says), std::string::npos) << err.str() << out.str();
  }
}

}  // namespace
}  // namespace folio::source
