/*
 * Runs a small FUSE server on a thread of the test process. Mount starts Serve, which reads one
 * request at a time and passes it to Answer, which replies at once or parks the call through Hold.
 * Release and Resume take the parked calls and answer them, from a test's thread or, for Release,
 * also from Serve. The mutex guards the parked list and the two flags that end holding; files_ is
 * filled in the constructor and not changed afterwards, so it is read without the lock. Node 1 is
 * the root folder and node i + 2 is files_[i].
 */
#include "tests/support/hung_mount.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace folio::test {

namespace {

constexpr uint64_t kRootNode = FUSE_ROOT_ID;
constexpr uint32_t kMaxWrite = 65536;

fuse_attr AttrOf(uint64_t node, const struct stat& info, bool folder) {
  fuse_attr attr{};
  attr.ino = node;
  attr.size = folder ? 0 : uint64_t(info.st_size);
  // Blocks are units of 512 bytes, rounded up: a size of 1000 gives (1000 + 511) / 512 = 2.
  attr.blocks = (attr.size + 511) / 512;
  attr.mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  attr.nlink = folder ? 2 : 1;
  attr.blksize = 4096;
  attr.mtime = attr.ctime = attr.atime = uint64_t(info.st_mtim.tv_sec);
  return attr;
}

}  // namespace

HungFileMount::HungFileMount(std::filesystem::path source, std::string hungName, Held held)
    : source_(std::move(source)), hungName_(std::move(hungName)), heldKind_(held) {
  for (const auto& entry : std::filesystem::directory_iterator(source_))
    if (entry.is_regular_file()) files_.push_back({entry.path().filename().string(), entry.path()});
  // Node numbers are positions in this list, so it must keep its order once mounted;
  // directory_iterator promises no order of its own.
  std::sort(files_.begin(), files_.end(), [](const File& a, const File& b) { return a.name < b.name; });
}

HungFileMount::~HungFileMount() {
  // The order matters: parked calls are answered first so that no process stays blocked in one,
  // the binds go before the mount they come from, and the descriptors close only after the join,
  // as the server uses them until then.
  Release();
  for (const std::filesystem::path& over : bound_) ::umount2(over.c_str(), MNT_DETACH);
  if (!at_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
  if (server_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_[1], &stop, 1);
    server_.join();
  }
  // The last descriptor of the device going aborts the connection.
  for (const int fd : {device_, stop_[0], stop_[1]})
    if (fd >= 0) ::close(fd);
}

std::string HungFileMount::Mount(const std::filesystem::path& at) {
  device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device_ < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
  const std::string options = "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=" +
                              std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
  // The kernel queues its FUSE_INIT on the device and mount returns without waiting for the
  // answer, so the server thread can start afterwards.
  if (::mount("folio-test", at.c_str(), "fuse", MS_NOSUID | MS_NODEV | MS_RDONLY, options.c_str()) != 0)
    return std::string("the FUSE mount failed: ") + std::strerror(errno);
  // Set only after the mount has succeeded, as the destructor unmounts whatever at_ names.
  at_ = at;
  if (::pipe2(stop_, O_CLOEXEC) != 0) return "no pipe";
  server_ = std::thread([this] { Serve(); });
  return {};
}

std::string HungFileMount::BindFile(const std::string& name, const std::filesystem::path& over) {
  // Looking up the source path goes through this mount, so Serve must already be running to answer
  // it.
  if (::mount((at_ / name).c_str(), over.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return std::string("the bind mount failed: ") + std::strerror(errno);
  bound_.push_back(over);
  return {};
}

void HungFileMount::Release() {
  std::vector<HeldCall> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag and the swap share one critical section: a call that comes in is either in the list
    // taken here or finds the flag set in Hold, so none stays parked. The replies are written
    // after the lock is dropped.
    released_ = true;
    held.swap(heldCalls_);
  }
  for (const HeldCall& call : held) Reply(call.unique, EIO);
}

void HungFileMount::Resume() {
  std::vector<HeldCall> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    resumed_ = true;
    held.swap(heldCalls_);
  }
  for (const HeldCall& call : held) {
    if (call.open) AnswerOpen(call.unique, call.node, true);
    else AnswerRead(call);
  }
}

size_t HungFileMount::Holding() {
  std::lock_guard<std::mutex> lock(mutex_);
  return heldCalls_.size();
}

bool HungFileMount::Hold(const HeldCall& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (released_ || resumed_) return false;
  heldCalls_.push_back(call);
  held_ = true;
  return true;
}

void HungFileMount::AnswerOpen(uint64_t unique, uint64_t node, bool file) {
  fuse_open_out out{};
  out.fh = node;
  out.open_flags = file ? FOPEN_DIRECT_IO : 0;  // every read comes here
  Reply(unique, 0, &out, sizeof out);
}

// Opens the source afresh for each read, so no descriptor outlives the call. Near the end of the
// file the answer is short: of 10 bytes, a read of 4096 at offset 8 gives 2, and at offset 10
// gives 0, the end of the file.
void HungFileMount::AnswerRead(const HeldCall& call) {
  const File* file = call.node >= 2 && call.node - 2 < files_.size() ? &files_[call.node - 2] : nullptr;
  std::vector<uint8_t> bytes(call.size);
  const int fd = file == nullptr ? -1 : ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t n = fd < 0 ? -1 : ::pread(fd, bytes.data(), bytes.size(), off_t(call.offset));
  if (fd >= 0) ::close(fd);
  if (n < 0) Reply(call.unique, EIO);
  else Reply(call.unique, 0, bytes.data(), size_t(n));
}

void HungFileMount::Serve() {
  std::vector<uint8_t> buffer(kMaxWrite + 4096);
  // A safety net only, never what a test waits for: a program that blocks
  // on a held call (a fault) would otherwise be held by the kernel for
  // good, as this server is its only way out.
  constexpr auto kLongestHold = std::chrono::seconds(60);
  std::optional<std::chrono::steady_clock::time_point> heldSince;
  for (;;) {
    pollfd fds[2] = {{device_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // Wakes at least once a second, so the time limit is checked even when no request comes.
    const int ready = ::poll(fds, 2, 1000);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (held_ && !heldSince) heldSince = std::chrono::steady_clock::now();
    // The time counts from the first call held, not from each one.
    if (heldSince && std::chrono::steady_clock::now() - *heldSince > kLongestHold) Release();
    if (ready == 0) continue;
    if (fds[1].revents != 0) return;
    const ssize_t n = ::read(device_, buffer.data(), buffer.size());
    // ENOENT means that the request was withdrawn before it could be read, which concerns that
    // request alone.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
    if (n < ssize_t(sizeof(fuse_in_header))) return;  // unmounted
    Answer(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n));
  }
}

void HungFileMount::Reply(uint64_t unique, int error, const void* data, size_t size) {
  // An error goes out as the bare header. The length counts the header too, so 10 bytes of data
  // make 16 + 10 = 26. Header and data must leave in a single write, as the kernel takes each
  // write as one whole answer.
  std::vector<uint8_t> out(sizeof(fuse_out_header) + (error == 0 ? size : 0));
  fuse_out_header header{};
  header.len = uint32_t(out.size());
  header.error = -error;
  header.unique = unique;
  std::memcpy(out.data(), &header, sizeof header);
  if (error == 0 && size > 0) std::memcpy(out.data() + sizeof header, data, size);
  [[maybe_unused]] const ssize_t written = ::write(device_, out.data(), out.size());
}

void HungFileMount::Answer(const std::vector<uint8_t>& request) {
  fuse_in_header in{};
  std::memcpy(&in, request.data(), sizeof in);
  const uint8_t* body = request.data() + sizeof in;
  const size_t bodySize = request.size() - sizeof in;
  const auto fileOf = [&](uint64_t node) -> const File* {
    return node >= 2 && node - 2 < files_.size() ? &files_[node - 2] : nullptr;
  };
  const auto attrOf = [&](uint64_t node, fuse_attr& attr) {
    struct stat info {};
    if (node == kRootNode) {
      if (::stat(source_.c_str(), &info) != 0) return false;
      attr = AttrOf(node, info, true);
      return true;
    }
    const File* file = fileOf(node);
    if (file == nullptr || ::stat(file->path.c_str(), &info) != 0) return false;
    attr = AttrOf(node, info, false);
    return true;
  };
  switch (in.opcode) {
    case FUSE_INIT: {
      fuse_init_out out{};
      out.major = FUSE_KERNEL_VERSION;
      out.minor = FUSE_KERNEL_MINOR_VERSION;
      out.max_write = kMaxWrite;
      out.time_gran = 1;
      Reply(in.unique, 0, &out, sizeof out);
      return;
    }
    case FUSE_LOOKUP: {
      const std::string name(reinterpret_cast<const char*>(body), strnlen(reinterpret_cast<const char*>(body), bodySize));
      const auto found = std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.name == name; });
      // The validity times stay zero, so the kernel does not rely on a cached name or attributes
      // but asks again.
      fuse_entry_out out{};
      if (in.nodeid != kRootNode || found == files_.end() ||
          !attrOf(uint64_t(found - files_.begin()) + 2, out.attr)) {
        Reply(in.unique, ENOENT);
        return;
      }
      out.nodeid = out.attr.ino;
      Reply(in.unique, 0, &out, sizeof out);
      return;
    }
    case FUSE_GETATTR: {
      fuse_attr_out out{};
      if (!attrOf(in.nodeid, out.attr)) {
        Reply(in.unique, ENOENT);
        return;
      }
      Reply(in.unique, 0, &out, sizeof out);
      return;
    }
    case FUSE_OPEN:
      // Hold refuses once released or resumed, and the open is then answered like any other.
      if (heldKind_ == Held::kOpens && fileOf(in.nodeid) != nullptr && fileOf(in.nodeid)->name == hungName_ &&
          Hold({in.unique, in.nodeid, true, 0, 0}))
        return;
      AnswerOpen(in.unique, in.nodeid, true);
      return;
    case FUSE_OPENDIR:
      AnswerOpen(in.unique, in.nodeid, false);
      return;
    case FUSE_READ: {
      fuse_read_in read{};
      std::memcpy(&read, body, std::min(bodySize, sizeof read));
      const File* file = fileOf(in.nodeid);
      if (file == nullptr) {
        Reply(in.unique, EIO);
        return;
      }
      const HeldCall call{in.unique, in.nodeid, false, read.offset, read.size};
      if (heldKind_ != Held::kReads || file->name != hungName_) {
        AnswerRead(call);
        return;
      }
      if (Hold(call)) return;
      // Hold has refused, so at least one flag is set: resumed_ gives the file's bytes, released_
      // alone an I/O error.
      bool resumed;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        resumed = resumed_;
      }
      if (resumed) AnswerRead(call);
      else Reply(in.unique, EIO);
      return;
    }
    case FUSE_READDIR: {
      fuse_read_in read{};
      std::memcpy(&read, body, std::min(bodySize, sizeof read));
      std::vector<uint8_t> out;
      // The offset is the index of the next file to list, and each record carries the index after
      // its own. If a reply has room for two of three files, they carry 1 and 2, and the next
      // request comes with offset 2. An offset past the last file gives an empty reply, which ends
      // the listing.
      for (uint64_t i = read.offset; i < files_.size(); ++i) {
        const std::string& name = files_[i].name;
        // Records are padded to 8 bytes: a name of 5 letters takes 24 + 5 = 29, padded to 32.
        const size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
        if (out.size() + size > read.size) break;
        std::vector<uint8_t> record(size, 0);
        fuse_dirent dirent{};
        dirent.ino = i + 2;
        dirent.off = i + 1;
        dirent.namelen = uint32_t(name.size());
        dirent.type = DT_REG;
        std::memcpy(record.data(), &dirent, FUSE_NAME_OFFSET);
        std::memcpy(record.data() + FUSE_NAME_OFFSET, name.data(), name.size());
        out.insert(out.end(), record.begin(), record.end());
      }
      Reply(in.unique, 0, out.data(), out.size());
      return;
    }
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
      Reply(in.unique, 0);
      return;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
      return;  // no answer is expected
    case FUSE_CREATE:
    case FUSE_MKNOD:
    case FUSE_MKDIR:
    case FUSE_UNLINK:
    case FUSE_RENAME:
    case FUSE_RENAME2:
    case FUSE_SETATTR:
      Reply(in.unique, EROFS);
      return;
    default:
      // Tells the kernel that the file system lacks this operation, so the caller is not left
      // waiting.
      Reply(in.unique, ENOSYS);
      return;
  }
}

}  // namespace folio::test
