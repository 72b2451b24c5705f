// A FUSE file system that the test process serves itself, speaking the
// kernel's protocol on /dev/fuse with no library: the regular files of a
// host folder, read-only, except that the reads (or the opens) of one of
// them are held unanswered, as on a network or FUSE mount that stopped
// answering. Mounting needs root and /dev/fuse.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace folio::test {

class HungFileMount {
 public:
  enum class Held : uint8_t { kReads, kOpens };

  // Serves the files of `source`; the reads or opens of `hungName` are held.
  HungFileMount(std::filesystem::path source, std::string hungName, Held held = Held::kReads);
  // Answers what it holds, unmounts and stops.
  ~HungFileMount();
  HungFileMount(const HungFileMount&) = delete;
  HungFileMount& operator=(const HungFileMount&) = delete;

  // Mounts at `at` (an empty folder); empty, or why it cannot.
  std::string Mount(const std::filesystem::path& at);
  // True once a read (or open) of the held file has come and not been answered.
  bool HoldsARead() const { return held_.load(); }
  // Answers what it holds (with an I/O error) and every later one at once.
  void Release();
  // Answers what it holds as if the file system had only been slow (a read
  // with the file's bytes at its offset, an open with its file), and every
  // later one as any other file's.
  void Resume();
  // How many calls it holds unanswered now.
  size_t Holding();
  // Binds the served file `name` over the file `over` (another folder's)
  // until the mount goes.
  std::string BindFile(const std::string& name, const std::filesystem::path& over);

 private:
  struct File {
    std::string name;
    std::filesystem::path path;
  };
  void Serve();
  // A call held unanswered, with what its answer needs.
  struct HeldCall {
    uint64_t unique = 0;
    uint64_t node = 0;
    bool open = false;    // else a read
    uint64_t offset = 0;  // of a read
    uint32_t size = 0;
  };
  void Reply(uint64_t unique, int error, const void* data = nullptr, size_t size = 0);
  void Answer(const std::vector<uint8_t>& request);
  // Answers a held or a resumed call as the file system would.
  void AnswerOpen(uint64_t unique, uint64_t node, bool file);
  void AnswerRead(const HeldCall& call);
  // Keeps the call unanswered; false once released or resumed (it is
  // answered then).
  bool Hold(const HeldCall& call);

  std::filesystem::path source_;
  std::string hungName_;
  Held heldKind_;
  std::vector<File> files_;
  std::vector<std::filesystem::path> bound_;  // node 2 + i
  std::filesystem::path at_;
  int device_ = -1;
  int stop_[2] = {-1, -1};
  std::thread server_;
  std::mutex mutex_;
  std::vector<HeldCall> heldCalls_;
  bool released_ = false;
  bool resumed_ = false;
  std::atomic<bool> held_{false};
};

}  // namespace folio::test
