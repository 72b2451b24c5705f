/*
 * Makes archive files for tests through libarchive: one function opens a configured writer on a
 * path, the other uses it to write entries of zero bytes. A writer goes through create, format,
 * open, entries, close and free in that order, and whoever gets one from NewArchiveWriter must
 * close and free it. Failures of libarchive come back as null or false.
 */
#include "tests/support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <string>
#include <vector>

namespace folio::test {

struct archive* NewArchiveWriter(const std::filesystem::path& path, ArchiveFormat format, const char* options) {
  struct archive* a = archive_write_new();
  if (a == nullptr) return nullptr;
  // ARCHIVE_FATAL sends kLha and kRar down the same failure path that frees `a`; both tar formats
  // fall to the last arm.
  const int set = format == ArchiveFormat::kZip        ? archive_write_set_format_zip(a)
                  : format == ArchiveFormat::kSevenZip ? archive_write_set_format_7zip(a)
                  : format == ArchiveFormat::kIso      ? archive_write_set_format_iso9660(a)
                  : format == ArchiveFormat::kLha || format == ArchiveFormat::kRar ? ARCHIVE_FATAL
                                                       : archive_write_set_format_pax_restricted(a);
  const bool ok = set == ARCHIVE_OK &&
                  (format != ArchiveFormat::kTarGzip || archive_write_add_filter_gzip(a) == ARCHIVE_OK) &&
                  (options == nullptr || archive_write_set_options(a, options) == ARCHIVE_OK) &&
                  archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  if (!ok) {
    archive_write_free(a);
    return nullptr;
  }
  return a;
}

bool WriteZeroArchive(const std::filesystem::path& path, ArchiveFormat format, uint64_t entryBytes,
                      uint32_t entries, bool sparse) {
  struct archive* a = NewArchiveWriter(path, format);
  if (a == nullptr) return false;
  const std::vector<uint8_t> block(1u << 20, 0);
  bool ok = true;
  for (uint32_t i = 0; ok && i < entries; ++i) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, ("zeros" + std::to_string(i)).c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, la_int64_t(entryBytes));
    if (sparse) archive_entry_sparse_add_entry(entry, 0, 1);
    ok = archive_write_header(a, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    // With entryBytes of 2.5 MiB the writes are 1 MiB, 1 MiB and 512 KiB; a sparse entry writes
    // just the one byte declared as data.
    for (uint64_t left = sparse ? 1 : entryBytes; ok && left > 0;) {
      const size_t n = size_t(std::min<uint64_t>(left, block.size()));
      ok = archive_write_data(a, block.data(), n) == la_ssize_t(n);
      left -= n;
    }
  }
  // Close stands first so that it runs even after a failed entry.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

}  // namespace folio::test
