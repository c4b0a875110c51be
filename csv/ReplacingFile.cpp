#include "csv/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "text/TextInput.h"

namespace morlan {

namespace {

constexpr std::string_view kIncomplete = ".incomplete-XXXXXX";
// Used when the target's own name leaves no room for the suffix within the folder's name limit.
constexpr std::string_view kShortName = "incomplete-output-XXXXXX";

std::string FolderOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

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
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePendingAndEnd(int signal) {
  for (auto& slot : pending) {
    if (const char* name = slot.load()) ::unlink(name);
  }
  // The signal's usual action then ends the process with the status its sender expects.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallHandlers() {
  for (int signal : kEndingSignals) {
    struct sigaction action {};
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action.sa_handler = RemovePendingAndEnd;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
  }
}

std::atomic<char*>* Register(const std::string& name) {
  std::call_once(handlersInstalled, InstallHandlers);
  for (auto& slot : pending) {
    char* expected = nullptr;
    char* copy = ::strdup(name.c_str());
    if (copy && slot.compare_exchange_strong(expected, copy)) return &slot;
    std::free(copy);
  }
  return nullptr;  // more outputs at once than slots: those are left to the destructor alone
}

void Unregister(std::atomic<char*>* slot) {
  if (slot) std::free(slot->exchange(nullptr));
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

}  // namespace

struct ReplacingFile::Impl {
  std::string Target;
  std::string Temporary;
  std::ofstream Stream;
  std::atomic<char*>* Pending = nullptr;
  bool Committed = false;
};

ReplacingFile::ReplacingFile(std::string target) : impl_(std::make_unique<Impl>()) {
  impl_->Target = std::move(target);
  int fd = MakeTemporary(TemporaryPattern(impl_->Target), impl_->Temporary);
  if (fd < 0 && errno == ENAMETOOLONG) {
    fd = MakeTemporary(FolderOf(impl_->Target) + std::string(kShortName), impl_->Temporary);
  }
  if (fd < 0) {
    throw Error(impl_->Target + ": cannot create a temporary file in its folder: " + std::strerror(errno));
  }
  impl_->Pending = Register(impl_->Temporary);
  const bool modeSet = GiveMode(fd, impl_->Target);
  const int modeErrno = errno;
  ::close(fd);
  if (!modeSet) {
    std::remove(impl_->Temporary.c_str());
    Unregister(impl_->Pending);
    throw Error(impl_->Temporary + ": cannot set the file mode: " + std::strerror(modeErrno));
  }
  impl_->Stream.open(impl_->Temporary, std::ios::binary | std::ios::trunc);
  if (!impl_->Stream) {
    std::remove(impl_->Temporary.c_str());
    Unregister(impl_->Pending);
    throw Error(impl_->Temporary + ": cannot open for writing: " + std::strerror(errno));
  }
}

ReplacingFile::~ReplacingFile() {
  if (!impl_->Committed) {
    impl_->Stream.close();
    std::remove(impl_->Temporary.c_str());
  }
  Unregister(impl_->Pending);
}

std::ostream& ReplacingFile::Stream() { return impl_->Stream; }

const std::string& ReplacingFile::Target() const { return impl_->Target; }

void ReplacingFile::Commit() {
  // Closing writes out what the stream still holds; a write, that last flush or the close
  // failing all leave the stream failed.
  impl_->Stream.close();
  if (impl_->Stream.fail()) throw Error(impl_->Target + ": cannot write: " + std::strerror(errno));
  if (std::rename(impl_->Temporary.c_str(), impl_->Target.c_str()) != 0) {
    throw Error(impl_->Target + ": cannot replace it with the finished file: " + std::strerror(errno));
  }
  impl_->Committed = true;
  Unregister(impl_->Pending);
  impl_->Pending = nullptr;
}

}  // namespace morlan
