// Writing archives with libarchive, for the tests and the benchmarks: the
// formats, and archives of zeros of any size, written a block at a time.
#pragma once

#include <cstdint>
#include <filesystem>

struct archive;

namespace folio::test {

enum class ArchiveFormat { kZip, kSevenZip, kTar, kTarGzip, kIso, kLha, kRar };

// A libarchive writer of `format` (not kLha nor kRar, which libarchive does
// not write) open on `path`, with libarchive's writer `options` if given
// ("7zip:compression=store"); null when it cannot be made.
struct archive* NewArchiveWriter(const std::filesystem::path& path, ArchiveFormat format,
                                 const char* options = nullptr);

// An archive of `entries` files ("zeros0", "zeros1" and on) of `entryBytes`
// zero bytes each: a bomb that unpacks to far more than the file holds.
// Sparse (tar only), each file is one hole, its zeros never written.
bool WriteZeroArchive(const std::filesystem::path& path, ArchiveFormat format, uint64_t entryBytes,
                      uint32_t entries = 1, bool sparse = false);

}  // namespace folio::test
