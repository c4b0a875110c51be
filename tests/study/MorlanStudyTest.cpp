// Runs the built MorlanStudy as a user would, on two analyses the post-processor made from the
// bundled example: its outputs, the comparison option and its errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using morlan::test::ProgramRun;
using morlan::test::ReadText;

namespace {

// Analysis "wing" of the example's two runs, "beak" of its second run alone: results folders as the
// workflow lays them out, reports with their records, the logs found through the records.
class MorlanStudyTest : public ::testing::Test {
 protected:
  // The analyses are made by the real post-processor, so these tests also depend on
  // MORLAN_POST_PROCESSOR being built and working. Report paths are relative to the scratch
  // folder, while the inputs are read from the bundled examples.
  void SetUp() override {
    const fs::path examples = MORLAN_EXAMPLES;
    for (const auto& [analysis, runs] :
         {std::pair<std::string, std::vector<std::string>>{"wing", {"run1", "run2"}}, {"beak", {"run2"}}}) {
      fs::create_directories(File(analysis));
      for (const std::string& r : runs) {
        const ProgramRun made =
            morlan::test::RunProgram(MORLAN_POST_PROCESSOR,
                                     {"-q", "-o", analysis + "/" + r + ".txt.csv", (examples / "tree.nex").string(),
                                      (examples / (r + ".txt")).string(), (examples / (r + ".log")).string()},
                                     dir_.Path());
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so a broken
        // post-processor shows up here and not as a puzzling study error.
        ASSERT_EQ(made.Status, 0) << made.Err;
      }
    }
  }

  ProgramRun Run(const std::vector<std::string>& arguments) const {
    return morlan::test::RunProgram(MORLAN_STUDY, arguments, dir_.Path());
  }
  fs::path File(const std::string& name) const { return dir_.Path() / name; }

  morlan::test::ScratchDir dir_{"study-test"};
};

TEST_F(MorlanStudyTest, WritesThePageAndTheMatrixAndASummaryLine) {
  const ProgramRun run = Run({"wing", "beak"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("morlan-study.html: 2 analyses, "), std::string::npos) << run.Err;
  EXPECT_TRUE(fs::exists(File("morlan-study.html")));
  // The comparison file belongs to --compare alone.
  EXPECT_FALSE(fs::exists(File("morlan-study-compare.csv")));
  const std::string page = ReadText(File("morlan-study.html"));
  EXPECT_NE(page.find("\"name\":\"wing\""), std::string::npos);
  // The count of 1 fits "beak", which was made from run2 only; "wing" has two runs.
  EXPECT_NE(page.find("\"runs\":1"), std::string::npos);
  const std::string table = ReadText(File("morlan-study.csv"));
  EXPECT_EQ(
      table.substr(0, table.find('\n')),
      "analysis,md5,n_taxa,label,analyses,runs,beta_sig_runs,scalar_sig_runs,beta_mean,scalar_mean,beta_pp,scalar_pp");
  // Listed in a file, the same analyses give the same files.
  morlan::test::WriteText(File("analyses.txt"), "# the study\nwing\n\n  beak  \n");
  // The list holds a comment, a blank line and a name with spaces around it, all of which must be
  // skipped or trimmed to give the same table. The -o value is a base name to which .csv is added.
  ASSERT_EQ(Run({"-q", "--list", "analyses.txt", "-o", "listed"}).Status, 0);
  EXPECT_EQ(ReadText(File("listed.csv")), table);
}

TEST_F(MorlanStudyTest, CompareWritesTheComparisonOfTheNamedPair) {
  // The first two names are the values of --compare and the last two are the folders to read, so
  // each analysis is named twice.
  const ProgramRun run = Run({"-q", "--compare", "wing", "beak", "wing", "beak"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::string text = ReadText(File("morlan-study-compare.csv"));
  EXPECT_EQ(text.substr(0, text.find(',')), "md5");
  EXPECT_NE(text.find(",wing,beak,"), std::string::npos) << text;
}

TEST_F(MorlanStudyTest, ErrorsNameTheirCauseAndWriteNothing) {
  fs::create_directories(File("empty"));
  morlan::test::WriteText(File("empty.txt"), "# none yet\n");
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    std::string Message;
  };
  // Status 2 marks a command line that is incomplete, 1 a fault found in what it names. In the
  // case with "wing" given twice, --compare takes both names and no folder is left; its empty
  // message matches any output, so the status alone is tested. With -o wing/run1.txt the table
  // would be wing/run1.txt.csv, which is one of the node reports being read, and the run must
  // refuse.
  const std::vector<Case> cases = {
      {{}, 2, "give analyses' folders, or --list FILE"},
      {{"wing", "empty"}, 1, "empty: expected an analysis's results folder holding node reports with their records"},
      {{"wing", "missing"}, 1, "missing: cannot list the analysis's folder"},
      {{"--compare", "wing", "tail", "wing", "beak"},
       1,
       "--compare: expected the name of an analysis (\"wing\", \"beak\"), found \"tail\""},
      {{"--compare", "wing", "wing"}, 2, ""},
      {{"-o", "wing/run1.txt", "wing"}, 1, "wing/run1.txt.csv"},
      {{"--list", "empty.txt"}, 1, "empty.txt: expected analyses' folders, one a line, found none"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Run(c.Arguments);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    // The cases share one scratch folder, so a page or table written by one of them would also
    // fail those that follow.
    EXPECT_FALSE(fs::exists(File("morlan-study.html")));
    EXPECT_FALSE(fs::exists(File("morlan-study.csv")));
  }
}

}  // namespace
