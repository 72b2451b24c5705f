/*
 * Chooses the installed sample magazine when a command names none and the current directory holds
 * none. RunningProgram finds the executable, InstalledSampleMagazine looks for the sample at a
 * fixed path relative to it, and InstalledSampleInstead wraps what is found so that it can be read
 * but not written.
 */
#include "frontend/default_magazine.h"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "folio/build_info.h"

namespace folio::frontend {

namespace fs = std::filesystem;

namespace {

// A source that reads as another does and writes nothing.
class ReadOnlySource final : public emu::MagazineSource {
 public:
  explicit ReadOnlySource(std::shared_ptr<emu::MagazineSource> source) : source_(std::move(source)) {}
  std::optional<emu::SourceEntry> Find(std::string_view name) override { return source_->Find(name); }
  std::vector<std::string> Names() override { return source_->Names(); }
  std::optional<emu::OpenedFile> Open(const emu::SourceEntry& entry) override { return source_->Open(entry); }
  std::optional<emu::OpenedFile> FindAndOpen(std::string_view name) override { return source_->FindAndOpen(name); }
  // This and Writable are the wrapper's only own answers; the other calls are forwarded. The error
  // string is left as it was.
  std::unique_ptr<emu::ReplacementFile> Create(std::string_view, std::string&) override { return nullptr; }
  const std::string& Path() const override { return source_->Path(); }
  std::string Title() const override { return source_->Title(); }
  bool Writable() const override { return false; }

 private:
  std::shared_ptr<emu::MagazineSource> source_;
};

bool HoldsMagazine(const fs::path& directory) {
  std::error_code error;
  // With the error_code form a missing or unreachable path is simply false, not an exception, and
  // no source is made for it.
  return fs::is_directory(directory, error) && emu::HoldsMagazine(*emu::DirectorySource(directory));
}

}  // namespace

std::optional<fs::path> InstalledSampleMagazine(const fs::path& program) {
  // Normalised as text, without touching the disk: a path like /usr/bin/../share becomes
  // /usr/share.
  const fs::path sample = (program.parent_path() / fs::path(kSampleMagazineFromProgram)).lexically_normal();
  if (!HoldsMagazine(sample)) return std::nullopt;
  return sample;
}

std::shared_ptr<emu::MagazineSource> InstalledSampleInstead(const fs::path& currentDirectory,
                                                            const std::optional<fs::path>& program) {
  // The current directory is tested before the sample is looked for, which gives it precedence. An
  // unknown program path also ends here.
  if (!program || HoldsMagazine(currentDirectory)) return nullptr;
  const std::optional<fs::path> sample = InstalledSampleMagazine(*program);
  if (!sample) return nullptr;
  return std::make_shared<ReadOnlySource>(emu::DirectorySource(*sample));
}

std::optional<fs::path> RunningProgram() {
  std::error_code error;
  // On Linux this link names the running executable; where it cannot be read, the caller gets
  // nothing and no sample is used.
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return std::nullopt;
  return program;
}

}  // namespace folio::frontend
