// MorlanView's four outputs at the edges: prefixes that name no files, names too long for the
// folder, a full disk, and two runs writing the same prefix at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using morlan::test::ProgramRun;
using morlan::test::ReadText;

namespace {

const std::string TREE = "#NEXUS\nBEGIN TREES;\n  TREE small = ((A:1,B:2):1,C:3);\nEND;\n";
const std::vector<std::string> OUTPUTS = {".nex", ".html", ".csv", "-diagnostics.csv", "-shifts.csv"};

class ViewOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("tree.nex", TREE);
    fs::copy_file(fs::path(MORLAN_TEST_DATA) / "report" / "expected-report.csv", File("run.txt.csv"));
    fs::copy_file(File("run.txt.csv"), File("other.txt.csv"));
    fs::create_directory(File("results"));
  }

  ProgramRun Run(const std::vector<std::string>& arguments) const {
    return morlan::test::RunProgram(MORLAN_VIEW, arguments, dir_.Path());
  }
  fs::path File(const std::string& name) const { return dir_.Path() / name; }

  const morlan::test::ScratchDir dir_{"view-outputs"};
  const std::set<std::string> inputs_ = {"tree.nex", "run.txt.csv", "other.txt.csv", "results"};
};

TEST_F(ViewOutputsTest, APrefixThatNamesNoFilesIsAUsageError) {
  const std::string example = " such as results/morlan-view";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the prefix is empty; give one" + example},
      {"-", "the five files cannot all go to standard output; give a prefix" + example},
      {"results/", "results/ is a folder; give the files' own name in it too," + example},
      {"results", "results is a folder; give the files' own name in it too," + example},
      {"/", "/ is a folder; give the files' own name in it too," + example},
  };
  for (const auto& [prefix, message] : cases) {
    const ProgramRun run = Run({"-o", prefix, "tree.nex", "run.txt.csv"});
    EXPECT_EQ(run.Status, 2) << prefix;
    EXPECT_TRUE(run.Err.starts_with("MorlanView: --output: " + message + "\n")) << run.Err;
    EXPECT_EQ(dir_.Entries(), inputs_) << prefix;
    EXPECT_TRUE(fs::is_empty(File("results")));
  }
}

// Each failure names the file and the reason, and no output is created or replaced.
TEST_F(ViewOutputsTest, AnOutputThatCannotBeWrittenNamesTheFile) {
  const std::string prefix(240, 'p');
  const ProgramRun tooLong = Run({"-o", prefix, "tree.nex", "run.txt.csv"});
  EXPECT_EQ(tooLong.Status, 1);
  EXPECT_EQ(tooLong.Err, prefix + "-diagnostics.csv: the file name is 256 bytes long; its folder allows at most 255\n");
  EXPECT_EQ(dir_.Entries(), inputs_);

  dir_.Write("morlan-view.nex", "older\n");
  fs::create_symlink("/dev/full", File("morlan-view.html"));
  const ProgramRun full = Run({"tree.nex", "run.txt.csv"});
  EXPECT_EQ(full.Status, 1);
  EXPECT_EQ(full.Err, "morlan-view.html: cannot write: No space left on device\n");
  EXPECT_EQ(ReadText(File("morlan-view.nex")), "older\n");
  EXPECT_TRUE(fs::is_symlink(File("morlan-view.html")));
  std::set<std::string> left = inputs_;
  left.insert({"morlan-view.nex", "morlan-view.html"});
  EXPECT_EQ(dir_.Entries(), left);
}

// Two runs on one prefix at once, one with a single report and one with two: each round leaves
// the four files of one of them, never a mix, and both succeed.
TEST_F(ViewOutputsTest, TwoRunsOnOnePrefixLeaveOneRunsFiles) {
  // The second run's files name its run "other.txt"; its tree gives two values per key.
  const auto fromTwo = [&](const std::string& suffix) {
    return ReadText(File("out" + suffix)).find(suffix == ".nex" ? "={" : "other.txt") != std::string::npos;
  };
  for (int round = 0; round < 20; ++round) {
    auto one = std::async(std::launch::async, [&] { return Run({"-q", "-o", "out", "tree.nex", "run.txt.csv"}); });
    auto two = std::async(std::launch::async, [&] {
      return Run({"-q", "-o", "out", "tree.nex", "run.txt.csv", "other.txt.csv"});
    });
    const ProgramRun first = one.get();
    const ProgramRun second = two.get();
    ASSERT_EQ(first.Status, 0) << first.Err;
    ASSERT_EQ(second.Status, 0) << second.Err;
    const bool html = fromTwo(".html");
    // The shifts' table, without records, holds its header alone in both runs.
    for (const std::string& suffix : OUTPUTS) {
      if (suffix != "-shifts.csv") {
        ASSERT_EQ(fromTwo(suffix), html) << suffix << " round " << round;
      }
    }
    std::set<std::string> expected = inputs_;
    for (const std::string& suffix : OUTPUTS) expected.insert("out" + suffix);
    ASSERT_EQ(dir_.Entries(), expected) << "round " << round;
  }
}

}  // namespace
