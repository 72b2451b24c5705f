// A magazine source folder as folio-make reads it: its manifest.txt, its
// texts with their markup, the files of other/ and the font. The input's
// first byte's low bit is --partial; the rest, split at NUL bytes, is the
// manifest (none when empty), then names and contents by turns: a name
// "other/NAME" is a file of other/, "font.psf" the font, any other name a
// text in texts/ (names that are no single file name are left out). For
// one input in 8 they are written into a scratch source folder and built
// with BuildMagazine; the manifest and the texts are read for every input.
//
// Checked: nothing escapes as an exception; no message carries a control
// byte; a manifest that does not parse is the one error; what a manifest
// says is written back by FormatManifest as the same manifest; every file
// built has a name that stays inside the magazine folder; each article text
// that encodes without an error is built into its file, its bytes and then
// "#" (unless the manifest says it has none) and the manifest's tail, under
// the manifest's name for it, or said to collide; each file of other/ is
// built as it is; the source folder is left as it was. And the markup's
// round trip, in the manifest's code page: the contents as an article's
// bytes (up to its end mark) are decoded into a text that encodes back into
// them, its links to the articles the source has no text of written as
// known to be absent and read back so.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/emu/quoted.h"
#include "tools/make/make.h"
#include "tools/source/article_markup.h"
#include "tools/source/layout.h"
#include "tools/source/manifest.h"

namespace {

using namespace folio;
namespace fs = std::filesystem;
using archive::CodePage;

const fs::path& SourceFolder() {
  static const fs::path folder = fuzz::ScratchDirectory() / "source";
  return folder;
}

bool SingleName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= 255 && name.find('/') == std::string_view::npos;
}

// Files of the scratch folder, without a stream's buffer for each.
void Write(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  fuzz::Check(fd >= 0 && ::close(fd) == 0 && written, "a file of the scratch source folder cannot be written");
}

std::string Read(const fs::path& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(unreadable)";
  char block[16384];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, size_t(n));
  ::close(fd);
  return bytes;
}

// A message carries no raw control byte (names are quoted with escapes): it
// is one line, whatever a name holds.
void CheckSentence(const std::string& message) {
  fuzz::Check(!message.empty() && !fuzz::HasControlByte(message), "a message carries a control byte");
}

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The manifest written back is read as the same manifest.
void CheckManifestRoundTrip(const source::Manifest& manifest) {
  const std::string written = source::FormatManifest(manifest);
  std::string fault;
  const std::optional<source::Manifest> again = source::ParseManifest(written, "manifest.txt", fault);
  fuzz::Check(again.has_value(), "a manifest written back does not parse");
  fuzz::Check(source::FormatManifest(*again) == written, "a manifest written back says something else");
}

// Article bytes as text and back, as folio-unpack and folio-make take
// them: the bytes up to an end mark survive, and the links to the articles
// the source lacks (`absent`) come back as known to be absent.
void CheckBytesRoundTrip(std::string_view contents, CodePage page, const std::bitset<256>& absent) {
  const std::string_view article = contents.substr(0, contents.find('#'));
  const std::vector<uint8_t> bytes(article.begin(), article.end());
  const source::EncodedText encoded = source::EncodeArticleText(source::DecodeArticleText(bytes, page, absent), page);
  fuzz::Check(encoded.errors.empty(), "the text of an article's bytes does not encode");
  fuzz::Check(encoded.bytes == bytes, "the text of an article's bytes encodes into other bytes");
  std::vector<uint8_t> links;
  for (const uint8_t byte : bytes)
    if (byte >= source::kFirstArticle && byte <= source::kLastArticle && absent[byte]) links.push_back(byte);
  fuzz::Check(encoded.knownAbsent == links, "the links known to be absent differ from the article's");
}

// Every file and folder under the source folder, with its bytes.
std::map<std::string, std::string> Listing() {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SourceFolder(), error)) {
    const std::string name = entry.path().lexically_relative(SourceFolder()).string();
    if (!entry.is_regular_file()) {
      files[name + "/"] = {};
      continue;
    }
    files[name] = Read(entry.path());
  }
  return files;
}

// The source folder of one input.
struct Source {
  bool partial = false;
  std::string_view manifest;
  std::optional<std::string_view> font;
  std::map<std::string, std::string_view> texts, others;  // the last one of each name
};

Source SourceOf(const uint8_t* data, size_t size) {
  Source source;
  source.partial = (data[0] & 1) != 0;
  std::vector<std::string_view> parts;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  for (size_t start = 0;;) {
    const size_t end = rest.find('\0', start);
    parts.push_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  source.manifest = parts[0];
  for (size_t i = 1; i + 1 < parts.size(); i += 2) {
    const std::string_view name = parts[i], contents = parts[i + 1];
    if (name == "font.psf") source.font = contents;
    else if (name.starts_with("other/") && SingleName(name.substr(6))) source.others[std::string(name.substr(6))] = contents;
    else if (SingleName(name)) source.texts[std::string(name)] = contents;
  }
  return source;
}

// What WriteFolder writes, as Listing lists it.
std::map<std::string, std::string> Written(const Source& source) {
  std::map<std::string, std::string> files = {{std::string(source::kTextsDir) + "/", {}},
                                              {std::string(source::kOtherDir) + "/", {}}};
  if (!source.manifest.empty()) files[source::kManifestFile] = source.manifest;
  if (source.font) files["font.psf"] = *source.font;
  for (const auto& [name, contents] : source.texts) files[std::string(source::kTextsDir) + "/" + name] = contents;
  for (const auto& [name, contents] : source.others) files[std::string(source::kOtherDir) + "/" + name] = contents;
  return files;
}

void WriteFolder(const Source& source) {
  std::error_code ignored;
  fs::remove_all(SourceFolder(), ignored);
  fs::create_directories(SourceFolder() / source::kTextsDir);
  fs::create_directories(SourceFolder() / source::kOtherDir);
  if (!source.manifest.empty()) Write(SourceFolder() / source::kManifestFile, source.manifest);
  if (source.font) Write(SourceFolder() / "font.psf", *source.font);
  for (const auto& [name, contents] : source.texts) Write(SourceFolder() / source::kTextsDir / name, contents);
  for (const auto& [name, contents] : source.others) Write(SourceFolder() / source::kOtherDir / name, contents);
}

// Whether this input's folder is built: one input in 8, by its bytes (so
// that an input replayed alone does the same). The folder's files take
// most of an input's time, and what they hold is checked for every input.
bool Built(const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211u;
  return hash % 8 == 0;
}

// What BuildMagazine makes of the folder.
void CheckBuild(const Source& source, const std::optional<source::Manifest>& manifest, const std::string& fault,
                const std::map<std::string, source::EncodedText>& encoded) {
  WriteFolder(source);
  const make::Built built = make::BuildMagazine(SourceFolder(), source.partial);
  fuzz::Check(Listing() == Written(source), "building the magazine changed its source folder");
  for (const std::string& message : built.errors) CheckSentence(message);
  for (const std::string& message : built.warnings) CheckSentence(message);
  if (!manifest) {
    fuzz::Check(built.errors.size() == 1 && built.errors[0] == fault && built.files.empty(),
                "a manifest that does not parse is not the one error");
    return;
  }
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : built.files) {
    fuzz::Check(SingleName(name) && name.find('\0') == std::string::npos,
                "a file built has a name outside the magazine folder");
    fuzz::Check(files.emplace(name, Bytes(bytes)).second, "two files are built under one name");
  }
  auto collides = [&](const std::string& name) {
    const std::string said = "two parts of the source are both written as " + emu::ShortPrintable(name) + ".";
    return std::find(built.errors.begin(), built.errors.end(), said) != built.errors.end();
  };
  for (const auto& [name, text] : encoded) {
    const std::string article = source::ArticleOfText(name);
    if (article.empty() || !text.errors.empty()) continue;
    const source::FileFacts& facts = manifest->Facts(article);
    std::string expected = Bytes(text.bytes);
    if (!facts.noEndMark) expected += '#';
    expected += Bytes(facts.tail);
    const std::string file = facts.name.empty() ? article : facts.name;
    const auto found = files.find(file);
    fuzz::Check((found != files.end() && found->second == expected) || collides(file),
                "an article's text is not built into its file");
  }
  for (const auto& [name, contents] : source.others) {
    const auto found = files.find(name);
    fuzz::Check((found != files.end() && found->second == contents) || collides(name),
                "a file of other/ is not built as it is");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return -1;
  const Source source = SourceOf(data, size);
  std::string fault;
  const std::optional<source::Manifest> manifest = source::ParseManifest(source.manifest, source::kManifestFile, fault);
  if (manifest) {
    CheckManifestRoundTrip(*manifest);
  } else {
    fuzz::Check(fault.starts_with("manifest.txt line "), "a manifest's fault names no line");
    CheckSentence(fault);
  }
  const CodePage page = manifest ? manifest->codePage : CodePage::kKamenicky;

  // As folio-unpack writes them: a link to an article the source has no
  // text of is known to be absent.
  std::bitset<256> absent;
  for (int id = source::kFirstArticle; id <= source::kLastArticle; ++id) absent.set(size_t(id));
  for (const auto& [name, contents] : source.texts) {
    const std::string article = source::ArticleOfText(name);
    if (article.starts_with("clanek.")) absent.reset(size_t(std::stoi(article.substr(7))));
  }
  std::map<std::string, source::EncodedText> encoded;
  for (const auto& [name, contents] : source.texts) {
    CheckBytesRoundTrip(contents, page, absent);
    encoded[name] = source::EncodeArticleText(contents, page);
  }
  if (Built(data, size)) CheckBuild(source, manifest, fault, encoded);
  return 0;
}
