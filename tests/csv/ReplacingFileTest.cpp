#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "csv/ReplacingFile.h"
#include "text/TextInput.h"

using namespace morlan;
namespace fs = std::filesystem;

namespace {

class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "replacing-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    target_ = (dir_ / "out.csv").string();
    std::ofstream(target_) << "old\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Content() const {
    std::ifstream in(target_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
  std::string target_;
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
  EXPECT_THROW(ReplacingFile((dir_ / "none" / "out.csv").string()), Error);
}

}  // namespace
