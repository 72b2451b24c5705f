/*
 * Copies a built browser reader into a site and puts the magazine's files where it opens them.
 * ReadBrowserReader takes the page files into memory, WriteBrowserReader then makes the folders
 * and writes them, and WriteReaderMagazine adds the magazine last. Faults come back as sentences,
 * an empty one standing for an error that the output directory holds.
 */
#include "tools/export/site_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "tools/common/archive_files.h"
#include "tools/export/export_site.h"

namespace folio::archive {

bool IsBuiltReader(const std::filesystem::path& dir) {
  std::error_code error;
  return std::filesystem::is_regular_file(dir / "index.html", error) &&
         std::filesystem::is_regular_file(dir / "folio.js", error);
}

std::optional<std::string> ReadBrowserReader(const std::filesystem::path& reader,
                                             std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  const std::string shown = "\"" + Printable(reader.string()) + "\"";
  std::error_code error;
  std::vector<std::filesystem::path> pageFiles;
  for (const auto& entry : std::filesystem::directory_iterator(reader, error)) {
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) pageFiles.push_back(entry.path());
  }
  // Asked before the check for a built reader, so that a folder that cannot be opened is reported
  // as such and not as one that lacks its files.
  if (error) return "the browser reader " + shown + " cannot be read: " + error.message() + ".";
  if (!IsBuiltReader(reader))
    return shown + " is no built browser reader: it lacks index.html or folio.js (make web builds one).";
  // A directory is listed in no set order; sorting gives the same order on each run.
  std::sort(pageFiles.begin(), pageFiles.end());
  for (const std::filesystem::path& file : pageFiles) {
    const std::string name = file.filename().string();
    if (!OutputDirectory::PlainName(name)) continue;
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return "the browser reader's " + Printable(name) + " cannot be read.";
    files.emplace_back(name, std::move(bytes));
  }
  return std::nullopt;
}

std::optional<std::string> WriteBrowserReader(const std::filesystem::path& reader, emu::MagazineSource& magazine,
                                              const ReaderFiles& files, OutputDirectory& out) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> pageFiles;
  // Read whole before any folder is made, so an unusable reader leaves the output as it was.
  if (std::optional<std::string> fault = ReadBrowserReader(reader, pageFiles)) return fault;
  if (!out.MakeFolder(ReaderFolder) || !out.MakeFolder(ReaderMagazineFolder)) return std::string();
  for (const auto& [name, bytes] : pageFiles)
    if (!out.WriteBytes(std::string(ReaderFolder) + "/" + name, bytes)) return std::string();
  return WriteReaderMagazine(magazine, files, out, ReaderMagazineFolder);
}

}  // namespace folio::archive
