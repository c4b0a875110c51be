// Output files under attack: killed runs, names at the length limit, private reports, links at
// the output name and full disks. The target is replaced whole or not at all, and nothing but
// the finished file stays behind where the process could clean up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "csv/CsvTable.h"
#include "csv/ReplacingFile.h"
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

// A child writes half a report and is stopped by each ending signal: it ends by that signal,
// and the old report and nothing else is left.
TEST_F(OutputFileTest, AnEndingSignalRemovesTheTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ReplacingFile file(target_);
      file.Stream() << "half" << std::flush;
      ::raise(signal);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
    EXPECT_EQ(dir_.Entries(), std::set<std::string>{"run1.txt.csv"}) << "signal " << signal;
    EXPECT_EQ(test::ReadText(target_), "old\n");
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
