#include "frontend/common/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "frontend/common/png.h"

namespace folio::frontend {

std::vector<uint8_t> ScreenDump(const emu::EmulatedPc& pc) {
  const std::span<const uint8_t> memory = pc.DisplayMemory();
  const std::array<uint8_t, 768>& registers = pc.ColourRegisters();
  std::vector<uint8_t> dump;
  dump.reserve(kScreenDumpBytes);
  dump.insert(dump.end(), memory.begin(), memory.begin() + kVisibleScreenBytes);
  dump.insert(dump.end(), registers.begin(), registers.end());
  return dump;
}

namespace {

// A capture file opened inside its directory without following links; on a
// failed write the file is removed again.
class CaptureFile {
 public:
  CaptureFile(const std::filesystem::path& directory, const std::filesystem::path& name) {
    if (name.empty() || name.is_absolute()) return;
    int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::filesystem::path> parts(name.begin(), name.end());
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
      const std::string part = parts[i].string();
      if (part == "..") {
        ::close(dir);
        return;
      }
      ::mkdirat(dir, part.c_str(), 0755);
      const int sub = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(dir);
      dir = sub;
    }
    if (dir < 0) return;
    leaf_ = parts.back().string();
    const int fd = leaf_ == ".." ? -1
                                 : ::openat(dir, leaf_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat info {};
    // Truncated only once it is known to be a regular file with no other name.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
        ::ftruncate(fd, 0) == 0) {
      file_ = ::fdopen(fd, "wb");
    }
    if (!file_ && fd >= 0) ::close(fd);
    if (file_) dir_ = dir;
    else ::close(dir);
  }
  ~CaptureFile() {
    if (file_) std::fclose(file_);
    if (dir_ >= 0) ::close(dir_);
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  std::FILE* get() const { return file_; }

  // Closes the file; removes it unless everything was written.
  bool Finish(bool written) {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed) return true;
    ::unlinkat(dir_, leaf_.c_str(), 0);
    return false;
  }

 private:
  std::FILE* file_ = nullptr;
  int dir_ = -1;
  std::string leaf_;
};

}  // namespace

bool WriteScreenDump(const std::filesystem::path& directory, const std::filesystem::path& name,
                     const emu::EmulatedPc& pc) {
  CaptureFile file(directory, name);
  if (!file.get()) return false;
  const std::vector<uint8_t> dump = ScreenDump(pc);
  return file.Finish(std::fwrite(dump.data(), 1, dump.size(), file.get()) == dump.size());
}

bool WriteScreenPng(const std::filesystem::path& directory, const std::filesystem::path& name,
                    const emu::EmulatedPc& pc) {
  CaptureFile file(directory, name);
  if (!file.get()) return false;
  const std::vector<uint8_t> rgb = pc.VisibleScreenRgb();
  return file.Finish(WritePng(file.get(), rgb, kScreenWidth, kScreenHeight));
}

}  // namespace folio::frontend
