#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "csv/ReplacingFile.h"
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

}  // namespace
