#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST_F(ReplacingFileTest, FailsAtOnceInAFolderThatDoesNotExist) {
  EXPECT_THROW(ReplacingFile((dir_.Path() / "none" / "out.csv").string()), Error);
}

}  // namespace
