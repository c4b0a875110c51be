#include "output/ReplacingFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/ContentDigest.h"
#include "output/SystemCalls.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

constexpr std::string_view kIncomplete = ".incomplete-XXXXXX";
// Used when the target's own name leaves no room for the suffix within the folder's name limit.
constexpr std::string_view kShortName = "incomplete-output-XXXXXX";
constexpr std::string_view kStandardOutput = "standard output";

std::string FolderOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

std::string Reason(int error) { return std::strerror(error); }

// A visible name beside the target that says what it is, so that a file left by kill -9 can be
// recognised and deleted: "dir/run1.txt.csv.incomplete-XXXXXX" for mkstemp.
std::string TemporaryPattern(const std::string& target) { return target + std::string(kIncomplete); }

system::Calls& Sys() { return system::Current(); }

int MakeTemporary(const std::string& pattern, std::string& name) {
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  const int fd = Sys().Mkstemp(text.data());
  if (fd >= 0) name = text.data();
  return fd;
}

// "dir/run1.txt.csv.incomplete-XXXXXX", or where that name is too long, a shorter one.
int MakeTemporaryBeside(const std::string& target, std::string& name) {
  const int fd = MakeTemporary(TemporaryPattern(target), name);
  if (fd < 0 && errno == ENAMETOOLONG) return MakeTemporary(FolderOf(target) + std::string(kShortName), name);
  return fd;
}

// The names a signal must remove: fixed slots the handler reads without locking or allocating.
// A slot's name is written only while the slot is Filling, and read by the handler only once it
// has taken the slot from Ready to Removing, so the name it reads is never being rewritten or
// given up by another thread at that moment.
enum SlotState : int { kFree, kFilling, kReady, kRemoving };
struct PendingName {
  std::atomic<int> State{kFree};
  std::array<char, PATH_MAX> Name{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");
std::array<PendingName, 16> pending{};
std::once_flag handlersInstalled;
// Every signal whose usual action ends the process and that comes from outside it; the faults
// (SIGSEGV and the like) are left to the runtime, which reports them.
constexpr std::array kEndingSignals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                                       SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};

extern "C" void RemovePendingAndEnd(int signal) {
  for (auto& slot : pending) {
    int ready = kReady;
    if (slot.State.compare_exchange_strong(ready, kRemoving)) ::unlink(slot.Name.data());
  }
  // The signal's usual action then ends the process with the status its sender expects.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A signal the caller chose to ignore (nohup) stays ignored, and one that someone else handles
// (a profiler, a sanitizer) stays theirs.
void SetIfUsual(int signal, void (*handler)(int)) {
  struct sigaction action {};
  if (Sys().Sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) return;
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  Sys().Sigaction(signal, &action, nullptr);
}

void InstallHandlers() {
  for (int signal : kEndingSignals) SetIfUsual(signal, RemovePendingAndEnd);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) SetIfUsual(signal, RemovePendingAndEnd);
  SetIfUsual(SIGPIPE, SIG_IGN);
  SetIfUsual(SIGXFSZ, SIG_IGN);
}

PendingName* Register(const std::string& name) {
  if (name.size() >= PATH_MAX) return nullptr;
  for (auto& slot : pending) {
    int free = kFree;
    if (!slot.State.compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(slot.Name.data(), name.c_str(), name.size() + 1);
    slot.State.store(kReady);
    return &slot;
  }
  return nullptr;  // more outputs at once than slots: those are left to the destructor alone
}

// A slot the handler has taken stays its own: it is removing the file and ending the process.
void Unregister(PendingName*& slot) {
  int ready = kReady;
  if (slot) slot->State.compare_exchange_strong(ready, kFree);
  slot = nullptr;
}

// An output that replaces a file keeps that file's permission bits and, where allowed, its group;
// a new one gets the usual mode. A symbolic link at the target is replaced, not followed.
bool GiveMode(int fd, const std::string& target) {
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    // Fails where the user is not a member of that group; the file then keeps the user's own.
    [[maybe_unused]] const int grouped = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    return ::fchmod(fd, existing.st_mode & 07777) == 0;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, 0666 & ~mask) == 0;
}

// Whether the target exists and is something a rename must not replace; a folder is refused.
bool WrittenInPlace(const std::string& target) {
  struct stat info {};
  if (Sys().Stat(target.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) throw Error(target + ": is a folder; the output must name a file");
  return !S_ISREG(info.st_mode);
}

// A name longer than its folder allows fails here, before the work, not at the final rename.
void RequireNameFits(const std::string& target) {
  if (const auto tooLong = NameTooLong(target)) throw Error(target + ": " + *tooLong);
}

// Writes straight to a file descriptor and keeps the reason of the first failed write, so that
// the message names it however late the failure is found.
class DescriptorBuffer : public std::streambuf {
 public:
  void Attach(int fd) {
    fd_ = fd;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  int Failure() const { return failure_; }
  // Of the bytes written out so far: call after a sync.
  std::string Digest() const { return digest_.Hex(); }
  std::uint64_t Written() const { return written_ + static_cast<std::uint64_t>(pptr() - pbase()); }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (size > epptr() - pptr()) {
      if (!Drain()) return 0;
      // Large blocks (the writers hand over a megabyte at a time) skip the copy.
      if (size >= static_cast<std::streamsize>(buffer_.size())) {
        return WriteAll(data, static_cast<std::size_t>(size)) ? size : 0;
      }
    }
    std::memcpy(pptr(), data, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return WriteAll(buffer_.data(), size);
  }

  bool WriteAll(const char* data, std::size_t size) {
    while (size > 0 && failure_ == 0) {
      const ssize_t written = Sys().Write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failure_ = written < 0 ? errno : EIO;
        break;
      }
      digest_.Add(std::string_view(data, static_cast<std::size_t>(written)));
      data += written;
      size -= static_cast<std::size_t>(written);
      written_ += static_cast<std::uint64_t>(written);
    }
    return failure_ == 0;
  }

  int fd_ = -1;
  int failure_ = 0;
  std::uint64_t written_ = 0;
  ContentDigest digest_;
  std::array<char, std::size_t{64} * 1024> buffer_{};
};

// What a lock file holds, so that a file of that name the program did not make is told from one
// it made: only such a file is ever taken over or removed.
constexpr std::string_view kLockText =
    "This file locks a set of outputs while a run replaces them; it is removed when the run ends.\n";
constexpr auto kQuietWait = std::chrono::seconds(1);

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// An exclusive lock held through a file of its own. The file is removed when the lock is let go,
// so a waiting run that then holds the lock of a removed file takes the new one instead. A new
// lock file is written and locked under a temporary name and linked into place, so that the name
// never shows a lock file without its text.
class LockFile {
 public:
  explicit LockFile(std::string name) : name_(std::move(name)) {
    while (!TryTake()) {
    }
    pending_ = Register(name_);
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile() {
    Unregister(pending_);
    if (StillNamed()) Sys().Unlink(name_.c_str());
    Sys().Close(fd_);
  }

 private:
  bool TryTake() { return Create() || Join(); }

  [[noreturn]] void Fail(const std::string& what, int error) const {
    throw Error(name_ + ": cannot " + what + ": " + Reason(error));
  }

  // Whether the name still stands for the file whose lock is held.
  bool StillNamed() const {
    struct stat held {};
    struct stat named {};
    return Sys().Fstat(fd_, &held) == 0 && Sys().Stat(name_.c_str(), &named) == 0 && SameFile(held, named);
  }

  // A new lock file in place, locked: false when the name is taken.
  bool Create() {
    std::string temporary;
    const int fd = MakeTemporaryBeside(name_, temporary);
    if (fd < 0) Fail("create the lock file of the outputs", errno);
    PendingName* slot = Register(temporary);
    // Runs of other users that share the folder read the lock file to know it for one.
    GiveMode(fd, name_);
    const ssize_t written = Sys().Write(fd, kLockText.data(), kLockText.size());
    const int error = written < 0                                         ? errno
                      : written != static_cast<ssize_t>(kLockText.size()) ? ENOSPC
                      : Sys().Flock(fd, LOCK_EX) != 0                     ? errno
                                                                          : 0;
    const bool linked = error == 0 && Sys().Link(temporary.c_str(), name_.c_str()) == 0;
    const int linkError = errno;
    Sys().Unlink(temporary.c_str());
    Unregister(slot);
    if (linked) {
      fd_ = fd;
      return true;
    }
    Sys().Close(fd);
    if (error != 0) Fail("create the lock file of the outputs", error);
    if (linkError != EEXIST) Fail("create the lock file of the outputs", linkError);
    return false;
  }

  // The lock of the file already at the name, once it is known to be a lock file and let go;
  // false when that file is gone meanwhile.
  bool Join() {
    fd_ = OpenExisting(name_);
    if (fd_ < 0) return false;
    try {
      Wait();
    } catch (...) {
      Sys().Close(fd_);
      throw;
    }
    if (StillNamed()) return true;
    Sys().Close(fd_);
    return false;
  }

 public:
  // The lock file at `name`, opened once it is known to be one: -1 when there is none, Error when
  // something else stands there.
  static int OpenExisting(const std::string& name) {
    const int fd = Sys().Open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0 && errno == ENOENT) return -1;
    if (fd < 0 && errno == ELOOP) throw Error(name + NotALock("a symbolic link"));
    if (fd < 0) throw Error(name + ": cannot open the lock file of the outputs: " + Reason(errno));
    try {
      RequireLockText(fd, name);
    } catch (...) {
      Sys().Close(fd);
      throw;
    }
    return fd;
  }

 private:
  static std::string NotALock(const std::string& what) {
    return ": is not a lock file of this program's (it is " + what + "); move it away, or choose another output name";
  }

  static void RequireLockText(int fd, const std::string& name) {
    const auto fail = [&name](int error) {
      throw Error(name + ": cannot read the lock file of the outputs: " + Reason(error));
    };
    struct stat info {};
    if (Sys().Fstat(fd, &info) != 0) fail(errno);
    if (!S_ISREG(info.st_mode)) throw Error(name + NotALock("not an ordinary file"));
    std::array<char, kLockText.size() + 1> text{};
    const ssize_t read = Sys().Read(fd, text.data(), text.size());
    if (read < 0) fail(errno);
    if (std::string_view(text.data(), static_cast<std::size_t>(read)) != kLockText) {
      throw Error(name + NotALock("a file of other content"));
    }
  }

  // Takes the lock, saying so when another run holds it longer than a moment.
  void Wait() const {
    const auto quietUntil = std::chrono::steady_clock::now() + kQuietWait;
    bool told = false;
    while (Sys().Flock(fd_, LOCK_EX | (told ? 0 : LOCK_NB)) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) Fail("lock the outputs", errno);
      if (std::chrono::steady_clock::now() < quietUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      std::cerr << "waiting for " << name_ << ", held by another run" << std::endl;
      told = true;
    }
  }

  std::string name_;
  int fd_ = -1;
  PendingName* pending_ = nullptr;
};

// The name an output is known by in messages and summaries.
std::string OutputName(const std::string& target) { return target == "-" ? std::string(kStandardOutput) : target; }

}  // namespace

std::optional<std::string> NameTooLong(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::size_t length = target.size() - folder.size();
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0 || length <= static_cast<std::size_t>(limit)) return std::nullopt;
  return "the file name is " + std::to_string(length) + " bytes long; its folder allows at most " +
         std::to_string(limit);
}

struct ReplacingFile::Impl {
  std::string Target;
  std::string Name;
  std::string Temporary;  // empty where the target is written in place
  int Fd = -1;
  DescriptorBuffer Buffer;
  std::ostream Stream{&Buffer};
  PendingName* Pending = nullptr;
  bool Committed = false;

  void OpenInPlace() {
    Fd = Target == "-" ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0) : OpenDevice();
    if (Fd < 0) throw Error(Name + ": cannot open for writing: " + Reason(errno));
  }

  // A named pipe nobody reads yet would hold the open without a word: the wait is told.
  int OpenDevice() const {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    const int fd = Sys().Open(Target.c_str(), flags | O_NONBLOCK, 0);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    struct stat info {};
    if (errno != ENXIO || Sys().Stat(Target.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return -1;
    std::cerr << "waiting for a reader of the named pipe " << Target << std::endl;
    return Sys().Open(Target.c_str(), flags, 0);
  }

  void CreateTemporary() {
    RequireNameFits(Target);
    Fd = MakeTemporaryBeside(Target, Temporary);
    if (Fd < 0) throw Error(Target + ": cannot create a temporary file in its folder: " + Reason(errno));
    Pending = Register(Temporary);
    if (!GiveMode(Fd, Target)) throw Error(Temporary + ": cannot set the file mode: " + Reason(errno));
  }

  // Writes out what the stream holds and closes the file; Error on any failed write.
  void Finish() {
    Stream.flush();
    if (const int failure = Buffer.Failure(); failure != 0 || !Stream) {
      throw Error(Name + ": cannot write: " + Reason(failure != 0 ? failure : EIO));
    }
    const int fd = std::exchange(Fd, -1);
    // A file system may report a failed write only when the file is closed.
    if (Sys().Close(fd) != 0 && errno != EINTR) throw Error(Name + ": cannot write: " + Reason(errno));
  }

  void Publish() {
    if (!Temporary.empty() && Sys().Rename(Temporary.c_str(), Target.c_str()) != 0) {
      throw Error(Target + ": cannot replace it with the finished file: " + Reason(errno));
    }
    Committed = true;
    Unregister(Pending);
  }
};

ReplacingFile::ReplacingFile(std::string target) : impl_(std::make_unique<Impl>()) {
  std::call_once(handlersInstalled, InstallHandlers);
  impl_->Target = std::move(target);
  impl_->Name = OutputName(impl_->Target);
  try {
    if (impl_->Target == "-" || WrittenInPlace(impl_->Target)) {
      impl_->OpenInPlace();
    } else {
      impl_->CreateTemporary();
    }
  } catch (...) {
    if (impl_->Fd >= 0) Sys().Close(impl_->Fd);
    if (!impl_->Temporary.empty()) Sys().Unlink(impl_->Temporary.c_str());
    Unregister(impl_->Pending);
    throw;
  }
  impl_->Buffer.Attach(impl_->Fd);
}

ReplacingFile::~ReplacingFile() {
  if (impl_->Fd >= 0) Sys().Close(impl_->Fd);
  if (!impl_->Committed && !impl_->Temporary.empty()) Sys().Unlink(impl_->Temporary.c_str());
  Unregister(impl_->Pending);
}

std::ostream& ReplacingFile::Stream() { return impl_->Stream; }

const std::string& ReplacingFile::Target() const { return impl_->Name; }

bool ReplacingFile::InPlace() const { return impl_->Temporary.empty(); }

bool ReplacingFile::WritesInPlace(const std::string& target) {
  try {
    return target == "-" || WrittenInPlace(target);
  } catch (const Error&) {
    return false;  // a folder: the output fails when it is made
  }
}

std::uint64_t ReplacingFile::BytesWritten() const { return impl_->Buffer.Written(); }

std::string ReplacingFile::DigestWritten() {
  if (impl_->Buffer.pubsync() != 0) return "";
  return impl_->Buffer.Digest();
}

void ReplacingFile::Commit() {
  impl_->Finish();
  impl_->Publish();
}

void ReplacingFile::RequireLockable(const std::string& lockFile) {
  if (const int fd = LockFile::OpenExisting(lockFile); fd >= 0) Sys().Close(fd);
}

void ReplacingFile::CommitTogether(const std::string& lockFile, const std::vector<ReplacingFile*>& files) {
  // Every file is checked complete before the first replaces anything.
  for (ReplacingFile* file : files) file->impl_->Finish();
  const LockFile lock(lockFile);
  for (ReplacingFile* file : files) file->impl_->Publish();
}

}  // namespace morlan
