// A published magazine's folder while its files still come: the reader
// starts once the page has the list of files, and a file it opens that has
// not come yet is waited for, so that it reads every file as it would from
// a disk that holds them all.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emu/magazine_source.h"

namespace folio::frontend::web {

// The page's side: which files are still to come, and the waits for them.
class Arrivals {
 public:
  virtual ~Arrivals() = default;
  // The size of the file still to come that a lookup of `name`, ignoring
  // letter case, finds; none when no such file is coming (it has come, or
  // its load was given up).
  virtual std::optional<uint64_t> Coming(std::string_view name) = 0;
  // The reader waits for `name`: the page fetches it first, and the browser
  // gets a turn. False when the run is to end: the file is then taken as it
  // stands.
  virtual bool Await(std::string_view name) = 0;
};

class ArrivingSource final : public emu::MagazineSource {
 public:
  ArrivingSource(std::shared_ptr<emu::MagazineSource> folder, Arrivals& arrivals)
      : folder_(std::move(folder)), arrivals_(arrivals) {}

  // A file still to come is found as the regular file it will be (by the
  // name asked, with its listed size).
  std::optional<emu::SourceEntry> Find(std::string_view name) override;
  // The files that have come.
  std::vector<std::string> Names() override { return folder_->Names(); }
  std::optional<emu::OpenedFile> Open(const emu::SourceEntry& entry) override;
  std::optional<emu::OpenedFile> FindAndOpen(std::string_view name) override;
  std::unique_ptr<emu::ReplacementFile> Create(std::string_view name, std::string& fault) override {
    return folder_->Create(name, fault);
  }
  const std::string& Path() const override { return folder_->Path(); }
  std::string Title() const override { return folder_->Title(); }
  bool Writable() const override { return folder_->Writable(); }

 private:
  void AwaitArrival(std::string_view name);

  std::shared_ptr<emu::MagazineSource> folder_;
  Arrivals& arrivals_;
};

}  // namespace folio::frontend::web
