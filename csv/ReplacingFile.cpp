#include "csv/ReplacingFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <streambuf>
#include <utility>
#include <vector>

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

int MakeTemporary(const std::string& pattern, std::string& name) {
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  const int fd = ::mkstemp(text.data());
  if (fd >= 0) name = text.data();
  return fd;
}

// The temporaries a signal must remove: a fixed table the handler reads without locking or
// allocating. Each slot holds a name of its own (strdup) or null.
std::array<std::atomic<char*>, 16> pending{};
std::once_flag handlersInstalled;
// Every signal whose usual action ends the process and that comes from outside it; the faults
// (SIGSEGV and the like) are left to the runtime, which reports them.
constexpr std::array kEndingSignals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                                       SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};

extern "C" void RemovePendingAndEnd(int signal) {
  for (auto& slot : pending) {
    if (const char* name = slot.load()) ::unlink(name);
  }
  // The signal's usual action then ends the process with the status its sender expects.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A signal the caller chose to ignore (nohup) stays ignored, and one that someone else handles
// (a profiler, a sanitizer) stays theirs.
void SetIfUsual(int signal, void (*handler)(int)) {
  struct sigaction action {};
  if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) return;
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(signal, &action, nullptr);
}

void InstallHandlers() {
  for (int signal : kEndingSignals) SetIfUsual(signal, RemovePendingAndEnd);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) SetIfUsual(signal, RemovePendingAndEnd);
  SetIfUsual(SIGPIPE, SIG_IGN);
  SetIfUsual(SIGXFSZ, SIG_IGN);
}

std::atomic<char*>* Register(const std::string& name) {
  for (auto& slot : pending) {
    char* expected = nullptr;
    char* copy = ::strdup(name.c_str());
    if (copy && slot.compare_exchange_strong(expected, copy)) return &slot;
    std::free(copy);
  }
  return nullptr;  // more outputs at once than slots: those are left to the destructor alone
}

void Unregister(std::atomic<char*>*& slot) {
  if (slot) std::free(slot->exchange(nullptr));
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
  if (::stat(target.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) throw Error(target + ": is a folder; the output must name a file");
  return !S_ISREG(info.st_mode);
}

// A name longer than its folder allows fails here, before the work, not at the final rename.
void RequireNameFits(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::size_t length = target.size() - folder.size();
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit > 0 && length > static_cast<std::size_t>(limit)) {
    throw Error(target + ": the file name is " + std::to_string(length) + " bytes long; its folder allows at most " +
                std::to_string(limit));
  }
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
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failure_ = written < 0 ? errno : EIO;
        break;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
      written_ += static_cast<std::uint64_t>(written);
    }
    return failure_ == 0;
  }

  int fd_ = -1;
  int failure_ = 0;
  std::uint64_t written_ = 0;
  std::array<char, std::size_t{64} * 1024> buffer_{};
};

// An exclusive lock held through a file of its own. The file is removed when the lock is let go,
// so a waiting run that then holds the lock of a removed file takes the new one instead.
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
    ::unlink(name_.c_str());
    Unregister(pending_);
    ::close(fd_);
  }

 private:
  bool TryTake() {
    fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) throw Error(name_ + ": cannot create the lock file of the outputs: " + Reason(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd_);
      throw Error(name_ + ": cannot lock the outputs: " + Reason(error));
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::stat(name_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return true;
    }
    ::close(fd_);
    return false;
  }

  std::string name_;
  int fd_ = -1;
  std::atomic<char*>* pending_ = nullptr;
};

// The name an output is known by in messages and summaries.
std::string OutputName(const std::string& target) { return target == "-" ? std::string(kStandardOutput) : target; }

}  // namespace

struct ReplacingFile::Impl {
  std::string Target;
  std::string Name;
  std::string Temporary;  // empty where the target is written in place
  int Fd = -1;
  DescriptorBuffer Buffer;
  std::ostream Stream{&Buffer};
  std::atomic<char*>* Pending = nullptr;
  bool Committed = false;

  void OpenInPlace() {
    Fd = Target == "-" ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                       : ::open(Target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0) throw Error(Name + ": cannot open for writing: " + Reason(errno));
  }

  void CreateTemporary() {
    RequireNameFits(Target);
    Fd = MakeTemporary(TemporaryPattern(Target), Temporary);
    if (Fd < 0 && errno == ENAMETOOLONG) Fd = MakeTemporary(FolderOf(Target) + std::string(kShortName), Temporary);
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
    if (::close(fd) != 0 && errno != EINTR) throw Error(Name + ": cannot write: " + Reason(errno));
  }

  void Publish() {
    if (!Temporary.empty() && std::rename(Temporary.c_str(), Target.c_str()) != 0) {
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
    if (impl_->Fd >= 0) ::close(impl_->Fd);
    if (!impl_->Temporary.empty()) ::unlink(impl_->Temporary.c_str());
    Unregister(impl_->Pending);
    throw;
  }
  impl_->Buffer.Attach(impl_->Fd);
}

ReplacingFile::~ReplacingFile() {
  if (impl_->Fd >= 0) ::close(impl_->Fd);
  if (!impl_->Committed && !impl_->Temporary.empty()) ::unlink(impl_->Temporary.c_str());
  Unregister(impl_->Pending);
}

std::ostream& ReplacingFile::Stream() { return impl_->Stream; }

const std::string& ReplacingFile::Target() const { return impl_->Name; }

bool ReplacingFile::InPlace() const { return impl_->Temporary.empty(); }

std::uint64_t ReplacingFile::BytesWritten() const { return impl_->Buffer.Written(); }

void ReplacingFile::Commit() {
  impl_->Finish();
  impl_->Publish();
}

void ReplacingFile::CommitTogether(const std::string& lockFile, const std::vector<ReplacingFile*>& files) {
  // Every file is checked complete before the first replaces anything.
  for (ReplacingFile* file : files) file->impl_->Finish();
  const LockFile lock(lockFile);
  for (ReplacingFile* file : files) file->impl_->Publish();
}

}  // namespace morlan
