// Output files under attack: killed runs, names at the length limit, private reports, links at
// the output name and full disks. The target is replaced whole or not at all, and nothing but
// the finished file stays behind where the process could clean up.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "csv/CsvTable.h"
#include "output/ReplacingFile.h"
#include "tests/support/TestSupport.h"
#include "text/TextInput.h"

namespace morlan {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  mode_t ModeOf(const std::string& path) const {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode;
  }

  const test::ScratchDir dir_{"output-file"};
  const std::string target_ = dir_.Write("run1.txt.csv", "old\n");
};

// While a run writes, its temporary file says what it is and whose output it will become.
TEST_F(OutputFileTest, TheTemporaryFileIsNamedForWhatItIs) {
  ReplacingFile file(target_);
  std::set<std::string> entries = dir_.Entries();
  entries.erase("run1.txt.csv");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->rfind("run1.txt.csv.incomplete-", 0), 0u) << *entries.begin();
}

TEST_F(OutputFileTest, ANameAtTheLengthLimitGetsAShorterTemporaryName) {
  const std::string longest = dir_.Write(std::string(255 - 4, 'n') + ".csv", "old\n");
  ReplacingFile file(longest);
  file.Stream() << "new\n";
  file.Commit();
  EXPECT_EQ(test::ReadText(longest), "new\n");
  EXPECT_EQ(dir_.Entries().size(), 2u);  // the old run1.txt.csv and the new one
}

TEST_F(OutputFileTest, AReplacedReportKeepsItsPermissionBits) {
  ASSERT_EQ(::chmod(target_.c_str(), 0600), 0);
  ReplacingFile file(target_);
  file.Commit();
  EXPECT_EQ(ModeOf(target_) & 07777, 0600u);
}

// A link at the output name is replaced by the report; what it pointed at stays untouched.
TEST_F(OutputFileTest, ALinkAtTheOutputNameIsReplacedNotFollowed) {
  const std::string pointed = dir_.Write("elsewhere.csv", "keep\n");
  const std::string link = (dir_.Path() / "linked.csv").string();
  fs::create_symlink(pointed, link);
  ReplacingFile file(link);
  file.Stream() << "new\n";
  file.Commit();
  EXPECT_TRUE(S_ISREG(ModeOf(link)));
  EXPECT_EQ(test::ReadText(link), "new\n");
  EXPECT_EQ(test::ReadText(pointed), "keep\n");
}

// Runs `body` in a child process and gives its wait status.
template <class Body>
int InChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// A child writes half a report and is stopped by each signal that ends a process from outside:
// it ends by that signal, and the old report and nothing else is left.
TEST_F(OutputFileTest, AnEndingSignalRemovesTheTemporaryFile) {
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL,
                     SIGPWR, SIGRTMIN, SIGRTMAX}) {
    const int status = InChild([&] {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ReplacingFile file(target_);
      file.Stream() << "half" << std::flush;
      ::raise(signal);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
    EXPECT_EQ(dir_.Entries(), std::set<std::string>{"run1.txt.csv"}) << "signal " << signal;
    EXPECT_EQ(test::ReadText(target_), "old\n");
  }
}

// A write past the file-size limit or into a closed pipe is an error the program reports (the
// child exits 0 only with the expected message), not a signal that ends it silently.
TEST_F(OutputFileTest, AFileSizeLimitOrAClosedPipeIsAWriteError) {
  const auto expectError = [](const std::string& target, const std::string& message) {
    bool reported = false;
    {
      ReplacingFile file(target);
      file.Stream() << std::string(100000, 'x');
      reported = test::ErrorOf([&] { file.Commit(); }) == message;
    }
    ::_exit(reported ? 0 : 1);
  };
  const int limited = InChild([&] {
    const rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
    expectError(target_, target_ + ": cannot write: File too large");
  });
  EXPECT_TRUE(WIFEXITED(limited) && WEXITSTATUS(limited) == 0) << "status " << limited;
  EXPECT_EQ(dir_.Entries(), std::set<std::string>{"run1.txt.csv"});
  const int piped = InChild([&] {
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) ::_exit(2);
    ::close(ends[0]);
    expectError("-", "standard output: cannot write: Broken pipe");
  });
  EXPECT_TRUE(WIFEXITED(piped) && WEXITSTATUS(piped) == 0) << "status " << piped;
}

// A device or a named pipe at the output name, or a link to one, is written in place: a rename
// would put an ordinary file where the device was.
TEST_F(OutputFileTest, ADeviceOrNamedPipeIsWrittenInPlace) {
  const std::string link = (dir_.Path() / "null.csv").string();
  fs::create_symlink("/dev/null", link);
  ReplacingFile toNull(link);
  toNull.Stream() << "gone\n";
  toNull.Commit();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));

  const std::string fifo = (dir_.Path() / "pipe.csv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = test::ReadText(fifo); });
  {
    ReplacingFile toPipe(fifo);
    toPipe.Stream() << "through\n";
    toPipe.Commit();
  }
  reader.join();
  EXPECT_EQ(received, "through\n");
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

TEST_F(OutputFileTest, NamesThatCannotBeOutputsFailBeforeTheWork) {
  const std::string tooLong = (dir_.Path() / std::string(256, 'n')).string();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir_.Path().string(), dir_.Path().string() + ": is a folder; the output must name a file"},
      {tooLong, tooLong + ": the file name is 256 bytes long; its folder allows at most 255"},
  };
  for (const auto& [target, message] : cases) {
    EXPECT_EQ(test::ErrorOf([&target = target] { ReplacingFile file(target); }), message);
    EXPECT_EQ(dir_.Entries(), std::set<std::string>{"run1.txt.csv"});
  }
}

TEST_F(OutputFileTest, AFullDiskNamesTheFileAndTheReason) {
  std::ofstream full("/dev/full", std::ios::binary);
  ASSERT_TRUE(full.is_open());
  const CsvTable table({"Key"}, {{Cell{std::int64_t{1}}}});
  try {
    WriteCsvTable(table, full, "\n", "out.csv");
    ADD_FAILURE() << "wrote to a full device";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "out.csv: cannot write the table: No space left on device");
  }
}

}  // namespace
}  // namespace morlan
