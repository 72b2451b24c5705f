/*
 * Lookups answer at once, from the folder or else from the files still to come; opening waits
 * first, then takes what the folder holds.
 */
#include "frontend/web/arriving_source.h"

namespace folio::frontend::web {

std::optional<emu::SourceEntry> ArrivingSource::Find(std::string_view name) {
  if (std::optional<emu::SourceEntry> entry = folder_->Find(name)) return entry;
  const std::optional<uint64_t> size = arrivals_.Coming(name);
  if (!size) return std::nullopt;
  return emu::SourceEntry{std::string(name), emu::SourceEntryKind::kRegular, *size};
}

void ArrivingSource::AwaitArrival(std::string_view name) {
  // Await may return true before the file is there, so Coming is asked again after each wait.
  while (arrivals_.Coming(name) && arrivals_.Await(name)) {
  }
}

std::optional<emu::OpenedFile> ArrivingSource::Open(const emu::SourceEntry& entry) {
  AwaitArrival(entry.name);
  // The entry may be one Find made before the file came, so the folder is asked for its own.
  const std::optional<emu::SourceEntry> arrived = folder_->Find(entry.name);
  if (!arrived) return std::nullopt;
  return folder_->Open(*arrived);
}

std::optional<emu::OpenedFile> ArrivingSource::FindAndOpen(std::string_view name) {
  AwaitArrival(name);
  return folder_->FindAndOpen(name);
}

}  // namespace folio::frontend::web
