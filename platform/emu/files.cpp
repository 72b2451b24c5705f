// Files of the run-time: plain names in the machine's magazine source (a
// directory, or an archive held in memory), found case-insensitively as on a
// DOS disk, behind the emulator's own handles.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/emu/machine_internal.h"
#include "platform/emu/quoted.h"

namespace folio::emu::detail {

platform::Runtime::File RuntimeImpl::AddFile(OpenedFile file, std::string_view name,
                                             std::unique_ptr<ReplacementFile> created) {
  File handle = kFirstHandle;
  while (files_.count(handle) != 0) ++handle;  // the lowest free number, as DOS gives
  files_.emplace(handle, OpenFile{std::move(file), 0, std::string(name), std::move(created)});
  return handle;
}

void RuntimeImpl::FileFault(const std::string& name, const std::string& reason, bool renamed) {
  core_.fileFaults.push_back(renamed ? "folio: the file " + Quoted(name) + " is written, but " + reason + "."
                                     : "folio: the file " + Quoted(name) + " could not be written (" + reason +
                                           "); what it held before is kept.");
}

platform::Runtime::File RuntimeImpl::Open(std::string_view name) {
  std::optional<OpenedFile> opened = source_->FindAndOpen(name);
  core_.host.OnFileOpen(core_.pc, name, opened.has_value());
  if (!opened) {
    core_.Record("file.open-failed", name);
    return kNoFile;
  }
  core_.Record("file.open", name);
  return AddFile(std::move(*opened), name);
}

platform::Runtime::File RuntimeImpl::Create(std::string_view name) {
  std::string fault;
  std::unique_ptr<ReplacementFile> created = source_->Create(name, fault);
  if (!created) {
    if (!fault.empty()) FileFault(std::string(name), fault);
    core_.Record("file.create-failed", name);
    return kNoFile;
  }
  core_.Record("file.create", name);
  const int fd = ::fileno(created->get());
  return AddFile(OpenedFile{fd, nullptr}, name, std::move(created));
}

uint32_t RuntimeImpl::Read(File file, void* destination, uint32_t count) {
  const auto found = files_.find(file);
  if (found == files_.end() || destination == nullptr) return 0;
  OpenFile& open = found->second;
  count = std::min(count, kMaxTransfer);
  auto* bytes = static_cast<uint8_t*>(destination);
  if (open.file.bytes) {
    const std::vector<uint8_t>& held = *open.file.bytes;
    const size_t left = held.size() - std::min(open.position, held.size());
    const size_t moved = std::min<size_t>(count, left);
    if (moved > 0) std::memcpy(bytes, held.data() + open.position, moved);
    open.position += moved;
    return static_cast<uint32_t>(moved);
  }
  // A read that the file system does not answer ends as a short read: the
  // file then holds only what came before.
  if (open.file.fd < 0) return 0;
  uint32_t moved = 0;
  while (moved < count) {
    const int64_t n = io_.Read(open.file.fd, open.position, bytes + moved, count - moved, open.name);
    if (n <= 0) break;
    moved += static_cast<uint32_t>(n);
    open.position += size_t(n);
    // A short read is asked again, as it may end where the page cache's
    // pages do; one that reaches the size the file had when opened met its
    // end (what a file grew by since comes with the next request).
    if (open.file.size >= 0 && open.position >= uint64_t(open.file.size)) break;
  }
  return moved;
}

uint32_t RuntimeImpl::WriteFile(File file, const void* source, uint32_t count) {
  const auto found = files_.find(file);
  if (found == files_.end() || source == nullptr || !found->second.created) return 0;
  count = std::min(count, kMaxTransfer);
  // A write that falls short is kept by the file, which then is not put in place.
  return uint32_t(found->second.created->WriteNow({static_cast<const uint8_t*>(source), count}));
}

void RuntimeImpl::Close(File file) {
  const auto found = files_.find(file);
  if (found == files_.end()) return;
  if (std::unique_ptr<ReplacementFile>& created = found->second.created) {
    if (!created->Commit()) FileFault(found->second.name, created->Error(), created->Renamed());
  } else {
    CloseOpened(found->second.file, io_);
  }
  core_.Record("file.close", found->second.name);
  files_.erase(found);
}

}  // namespace folio::emu::detail
