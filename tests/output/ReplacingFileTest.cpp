#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "output/ReplacingFile.h"
#include "output/SystemCalls.h"
#include "tests/support/TestSupport.h"
#include "text/TextInput.h"

using namespace morlan;
namespace fs = std::filesystem;

namespace {

class ReplacingFileTest : public ::testing::Test {
 protected:
  std::string Content() const { return test::ReadText(target_); }
  std::size_t Entries() const { return dir_.Entries().size(); }

  test::ScratchDir dir_{"replacing-test"};
  std::string target_ = dir_.Write("out.csv", "old\n");
};

TEST_F(ReplacingFileTest, ReplacesTheTargetOnlyOnCommit) {
  {
    ReplacingFile file(target_);
    file.Stream() << "new\n";
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(Content(), "old\n");
    file.Commit();
  }
  EXPECT_EQ(Content(), "new\n");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(ReplacingFileTest, LeavesTheTargetAndNoTemporaryFileWithoutCommit) {
  {
    ReplacingFile file(target_);
    file.Stream() << "half";
  }
  EXPECT_EQ(Content(), "old\n");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(ReplacingFileTest, GivesTheFinishedFileTheUsualMode) {
  const mode_t mask = ::umask(022);
  {
    ReplacingFile file(target_);
    file.Commit();
  }
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Writes `size` bytes through a ReplacingFile while no file may grow past 10 bytes, so that the
// writes fail with EFBIG as they would on a full disk (the signal that would end the process is
// ignored), then lifts the limit, prints the commit's message and ends the process. For a death
// test's child, whose standard error goes to a file too.
[[noreturn]] void CommitWithFilesLimitedToTenBytes(const std::string& target, std::size_t size) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  const rlim_t usual = limit.rlim_cur;
  limit.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const std::string message = test::ErrorOf([&] {
    ReplacingFile file(target);
    file.Stream() << std::string(size, 'x');
    file.Commit();
  });
  limit.rlim_cur = usual;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::fprintf(stderr, "[%s]\n", message.c_str());
  ::_exit(0);
}

TEST_F(ReplacingFileTest, AFailedWriteFailsTheCommitAndLeavesTheTargetAlone) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this fixture's folder
  // 100 bytes wait in the stream's buffer until the commit; a megabyte fails while it is written.
  for (std::size_t size : {std::size_t{100}, std::size_t{1} << 20}) {
    EXPECT_EXIT(CommitWithFilesLimitedToTenBytes(target_, size), ::testing::ExitedWithCode(0),
                "\\[" + target_ + ": cannot write: File too large\\]")
        << size;
    EXPECT_EQ(Content(), "old\n");
    EXPECT_EQ(Entries(), 1u);
  }
}

TEST_F(ReplacingFileTest, FailsAtOnceInAFolderThatDoesNotExist) {
  EXPECT_THROW(ReplacingFile((dir_.Path() / "none" / "out.csv").string()), Error);
}

// The system calls a test stands in for, acting as another run or a failing system would, then
// (where they act) calling through to the system's own.
using system::Real;

std::string lockName;  // the lock of the outputs in the test that runs
bool letGo = false;    // whether the stand-in holder of the lock has let it go
bool heldWhileRenaming = true;

bool NamesTheLock(int fd) {
  struct stat held {};
  struct stat named {};
  return Real().Fstat(fd, &held) == 0 && Real().Stat(lockName.c_str(), &named) == 0 && held.st_ino == named.st_ino;
}

// Whether another process, or another open of the file in this one, would find the lock held.
bool LockHeld() {
  const int fd = ::open(lockName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

class LockTest : public ReplacingFileTest {
 protected:
  LockTest() {
    lockName = (dir_.Path() / "out.csv.lock").string();
    letGo = false;
    heldWhileRenaming = true;
  }

  void Commit() const {
    ReplacingFile file(target_);
    file.Stream() << "new\n";
    ReplacingFile::CommitTogether(lockName, {&file});
  }

  // A lock file of the program's own left at its name, as by a run killed outright.
  void LeaveALock() const {
    system::Calls keeping = Real();
    keeping.Unlink = [](const char* name) { return name == lockName ? 0 : Real().Unlink(name); };
    const system::ReplacedCalls replaced(keeping);
    Commit();
  }
};

// A run that waits on a lock file and gets its lock after the holder removed it holds the lock of
// a file no other run sees: it must take the lock afresh before it replaces anything.
TEST_F(LockTest, ALockFileRemovedByItsHolderIsNotTakenForTheLock) {
  LeaveALock();
  ASSERT_TRUE(fs::exists(lockName));
  system::Calls calls = Real();
  calls.Flock = [](int fd, int operation) {
    if (!letGo && NamesTheLock(fd)) letGo = Real().Unlink(lockName.c_str()) == 0;
    return Real().Flock(fd, operation);
  };
  calls.Rename = [](const char* from, const char* to) {
    heldWhileRenaming = heldWhileRenaming && LockHeld();
    return Real().Rename(from, to);
  };
  {
    const system::ReplacedCalls replaced(calls);
    Commit();
  }
  EXPECT_TRUE(letGo);
  EXPECT_TRUE(heldWhileRenaming);
  EXPECT_EQ(Content(), "new\n");
  EXPECT_EQ(dir_.Entries(), std::set<std::string>{"out.csv"});
}

// A lock another run holds for more than a second is waited for, and the wait is told once; a
// lock file a killed run left is then taken and removed.
TEST_F(LockTest, AWaitOfMoreThanASecondIsTold) {
  LeaveALock();
  system::Calls held = Real();
  held.Flock = [](int fd, int operation) {
    if ((operation & LOCK_NB) == 0 || !NamesTheLock(fd)) return Real().Flock(fd, operation);
    errno = EWOULDBLOCK;
    return -1;
  };
  ::testing::internal::CaptureStderr();
  {
    const system::ReplacedCalls replaced(held);
    Commit();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "waiting for " + lockName + ", held by another run\n");
  EXPECT_EQ(Content(), "new\n");
  EXPECT_EQ(dir_.Entries(), std::set<std::string>{"out.csv"});
}

// A file at the lock's name that the program did not make is the user's: the commit fails
// before replacing anything, says so, and leaves that file as it was.
TEST_F(LockTest, AFileAtTheLocksNameThatIsNotALockIsLeftAlone) {
  const std::string mine = dir_.Write("mine", "mine\n");
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { test::WriteText(lockName, "mine\n"); }, "a file of other content"},
      {[&] { ASSERT_EQ(::mkfifo(lockName.c_str(), 0600), 0); }, "not an ordinary file"},
      {[&] { fs::create_directory(lockName); }, "not an ordinary file"},
      {[&] { fs::create_symlink(mine, lockName); }, "a symbolic link"},
  };
  for (const auto& [make, what] : cases) {
    make();
    const fs::file_type type = fs::symlink_status(lockName).type();
    EXPECT_EQ(test::ErrorOf([&] { Commit(); }), lockName + ": is not a lock file of this program's (it is " + what +
                                                    "); move it away, or choose another output name");
    EXPECT_EQ(Content(), "old\n") << what;
    EXPECT_EQ(dir_.Entries(), (std::set<std::string>{"mine", "out.csv", "out.csv.lock"})) << what;
    EXPECT_EQ(fs::symlink_status(lockName).type(), type) << what;
    EXPECT_EQ(test::ReadText(mine), "mine\n");
    fs::remove(lockName);
  }
}

// A system call of the lock that fails ends the commit with its reason, replaces nothing and
// leaves no file behind.
TEST_F(LockTest, AFailingSystemCallFailsTheCommitAndLeavesTheFolderAsItWas) {
  system::Calls temporary = Real();
  temporary.Mkstemp = [](char* pattern) {
    if (std::strstr(pattern, ".lock") == nullptr) return Real().Mkstemp(pattern);
    errno = EACCES;
    return -1;
  };
  system::Calls lock = Real();
  lock.Flock = [](int, int) {
    errno = EIO;
    return -1;
  };
  system::Calls link = Real();
  link.Link = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  system::Calls write = Real();
  // A full disk that takes one byte of the lock file's text.
  write.Write = [](int fd, const void* data, std::size_t size) {
    std::array<char, 4096> path{};
    const std::string fdPath = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(fdPath.c_str(), path.data(), path.size() - 1);
    const bool toTheLock = length > 0 && std::strstr(path.data(), ".lock") != nullptr;
    return Real().Write(fd, data, toTheLock ? 1 : size);
  };
  for (const auto& [calls, reason] :
       {std::pair{temporary, "Permission denied"}, std::pair{lock, "Input/output error"},
        std::pair{link, "Operation not permitted"}, std::pair{write, "No space left on device"}}) {
    const system::ReplacedCalls replaced(calls);
    EXPECT_EQ(test::ErrorOf([&] { Commit(); }), lockName + ": cannot create the lock file of the outputs: " + reason);
    EXPECT_EQ(Content(), "old\n") << reason;
    EXPECT_EQ(dir_.Entries(), std::set<std::string>{"out.csv"}) << reason;
  }
}

// A named pipe nobody reads yet holds the output's opening: the wait is told, not silent.
TEST_F(ReplacingFileTest, ANamedPipeWithoutAReaderIsWaitedForAloud) {
  const std::string fifo = (dir_.Path() / "pipe.csv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  system::Calls unread = Real();
  // No reader yet at the first try, whenever the reader below comes.
  unread.Open = [](const char* path, int flags, mode_t mode) {
    if ((flags & O_NONBLOCK) == 0) return Real().Open(path, flags, mode);
    errno = ENXIO;
    return -1;
  };
  std::string received;
  std::thread reader([&] { received = test::ReadText(fifo); });
  ::testing::internal::CaptureStderr();
  {
    const system::ReplacedCalls replaced(unread);
    ReplacingFile file(fifo);
    file.Stream() << "through\n";
    file.Commit();
  }
  reader.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "waiting for a reader of the named pipe " + fifo + "\n");
  EXPECT_EQ(received, "through\n");
}

int handled = 0;
extern "C" void CountSignal(int) { ++handled; }

// A run started under nohup keeps SIGHUP ignored, and a signal someone else handles stays
// theirs: the outputs take only the signals whose usual action would end the process.
TEST_F(ReplacingFileTest, AnIgnoredOrHandledSignalIsLeftAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where no output was made yet
  const auto raiseBoth = [this] {
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGUSR1, CountSignal);
    const ReplacingFile file(target_);
    std::raise(SIGHUP);
    std::raise(SIGUSR1);
    struct sigaction hangUp {};
    struct sigaction user {};
    ::sigaction(SIGHUP, nullptr, &hangUp);
    ::sigaction(SIGUSR1, nullptr, &user);
    const bool kept = hangUp.sa_handler == SIG_IGN && user.sa_handler == CountSignal && handled == 1 && Entries() == 2;
    fs::remove_all(dir_.Path());  // _Exit runs no destructor, and this process made its own folder
    std::_Exit(kept ? 0 : 1);
  };
  EXPECT_EXIT(raiseBoth(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
