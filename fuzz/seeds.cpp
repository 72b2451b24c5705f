// Writes the seed corpora of the fuzz targets: small well-formed and damaged
// files of each kind, one directory per target under the given directory.
// The source tree's sample magazine source gives the source target real
// texts; the tests' archive support writes the archives.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/archives.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A literal is measured up to its first NUL, so a seed that needs a zero byte inside it joins one
// in with Join, as `{0}`.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Copies the parts in order into one seed. A brace list among them is the bytes themselves, not a
// size: `{13, 13, 10}` adds three bytes.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Bytes that look random but depend only on the size and the seed, so a second run writes the same
// corpora. Two calls with one seed share their leading bytes, which is why each call here has a
// seed of its own.
Bytes Pattern(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& byte : out) {
    // The arithmetic wraps modulo 2^32. The top byte is the one used because the low bits of such
    // a generator repeat quickly: with an odd multiplier and an odd increment, the lowest bit just
    // alternates.
    state = state * 1103515245u + 12345u;
    byte = uint8_t(state >> 24);
  }
  return out;
}

// The header and colour map of a 640 x 480 colour-mapped picture.
Bytes PictureHead() {
  // Eighteen bytes, with numbers low byte first: 0x80, 2 is 640 and 0xE0, 1 is 480. With the 256
  // entries of three bytes below, the head is 18 + 768 = 786 bytes.
  Bytes head = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 8, 0x20};
  for (uint32_t i = 0; i < 256; ++i) {
    head.push_back(uint8_t(i));
    head.push_back(uint8_t(255 - i));
    // Passes 255 from entry 37 on and keeps the low byte: 37 * 7 = 259 is stored as 3.
    head.push_back(uint8_t(i * 7));
  }
  return head;
}

// Writes each seed as a file of its own at root/target/name. Names must differ within a target,
// since a second seed of the same name replaces the first. Nothing is deleted, so seeds of an
// earlier run under other names stay.
class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}

  // Ends the whole program with status 1 when a seed cannot be written, so callers have no result
  // to test.
  void Add(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = root_ / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // An open that failed leaves the stream failed through the write, so it needs no test of its
    // own.
    if (!out) {
      std::fprintf(stderr, "folio_fuzz_seeds: cannot write %s\n", (dir / name).c_str());
      std::exit(1);
    }
  }

 private:
  fs::path root_;
};

void ArticleSeeds(Corpus& corpus) {
  const std::string target = "article";
  // Ten bytes: A, b, CR, LF, 181, x, y, 0, z and the end mark.
  corpus.Add(target, "worked-example", Join({Text("Ab\r\n"), {181}, Text("xy"), {0}, Text("z#")}));
  corpus.Add(target, "only-end", Text("#"));
  corpus.Add(target, "empty", {});
  corpus.Add(target, "no-end", Text("A line with no end of text\r\nand another"));
  std::string lines;
  for (int i = 0; i < 26; ++i) lines += "Line " + std::to_string(i) + "\r\n";
  corpus.Add(target, "26-lines", Text(lines + "#"));
  corpus.Add(target, "long-lines", Text(std::string(62, 'x') + "\r\n" + std::string(255, 'y') + "\r\n#"));
  corpus.Add(target, "cr-swallows", Join({Text("a"), {13, 13, 10}, Text("b"), {13}, Text("#")}));
  // The loop adds eleven link bytes, 176, 181 and so on to 226. Only the odd ones get a 0 byte
  // after their words, so after an even one the next link byte comes with no 0 between them.
  Bytes links = Text("Plain ");
  for (uint8_t id = 176; id <= 226; id += 5) {
    links.push_back(id);
    for (char c : std::string("link ")) links.push_back(uint8_t(c));
    if (id % 2) links.push_back(0);
  }
  // One more link byte, 200, whose words run across a line break before the 0 byte comes.
  links.insert(links.end(), {13, 10, 200, 'o', 'v', 'e', 'r', 13, 10, 'r', 'u', 'n', 0, '#'});
  corpus.Add(target, "links", links);
  std::string tall;
  for (int i = 0; i < 600; ++i) tall += "r" + std::to_string(i) + "\r\n";
  corpus.Add(target, "600-rows", Text(tall + "#"));
  corpus.Add(target, "binary", Pattern(2000, 1));
}

void PictureSeeds(Corpus& corpus) {
  // The first byte is the granularity shift, the second picks the window
  // granularity (0: 64 KB, 1: 16 KB, 2: 4 KB).
  const std::string target = "picture";
  const Bytes head = PictureHead();
  const Bytes pixels = Pattern(640 * 480, 2);
  // Two option bytes, 786 of head and 640 * 480 = 307200 pixels: 307988 bytes in all. The seeds
  // below keep this layout and change the options or the length.
  corpus.Add(target, "full", Join({{0, 0}, head, pixels}));
  corpus.Add(target, "full-shift4-16k", Join({{4, 1}, head, pixels}));
  // The 70000 bytes past the last pixel are more than one 64 KB window.
  corpus.Add(target, "long-shift2-4k", Join({{2, 2}, head, pixels, Pattern(70000, 3)}));
  corpus.Add(target, "short", Join({{0, 0}, head, Pattern(1000, 4)}));
  // Cut at 300 bytes: the 18 of the header and 282 of the colour map, which is exactly 94 of its
  // 256 entries.
  corpus.Add(target, "in-colour-map", Join({{1, 0}, Bytes(head.begin(), head.begin() + 300)}));
  corpus.Add(target, "header-only-shift255", Join({{255, 0}, Bytes(head.begin(), head.begin() + 18)}));
  corpus.Add(target, "empty", {0, 0});
}

// The two full sizes are those ManifestSeeds lists for ico.sec and sip.sec. The short seed is
// smaller than both and the long one is 1288 bytes past the larger.
void SpriteSeeds(Corpus& corpus) {
  const std::string target = "sprites";
  corpus.Add(target, "icons-full", Pattern(118712, 5));
  corpus.Add(target, "buttons-full", Pattern(9918, 6));
  corpus.Add(target, "short", Pattern(3000, 7));
  corpus.Add(target, "long", Pattern(120000, 8));
  corpus.Add(target, "empty", {});
}

void FontSeeds(Corpus& corpus) {
  const std::string target = "font";
  Bytes font(4096);
  // Sixteen bytes for each of 256 characters, 4096 in all. Rows 0, 1, 14 and 15 stay blank; the
  // others mix the character with the row number repeated in both hex digits, so characters and
  // rows differ. Row 2 of character 0x41 is 0x41 ^ 0x22 = 0x63.
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t r = 0; r < 16; ++r) font[16 * c + r] = uint8_t(r > 1 && r < 14 ? c ^ (r * 17) : 0);
  corpus.Add(target, "full", font);
  // 700 bytes end inside character 43, after 12 of its 16 rows (43 * 16 = 688).
  corpus.Add(target, "short", Bytes(font.begin(), font.begin() + 700));
  corpus.Add(target, "long", Join({font, Pattern(1000, 9)}));
  corpus.Add(target, "empty", {});
}

void CursorSeeds(Corpus& corpus) {
  const std::string target = "cursor";
  const Bytes head = PictureHead();
  // 786 bytes of head and 425 pixels make 1211, the size ManifestSeeds gives kup.tga and kdn.tga;
  // the 400 pixels of the next seed make 1186, that of c_kur.tga, k1.tga and k4.tga.
  corpus.Add(target, "scroll-size", Join({head, Pattern(425, 10)}));
  corpus.Add(target, "arrow-size", Join({head, Pattern(400, 11)}));
  corpus.Add(target, "header-only", head);
  corpus.Add(target, "short", Pattern(500, 12));
  corpus.Add(target, "empty", {});
}

void ScriptSeeds(Corpus& corpus) {
  const std::string target = "script";
  // The script target also hands the raw rest of each capture line to the writer, so the dump line
  // here gives it the name with the trailing comment still attached.
  corpus.Add(target, "every-command",
             Text("# a comment\n"
                  "wait 13000\n"
                  "move 300 200\n"
                  "down left\n"
                  "frames 2\n"
                  "up left\n"
                  "down right\n"
                  "up right\n"
                  "press space\n"
                  "release space\n"
                  "key esc\n"
                  "key 7\n"
                  "key q\n"
                  "shot screens/first.png\n"
                  "dump first.dump  # trailing comment\n"
                  "\n"
                  "press enter\n"));
  // The five capture lines fit within the six raw names the script target passes to the writer, so
  // each of these paths reaches it whatever the parser says. 2000000000 still fits in 32 signed
  // bits, while 99999999999 does not fit in 32 bits at all.
  corpus.Add(target, "faults",
             Text("jump 1 2\n"
                  "move 1\n"
                  "move x y\n"
                  "move 2000000000 0\n"
                  "down middle\n"
                  "key f1\n"
                  "wait -1\n"
                  "frames 99999999999\n"
                  "shot /etc/passwd\n"
                  "dump ../outside\n"
                  "dump a/../../b\n"
                  "shot dir/\n"
                  "dump .\n"));
  corpus.Add(target, "blanks", Text("\t move\t1   2 \r\n\v\f\n   \n#\n"));
  corpus.Add(target, "empty", {});
}

void SettingsSeeds(Corpus& corpus) {
  const std::string target = "settings";
  corpus.Add(target, "written",
             Text("# Folio's window settings, remembered between runs; options on the\n"
                  "# command line win over them.\n"
                  "scale = 3\nfullscreen = yes\nwhole-pixels = yes\ndelay-scale = 0.25\n"));
  // The last line has no newline, so the end of the text has to end it.
  corpus.Add(target, "by-hand", Text("  scale=4  \r\n# a comment\n\nunknown = 1\ndelay-scale=1e-3\nfullscreen = no"));
  corpus.Add(target, "bad-values",
             Text("scale = 0\nscale = 65\nscale = 2x\nfullscreen = maybe\ndelay-scale = -1\ndelay-scale = nan\n"
                  "delay-scale = inf\ndelay-scale = 100.000001\nscale = 99999999999\n= 3\nscale\nwhole-pixels = 2\n"));
  corpus.Add(target, "empty", {});
}

// The sample magazine's source, as the source target takes a folder: a
// flag byte (--partial), the manifest, then names and contents, NUL
// between them.
void SourceSeeds(Corpus& corpus, const fs::path& root) {
  const std::string target = "source";
  const fs::path sample = root / "tools" / "magazine" / "source";
  auto file = [&](const std::string& name) { return folio::test::ReadFile(sample / name); };
  // A text's first lines: its code page's letters and its markup, in few bytes.
  auto lines = [&](const std::string& name, size_t count) {
    Bytes text = file(name);
    size_t end = 0;
    // A text with fewer lines than asked for makes the search return its end, and the 1 added then
    // points past it: "ab" with no newline gives 3. The resize below therefore takes the smaller
    // of that and the size.
    for (size_t n = 0; n < count && end < text.size(); ++n) end = std::find(text.begin() + long(end), text.end(), '\n') - text.begin() + 1;
    text.resize(std::min(end, text.size()));
    return text;
  };
  // The source target splits the input at each NUL, so a manifest or text must hold none to arrive
  // whole. Flag 1, no manifest and a file "a" holding "x" become 1, 0, a, 0, x.
  auto folder = [](uint8_t flags, const Bytes& manifest, std::initializer_list<std::pair<std::string, Bytes>> files) {
    Bytes out = {flags};
    out.insert(out.end(), manifest.begin(), manifest.end());
    for (const auto& [name, bytes] : files) out = Join({out, {0}, Text(name), {0}, bytes});
    return out;
  };
  // Texts are named without their texts/ folder: the target puts a plain name there by itself, and
  // drops a name with a slash unless it starts with other/.
  corpus.Add(target, "sample", folder(0, file("manifest.txt"),
                                      {{"uvodnik.txt", lines("texts/uvodnik.txt", 8)},
                                       {"181.txt", lines("texts/181.txt", 8)},
                                       {"other/aa.aa", file("other/aa.aa")}}));
  corpus.Add(target, "sample-font", folder(1, {}, {{"font.psf", file("font.psf")}}));
  // A doubled backslash reaches the seed as one, for the manifest or the markup to read as its own
  // escape; a single \x is a byte of UTF-8, as in the link's words and the byte order mark of
  // 200.txt. The header's hex digits are split over two literals and are the same 18 bytes that
  // PictureHead starts with.
  corpus.Add(target, "every-statement",
             folder(1,
                    Text("# by hand\ncodepage cp852\narticles uvodnik.txt clanek.176 clanek.200\n"
                         "name menu.tga MENU.TGA\nname clanek.176 CLANEK\\x20176\n"
                         "header menu.tga 000101000000011800000000800"
                         "2e0010820\nsize kdn.tga 1036\ntail clanek.176 0d0a1a\nno-end-mark uvodnik.txt\n"),
                    {{"uvodnik.txt", Text("Jak {181?|\xC4\x8D\xC3\xADst}\r\nkonec\\\n!\\x23\\r\\{\\}\\\\")},
                     {"176.txt", Text("{176|a link} and } alone\n\\x0a\\\nnext\n")},
                     {"200.txt", Text("\xEF\xBB\xBFwith a mark\n")}}));
  corpus.Add(target, "faults",
             folder(0, Text("codepage latin1\n"),
                    {{"notes.txt", Text("x")}, {"198.txt", Text("{240|x} { \\q # \x01\r")}}));
  // The target rejects an input of no bytes, so an empty folder is still its flag byte.
  corpus.Add(target, "empty", {0});
}

// An LHA archive of stored (-lh0-) files with level 0 headers (the tests
// have the lha program write theirs, which the fuzz build does without).
Bytes LhaArchive(const std::vector<folio::test::ArchiveMember>& members) {
  auto crc16 = [](const Bytes& bytes) {  // CRC-16/ARC, as LHA checks its files
    // Starts from 0 and takes the low bit first; the digits 123456789 give 0xBB3D.
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  // Appends the low bytes of a value, lowest first: 0x1234 in 2 bytes is 0x34, 0x12.
  auto le = [](Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
  };
  Bytes out;
  // Only a member's path and bytes are used; the lists passed in hold no member with a third
  // field.
  for (const folio::test::ArchiveMember& member : members) {
    // The header is built before its two leading bytes, its size and its sum, because both are
    // taken from it and neither counts itself. It comes to 22 bytes and the path, 33 for
    // uvodnik.txt; the size is a single byte, so a path may have at most 233.
    Bytes header = Text("-lh0-");
    // The packed size and then the original one, equal because the bytes are stored as they are.
    le(header, uint32_t(member.bytes.size()), 4);
    le(header, uint32_t(member.bytes.size()), 4);
    le(header, 0x5A210000, 4);  // a DOS date and time
    header.insert(header.end(), {0x20, 0, uint8_t(member.path.size())});
    header.insert(header.end(), member.path.begin(), member.path.end());
    le(header, crc16(member.bytes), 2);
    // The sum modulo 256 covers the whole header, so it must follow the checksum of the contents
    // that was just appended.
    uint8_t sum = 0;
    for (uint8_t byte : header) sum = uint8_t(sum + byte);
    out.insert(out.end(), {uint8_t(header.size()), sum});
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), member.bytes.begin(), member.bytes.end());
  }
  // A header size of 0 marks the end of the archive.
  out.push_back(0);
  return out;
}

// Small magazines in every kind of archive the reader opens, and archives
// that hold none.
void ArchiveSeeds(Corpus& corpus) {
  const std::string target = "archive";
  using folio::test::ArchiveFormat;
  using folio::test::ArchiveMember;
  const Bytes article = Text("Ab\r\nline two\r\n#");
  const Bytes picture = Join({PictureHead(), Pattern(200, 13)});
  const std::vector<ArchiveMember> top = {
      {"uvodnik.txt", article}, {"clanek.176", Text("x\r\n#")}, {"menu.tga", picture}, {"vorn.fnt", Pattern(300, 14)}};
  // Names in capitals inside a folder, with a nested folder, a link, a second folder that has an
  // article of the same name, and a path that climbs out of the archive.
  const std::vector<ArchiveMember> inFolder = {{"ISSUE3/", {}},
                                               {"ISSUE3/UVODNIK.TXT", article},
                                               {"ISSUE3/MENU.TGA", picture},
                                               {"ISSUE3/EXTRA/", {}},
                                               {"ISSUE3/EXTRA/README", Text("notes")},
                                               {"ISSUE3/LINK", {}, "UVODNIK.TXT"},
                                               {"OTHER/uvodnik.txt", article},
                                               {"../escape.txt", article}};
  const std::vector<ArchiveMember> none = {{"readme.txt", Text("no magazine here")}, {"docs/", {}}};
  // Archives are written here first and read back, so that they can be trimmed before they become
  // seeds.
  folio::test::TempDir dir;
  // 7z with the smallest dictionary: a larger one costs a fresh block of
  // megabytes at every read.
  const struct {
    const char* name;
    ArchiveFormat format;
    const char* options;
  } kinds[] = {{"zip", ArchiveFormat::kZip, nullptr},
               {"zip-stored", ArchiveFormat::kZip, "zip:compression=store"},
               {"7z", ArchiveFormat::kSevenZip, "7zip:compression=lzma1,7zip:compression-level=0"},
               {"7z-stored", ArchiveFormat::kSevenZip, "7zip:compression=store"},
               {"tar", ArchiveFormat::kTar, nullptr},
               {"tar.gz", ArchiveFormat::kTarGzip, nullptr},
               {"iso", ArchiveFormat::kIso, nullptr},
               {"rar", ArchiveFormat::kRar, nullptr}};
  for (const auto& kind : kinds) {
    // Each of the eight kinds is written with all three member lists, giving names such as zip-top
    // and 7z-stored-none.
    for (const auto& [suffix, members] : {std::pair{"top", top}, std::pair{"folder", inFolder}, std::pair{"none", none}}) {
      const fs::path path = dir / (std::string(kind.name) + "-" + suffix);
      if (!folio::test::WriteArchive(path, kind.format, members, kind.options)) {
        std::fprintf(stderr, "folio_fuzz_seeds: cannot write the %s archive\n", kind.name);
        std::exit(1);
      }
      // An image loses whole 2048-byte sectors from its end, and only while every byte of the last
      // one is zero.
      Bytes bytes = folio::test::ReadFile(path);
      // An image's last sectors are padding, zeros the reader never reads.
      if (kind.format == ArchiveFormat::kIso)
        while (bytes.size() >= 2048 && std::all_of(bytes.end() - 2048, bytes.end(), [](uint8_t b) { return b == 0; }))
          bytes.resize(bytes.size() - 2048);
      corpus.Add(target, path.filename().string(), bytes);
    }
  }
  corpus.Add(target, "lha-top", LhaArchive(top));
  corpus.Add(target, "lha-none", LhaArchive(none));
  corpus.Add(target, "not-an-archive", Pattern(500, 15));
  corpus.Add(target, "empty", {});
}

// The browser reader's folio.json, as folio-export writes it and damaged.
void ManifestSeeds(Corpus& corpus) {
  const std::string target = "manifest";
  corpus.Add(target, "documented",
             Text("{\"files\": [\n  {\"name\": \"uvodnik.txt\", \"size\": 1234},\n"
                  "  {\"name\": \"menu.tga\", \"size\": 307986}\n]}\n"));
  std::string magazine = "{\"files\": [";
  const char* names[] = {"uvodnik.txt", "vornlogo.sec", "menu.tga", "c_kur.tga", "k1.tga", "k4.tga", "kup.tga",
                         "kdn.tga",     "sip.sec",      "ico.sec",  "vorn.fnt",  "clanek.176", "CLANEK.181"};
  // Matched to the names by position, and the loop counts by the names, so the two arrays must
  // stay equally long. A full picture is 786 + 307200 = 307986.
  const int sizes[] = {1631, 307986, 307986, 1186, 1186, 1186, 1211, 1211, 9918, 118712, 4096, 812, 0};
  for (size_t i = 0; i < std::size(names); ++i)
    magazine += std::string(i ? ", " : "") + "{\"name\": \"" + names[i] + "\", \"size\": " + std::to_string(sizes[i]) + "}";
  corpus.Add(target, "magazine", Text(magazine + "]}"));
  corpus.Add(target, "empty-list", Text("{\"files\": []}"));
  // The last name is a, one backslash, b: the literal's four backslashes are two in the JSON,
  // which stand for one.
  corpus.Add(target, "paths", Text("{\"files\": [{\"name\": \"../index.html\", \"size\": 10}, "
                                   "{\"name\": \"a/b\", \"size\": 1}, {\"name\": \"a\\\\b\", \"size\": 1}]}"));
  corpus.Add(target, "twice", Text("{\"files\": [{\"name\": \"MENU.TGA\", \"size\": 5}, {\"name\": \"menu.tga\", \"size\": 5}]}"));
  // The two sizes add up to one byte more than 32 MiB, though no file's bytes are in the seed.
  corpus.Add(target, "too-large", Text("{\"files\": [{\"name\": \"a\", \"size\": 33554432}, {\"name\": \"b\", \"size\": 1}]}"));
  // The key "files" appears twice, the second time with an object in place of a list.
  corpus.Add(target, "odd-values", Text("{\"files\": [{\"name\": 7, \"size\": \"7\"}, null, {\"size\": -1}, "
                                        "{\"name\": \"x\", \"size\": 1.5}], \"files\": {}}"));
  std::string many = "{\"files\": [";
  // Counts from 0 through 4096, hence 4097 entries.
  for (int i = 0; i <= 4096; ++i) many += std::string(i ? "," : "") + "{\"name\":\"f" + std::to_string(i) + "\",\"size\":0}";
  corpus.Add(target, "4097-files", Text(many + "]}"));
  // folio-files.js's list, with the files' bytes: an input is read so for
  // one in four by its hash, so a few of these, blanks apart, are.
  for (int blanks = 0; blanks < 8; ++blanks) {
    // Trailing blanks change the input's hash but not what the JSON says. The four base64 digits
    // of the first file carry the three bytes its size states.
    corpus.Add(target, "bundle-" + std::to_string(blanks),
               Text("{\"files\": [{\"name\": \"uvodnik.txt\", \"size\": 3, \"data\": \"QWIN\"}, "
                    "{\"name\": \"vorn.fnt\", \"size\": 0, \"data\": \"\"}]}" + std::string(blanks, ' ')));
  }
  corpus.Add(target, "garbled", Text("{\"files\": ["));
  // After the byte order mark comes 0xFF, a byte that UTF-8 never contains.
  corpus.Add(target, "not-json", {0xEF, 0xBB, 0xBF, 0xFF, '{'});
}

}  // namespace

// Takes the corpus directory and the root of the source tree, which only the source seeds read
// from. Each function fills its own target's directory, so their order does not matter. Wrong
// arguments end with status 2, a seed that cannot be written with 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: folio_fuzz_seeds DIRECTORY SOURCE_ROOT\n");
    return 2;
  }
  Corpus corpus{fs::path(argv[1])};
  ArticleSeeds(corpus);
  PictureSeeds(corpus);
  SpriteSeeds(corpus);
  FontSeeds(corpus);
  CursorSeeds(corpus);
  ScriptSeeds(corpus);
  SettingsSeeds(corpus);
  SourceSeeds(corpus, argv[2]);
  ArchiveSeeds(corpus);
  ManifestSeeds(corpus);
  return 0;
}
