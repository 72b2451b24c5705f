// folio-export --reader: the browser reader and the magazine's own files in
// the site, their manifest and script, and the index's link to the reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "folio/build_info.h"
#include "tests/tools/check_fixture.h"
#include "tools/export/export_command.h"
#include "tools/export/export_site.h"

namespace folio::archive {
namespace {

namespace fs = std::filesystem;
using folio::test::ReadText;
using folio::test::TempDir;
using folio::test::WriteFile;
using test::WriteCleanMagazine;

// What a run of the command leaves for a test to check. Standard output is captured in Export but
// dropped, as no test here reads it.
struct ExportRun {
  int exitCode;
  std::string err;
};

// Runs the command inside the test process through RunExport, with two string streams for its
// output. The folder in installed stands for the reader that came with the program, and nullopt
// means that none did.
ExportRun Export(const std::vector<std::string>& args, const std::optional<fs::path>& installed = std::nullopt) {
  std::ostringstream out, err;
  const int code = RunExport(args, out, err, false, installed);
  return {code, err.str()};
}

// The beginning of the note, enough to find it in standard error.
constexpr char kNoReaderNote[] = "folio-export: note: no browser reader is installed";

// A stand-in for what make web builds: the page, its script, the module,
// and its own sample magazine in a folder, which the export leaves out.
void WriteReader(const fs::path& dir) {
  // Makes dir as well as the folder in it, so the caller may name a path whose parents do not
  // exist yet.
  fs::create_directories(dir / "magazine");
  WriteFile(dir / "index.html", "<!DOCTYPE html><title>reader</title>");
  WriteFile(dir / "page.js", "// the page");
  // The length is given because the text holds a zero byte: 6 + 1 + 5 + 1 = 13. Without it the
  // string would end after "module", and a copy that stops at a zero byte would pass.
  WriteFile(dir / "folio.js", std::string("module\0bytes\xFF", 13));
  // Shares its name with the editorial, so a sample copied by mistake shows up as wrong content
  // under a name the test reads.
  WriteFile(dir / "magazine" / "uvodnik.txt", "not this one");
}

// Gathers six bits for each digit and takes a byte out as soon as eight are there; count is the
// number of bits still waiting. For "Zg==", Z is 25 and g is 32, so bits is 25 * 64 + 32 = 1632
// with 12 waiting, and 1632 >> 4 = 102 is 'f'. The last four bits are padding and are dropped at
// the '='. The text must hold only base64 digits and padding.
std::string Base64Decoded(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0, count = 0;
  for (const char c : text) {
    if (c == '=') break;
    // Bits already taken out stay above the waiting ones until they are shifted off the top, so
    // the mask with 0xFF below is needed.
    bits = bits << 6 | uint32_t(kDigits.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xFF);
    }
  }
  return out;
}

class ExportReader : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteCleanMagazine(magazine.path());
    // One zero byte, made by count because the literal "\0" would give an empty string.
    WriteFile(magazine / "aa.aa", std::string(1, '\0'));  // a result file of an earlier run
    WriteReader(reader.path());
  }
  TempDir magazine, reader, work;
};

TEST_F(ExportReader, TheSiteCarriesTheReaderAndTheMagazine) {
  const fs::path site = work / "site";
  const ExportRun run = Export({"--reader", reader.path().string(), magazine.path().string(), site.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  for (const char* name : {"index.html", "page.js", "folio.js"})
    EXPECT_EQ(ReadText(site / "reader" / name), ReadText(reader / name)) << name;

  // Every file of the magazine but the result file, byte for byte, in the
  // manifest with its size and in the script in base64.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(magazine.path()))
    if (entry.path().filename() != "aa.aa") files[entry.path().filename().string()] = ReadText(entry.path());
  const std::string manifest = ReadText(site / "reader" / "magazine" / "folio.json");
  const std::string script = ReadText(site / "reader" / "magazine" / "folio-files.js");
  std::map<std::string, std::string> listed, bundled;
  // Follows the manifest's exact spacing. An entry written otherwise is not matched, and the count
  // of listed files then comes out too low.
  const std::regex entry(R"re(\{"name": "([^"]+)", "size": (\d+)\})re");
  for (std::sregex_iterator it(manifest.begin(), manifest.end(), entry), end; it != end; ++it)
    listed[(*it)[1]] = (*it)[2];
  // One file a line: "name": "base64" (std::regex recurses too deep on long lines).
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    // Finds the quote that closes the name. In "a": "Zg==" that is position 2, so the name is the
    // 1 character from position 1, the value starts at 2 + 4 = 6, and its closing quote at 10
    // gives a length of 10 - 2 - 4 = 4.
    const size_t colon = line.find("\": \"");
    // Passes over the opening call and the closing brackets, which do not start with a quote.
    if (line.empty() || line[0] != '"' || colon == std::string::npos) continue;
    const size_t end = line.find('"', colon + 4);
    bundled[line.substr(1, colon - 1)] = Base64Decoded(line.substr(colon + 4, end - colon - 4));
  }
  EXPECT_EQ(script.rfind("folioMagazineFiles({", 0), 0u);
  // Compared before the loop, which walks the magazine's files and so would not notice an extra
  // entry in the manifest. A name missing from a map reads as an empty string there and fails the
  // comparison.
  ASSERT_EQ(listed.size(), files.size()) << manifest;
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(ReadText(site / "reader" / "magazine" / name), bytes) << name;
    EXPECT_EQ(listed[name], std::to_string(bytes.size())) << name;
    EXPECT_EQ(bundled[name], bytes) << name;
  }
  EXPECT_FALSE(fs::exists(site / "reader" / "magazine" / "aa.aa"));
  EXPECT_NE(ReadText(site / "reader" / "magazine" / "uvodnik.txt"), "not this one");

  const std::string index = ReadText(site / "index.html");
  EXPECT_NE(index.find("<a href=\"reader/index.html\">Read it as it ran</a>"), std::string::npos);
}

// The last check asks that the first place of the note is also the start of the last message,
// which rules out a second note and any message after it. If both searches fail, npos and npos + 1
// differ, so the check still fails.
TEST_F(ExportReader, WithoutItTheSiteHasNoReader) {
  const fs::path site = work / "site";
  const ExportRun run = Export({magazine.path().string(), site.string()});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_FALSE(fs::exists(site / "reader"));
  EXPECT_EQ(ReadText(site / "index.html").find("reader/index.html"), std::string::npos);
  // None was installed: the command says so, once, at the end.
  EXPECT_EQ(run.err.find(kNoReaderNote), run.err.rfind("\nfolio-export: ") + 1) << run.err;
}

// A folder given with --reader wins over the installed one, and --no-reader leaves out both. The
// note belongs to the one case where no option was given and nothing is installed.
TEST_F(ExportReader, TheInstalledReaderUnlessTheCommandNamesAnotherOrNone) {
  TempDir other;
  WriteReader(other.path());
  WriteFile(other / "page.js", "// another page");
  const struct {
    std::vector<std::string> options;
    bool installed;
    const char* page;  // the page.js the site carries; null: no reader
    // Whether the note about a missing reader is expected; with --no-reader its absence was asked
    // for, so nothing is said.
    bool note;
  } cases[] = {
      {{}, true, "// the page", false},
      {{"--reader", other.path().string()}, true, "// another page", false},
      {{"--reader", other.path().string()}, false, "// another page", false},
      {{"--no-reader"}, true, nullptr, false},
      {{"--no-reader"}, false, nullptr, false},
      {{}, false, nullptr, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own folder, because an existing one is refused without --force.
    const fs::path site = work / ("site-" + std::to_string(++n));
    std::vector<std::string> args = c.options;
    args.push_back(magazine.path().string());
    args.push_back(site.string());
    const ExportRun run = Export(args, c.installed ? std::optional(reader.path()) : std::nullopt);
    ASSERT_EQ(run.exitCode, 0) << n << ": " << run.err;
    if (c.page) {
      EXPECT_EQ(ReadText(site / "reader" / "page.js"), c.page) << n;
      EXPECT_NE(ReadText(site / "index.html").find("reader/index.html"), std::string::npos) << n;
    } else {
      EXPECT_FALSE(fs::exists(site / "reader")) << n;
    }
    EXPECT_EQ(run.err.find(kNoReaderNote) != std::string::npos, c.note) << n << ": " << run.err;
  }
  // The two options contradict each other, which is a usage error found before the output folder
  // is made.
  const ExportRun both = Export({"--reader", other.path().string(), "--no-reader", magazine.path().string(),
                                 (work / "both").string()});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_FALSE(fs::exists(work / "both"));
}

TEST(InstalledReader, TheSharedFolderBesideThePrograms) {
  TempDir root;
  const fs::path program = root / "bin" / "folio-export";
  // Normalised as text alone, which works although none of these folders exists yet.
  const fs::path shared = (program.parent_path() / fs::path(std::string(kReaderFromProgram))).lexically_normal();
  EXPECT_EQ(shared, (root / "share" / "folio" / "reader").lexically_normal());
  EXPECT_EQ(InstalledReader(program), std::nullopt) << "nothing is installed yet";
  WriteReader(shared);
  EXPECT_EQ(InstalledReader(program), shared);
  // The folder and its page are still there, so this shows that InstalledReader looks for the
  // module too.
  fs::remove(shared / "folio.js");
  EXPECT_EQ(InstalledReader(program), std::nullopt) << "a page without its module is no reader";
}

// The reader is passed as installed on purpose: the folder must still hold nothing but the
// magazine's files, the manifest and the script.
TEST_F(ExportReader, ManifestOnlyWritesTheMagazineForTheBrowserReader) {
  // A folder published before: its manifest and script are not the magazine's.
  WriteFile(magazine / "folio.json", "{\"files\": []}");
  // In capitals to show that the names left out are matched in any letter case.
  WriteFile(magazine / "FOLIO-FILES.JS", "old");
  const fs::path out = work / "issue1";
  const ExportRun run = Export({"--manifest-only", magazine.path().string(), out.string()}, reader.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::map<std::string, uintmax_t> written, listed;
  for (const auto& entry : fs::directory_iterator(out)) written[entry.path().filename().string()] = entry.file_size();
  const std::string manifest = ReadText(out / "folio.json");
  const std::regex entry(R"re(\{"name": "([^"]+)", "size": (\d+)\})re");
  for (std::sregex_iterator it(manifest.begin(), manifest.end(), entry), end; it != end; ++it)
    listed[(*it)[1]] = std::stoull((*it)[2]);
  std::map<std::string, uintmax_t> expected;
  for (const auto& file : fs::directory_iterator(magazine.path())) {
    const std::string name = file.path().filename().string();
    if (name != "aa.aa" && name != "folio.json" && name != "FOLIO-FILES.JS") expected[name] = file.file_size();
  }
  EXPECT_EQ(listed, expected);
  // The sizes of the two generated files are taken over from the folder itself, so the comparison
  // is about the rest: the magazine's files keep their sizes and no other file is there.
  expected["folio.json"] = written["folio.json"];
  expected["folio-files.js"] = written["folio-files.js"];
  EXPECT_EQ(written, expected) << "no site, no images, no reader: the magazine and its manifest";

  const ExportRun again = Export({"--manifest-only", magazine.path().string(), out.string()});
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_NE(again.err.find("--force writes into it"), std::string::npos) << again.err;
  EXPECT_EQ(Export({"--manifest-only", "--force", magazine.path().string(), out.string()}).exitCode, 0);
  // Options that shape a site or its reader are refused here. The first entry spells out its type
  // so that the list has one to deduce; the bare braces after it convert to that type.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--reader", reader.path().string()}, {"--no-reader"}, {"--codepage", "cp852"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--manifest-only", magazine.path().string(), (work / "x").string()});
    const ExportRun refused = Export(args);
    EXPECT_EQ(refused.exitCode, 2) << options[0];
    EXPECT_NE(refused.err.find("--manifest-only writes no site"), std::string::npos) << refused.err;
  }
  EXPECT_FALSE(fs::exists(work / "x"));
}

// An existing folder without the reader's files gives exit code 1, while a path that is no folder
// counts as a usage error with exit code 2.
TEST_F(ExportReader, AFolderThatIsNoReaderIsRefused) {
  TempDir empty;
  const ExportRun notBuilt = Export({"--reader", empty.path().string(), magazine.path().string(), (work / "a").string()});
  EXPECT_EQ(notBuilt.exitCode, 1);
  EXPECT_NE(notBuilt.err.find("is no built browser reader"), std::string::npos) << notBuilt.err;

  const ExportRun missing =
      Export({"--reader", (work / "nowhere").string(), magazine.path().string(), (work / "b").string()});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("is not a folder"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(work / "b"));
}

// The lengths 1, 2, 3 and 0 cover each form of base64 padding: two signs, one, none, and an empty
// text. The last file has bytes from both ends of the range; its first six bits are 63, the digit
// '/'.
TEST(ReaderFiles, ManifestAndScriptOfGivenBytes) {
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"a", {'f'}}, {"b", {'f', 'o'}}, {"c", {'f', 'o', 'o'}}, {"d", {}}, {"e", {0xFF, 0x00, 0x80, 0x7F}}};
  EXPECT_EQ(ReaderFilesScript(files),
            "folioMagazineFiles({\n\"a\": \"Zg==\",\n\"b\": \"Zm8=\",\n\"c\": \"Zm9v\",\n\"d\": \"\",\n\"e\": \"/wCAfw==\"\n});\n");
  EXPECT_EQ(ReaderManifest(files),
            "{\"files\": [\n  {\"name\": \"a\", \"size\": 1},\n  {\"name\": \"b\", \"size\": 2},\n  {\"name\": \"c\", "
            "\"size\": 3},\n  {\"name\": \"d\", \"size\": 0},\n  {\"name\": \"e\", \"size\": 4}\n]}\n");
}

}  // namespace
}  // namespace folio::archive
