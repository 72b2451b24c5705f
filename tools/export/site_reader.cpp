#include "tools/export/site_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "tools/common/archive_files.h"
#include "tools/export/export_site.h"

namespace folio::archive {

std::optional<std::string> WriteBrowserReader(const std::filesystem::path& reader, emu::MagazineSource& magazine,
                                              const ReaderFiles& files, OutputDirectory& out) {
  const std::string shown = "\"" + Printable(reader.string()) + "\"";
  std::error_code error;
  std::vector<std::filesystem::path> pageFiles;
  for (const auto& entry : std::filesystem::directory_iterator(reader, error)) {
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) pageFiles.push_back(entry.path());
  }
  if (error) return "the browser reader " + shown + " cannot be read: " + error.message() + ".";
  if (!std::filesystem::is_regular_file(reader / "index.html") ||
      !std::filesystem::is_regular_file(reader / "folio.js"))
    return shown + " is no built browser reader: it lacks index.html or folio.js (make web builds one).";
  std::sort(pageFiles.begin(), pageFiles.end());
  if (!out.MakeFolder(ReaderFolder) || !out.MakeFolder(ReaderMagazineFolder)) return std::string();
  for (const std::filesystem::path& file : pageFiles) {
    const std::string name = file.filename().string();
    if (!OutputDirectory::PlainName(name)) continue;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return "the browser reader's " + Printable(name) + " cannot be read.";
    if (!out.WriteBytes(std::string(ReaderFolder) + "/" + name, bytes)) return std::string();
  }
  return WriteReaderMagazine(magazine, files, out, ReaderMagazineFolder);
}

}  // namespace folio::archive
