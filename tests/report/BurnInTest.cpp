// A burn-in drops samples and likelihood-table rows together, and thinning keeps every K-th of the
// samples left: the report of a run with --burnin and --thin equals the report of the same files
// with those samples and rows removed by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using morlan::test::ReadText;

namespace {

const fs::path kExamples = MORLAN_EXAMPLES;

// The text without the lines after line `keptLines` whose first field is a number below `from`.
std::string WithoutRowsBelow(const std::string& text, std::size_t keptLines, long from) {
  std::istringstream in(text);
  std::string out;
  std::size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    if (++number > keptLines && std::stol(line.substr(0, line.find('\t'))) < from) continue;
    out += line + "\n";
  }
  return out;
}

// The text with only every k-th of the lines after line `keptLines`, from the first of them.
std::string EveryKthRow(const std::string& text, std::size_t keptLines, std::size_t k) {
  std::istringstream in(text);
  std::string out;
  std::size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    if (++number > keptLines && (number - keptLines - 1) % k != 0) continue;
    out += line + "\n";
  }
  return out;
}

std::size_t LineOf(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  std::size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.rfind(start, 0) == 0) return number;
  }
  return 0;
}

class BurnInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kExamples / "tree.nex", dir_.Path() / "tree.nex");
    fs::copy_file(kExamples / "run1.txt", dir_.Path() / "run1.txt");
    fs::copy_file(kExamples / "run1.log", dir_.Path() / "run1.log");
  }

  // Writes run1.txt and run1.log without the samples and rows below `from` as trimmed.txt and
  // trimmed.log, keeping only every `every`-th sample left, and gives the report of those.
  std::string ReportOfTrimmedFiles(long from, std::size_t every = 1) const {
    const std::string run = ReadText(dir_.Path() / "run1.txt");
    const std::string log = ReadText(dir_.Path() / "run1.log");
    const std::size_t header = LineOf(run, "It\t");
    morlan::test::WriteText(dir_.Path() / "trimmed.txt",
                            EveryKthRow(WithoutRowsBelow(run, header, from), header, every));
    morlan::test::WriteText(dir_.Path() / "trimmed.log", WithoutRowsBelow(log, LineOf(log, "Iteration\t"), from));
    EXPECT_EQ(Run({"-q", "tree.nex", "trimmed.txt", "trimmed.log"}).Status, 0);
    return ReadText(dir_.Path() / "trimmed.txt.csv");
  }

  morlan::test::ProgramRun Run(const std::vector<std::string>& arguments) const {
    return morlan::test::RunProgram(MORLAN_POST_PROCESSOR, arguments, dir_.Path());
  }

  morlan::test::ScratchDir dir_{"burn-in-test"};
};

TEST_F(BurnInTest, DropsTheSamplesAndTableRowsBelowAnIteration) {
  const auto run = Run({"-q", "--burnin", "300000", "-o", "burnt.csv", "tree.nex", "run1.txt", "run1.log"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::string burnt = ReadText(dir_.Path() / "burnt.csv");
  EXPECT_EQ(burnt, ReportOfTrimmedFiles(300000));
}

// The example's samples stand every 1,000 iterations from 1,000: a quarter of its 1,000 samples
// ends with iteration 250,000, so the table is kept from 251,000.
TEST_F(BurnInTest, DropsAPercentageOfTheSamplesAndTheTableRowsBeforeTheFirstKept) {
  const auto run = Run({"--burnin", "25%", "-o", "burnt.csv", "tree.nex", "run1.txt", "run1.log"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err.find("burnt.csv: 79 nodes, 750 samples kept (iterations 251000 to 1000000) after a 25% burn-in"),
            0u)
      << run.Err;
  EXPECT_EQ(ReadText(dir_.Path() / "burnt.csv"), ReportOfTrimmedFiles(251000));
}

TEST_F(BurnInTest, ThinningKeepsEveryKthSampleAfterTheBurnIn) {
  const auto run =
      Run({"-q", "--burnin", "300000", "--thin", "3", "-o", "thinned.csv", "tree.nex", "run1.txt", "run1.log"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadText(dir_.Path() / "thinned.csv"), ReportOfTrimmedFiles(300000, 3));
}

// The summary line names the samples the report is over: how many, the first and last iteration,
// and the interval between them; --samples keeps the start of the run when it does not divide S.
TEST_F(BurnInTest, TheSummaryNamesTheSamplesKept) {
  struct Case {
    std::vector<std::string> options;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {{}, "1,000 samples kept (iterations 1000 to 1000000),"},
      {{"--samples", "700"}, "700 samples kept (iterations 1000 to 700000),"},
      {{"--samples", "300"}, "300 samples kept (iterations 1000 to 898000, every 3rd),"},
      {{"--thin", "11"}, "91 samples kept (iterations 1000 to 991000, every 11th),"},
      {{"--thin", "2", "--burnin", "10%"},
       "450 samples kept (iterations 101000 to 999000, every 2nd) after a 10% burn-in,"},
      {{"--thin", "300", "--burnin", "300000"},
       "3 samples kept (iterations 300000 to 900000, every 300th) from iteration 300000,"},
      {{"--thin", "1000"}, "1 sample kept (iteration 1000, every 1000th),"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-o", "r.csv", "tree.nex", "run1.txt", "run1.log"});
    const auto run = Run(arguments);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err.find("r.csv: 79 nodes, " + c.kept + " LhR2 "), 0u) << run.Err;
  }
}

TEST_F(BurnInTest, RefusesABurnInThatLeavesNoSample) {
  const auto run = Run({"--burnin", "2000000", "tree.nex", "run1.txt", "run1.log"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "run1.txt: the burn-in drops all 1000 samples of the VarRates file; nothing is left to summarise\n");
  EXPECT_FALSE(fs::exists(dir_.Path() / "run1.txt.csv"));
}

}  // namespace
