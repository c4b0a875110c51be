// Runs the built MorlanPostProcessor as a user would.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using morlan::test::ProgramRun;
using morlan::test::ReadText;
using morlan::test::WriteText;

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"tree.nex", "run.txt", "run.log"}) {
      fs::copy_file(fs::path(MORLAN_TEST_DATA) / "report" / name, dir_.Path() / name);
    }
  }

  ProgramRun Run(const std::vector<std::string>& arguments) const {
    return morlan::test::RunProgram(MORLAN_POST_PROCESSOR, arguments, dir_.Path());
  }
  fs::path File(const std::string& name) const { return dir_.Path() / name; }

  morlan::test::ScratchDir dir_{"program-test"};
};

TEST_F(ProgramTest, WritesTheHandCheckedReport) {
  const ProgramRun run = Run({"tree.nex", "run.txt", "run.log"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(ReadText(File("run.txt.csv")), ReadText(fs::path(MORLAN_TEST_DATA) / "report" / "expected-report.csv"));
}

TEST_F(ProgramTest, WrongArgumentCountsPrintTheUsageLineOnly) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"tree.nex", "run.txt"}, {"tree.nex", "run.txt", "run.log", "extra"}, {"-h"}};
  for (const auto& arguments : cases) {
    const ProgramRun run = Run(arguments);
    EXPECT_EQ(run.Status, 0) << arguments.size();
    EXPECT_EQ(run.Out, std::string(MORLAN_POST_PROCESSOR) + " takes a tree file, a VarRates file and a log file.\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(dir_.Entries(), (std::set<std::string>{"run.log", "run.txt", "tree.nex"})) << arguments.size();
  }
}

TEST_F(ProgramTest, NamesTheReportAfterTheWholeVarRatesName) {
  fs::create_directories(File("out"));
  fs::rename(File("run.txt"), File("out") / "run1.txt");
  const ProgramRun run = Run({"tree.nex", "out/run1.txt", "run.log"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(fs::exists(File("out") / "run1.txt.csv"));
  // A file name that starts with a hyphen is a file name like any other.
  fs::copy_file(File("out") / "run1.txt", File("-run.txt"));
  EXPECT_EQ(Run({"tree.nex", "-run.txt", "run.log"}).Status, 0);
  EXPECT_TRUE(fs::exists(File("-run.txt.csv")));
}

TEST_F(ProgramTest, AFailedRunLeavesAnOlderReportAlone) {
  WriteText(File("run.txt.csv"), "an older report\n");
  WriteText(File("broken.log"), "    VR_LS_BL - uniform 0 4\n");
  const ProgramRun run = Run({"tree.nex", "run.txt", "broken.log"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "Landscape Threshold could not be found in log flie broken.log\n");
  EXPECT_EQ(ReadText(File("run.txt.csv")), "an older report\n");
  EXPECT_EQ(dir_.Entries().size(), 5u);  // no temporary file left behind

  const ProgramRun missing = Run({"tree.nex", "run.txt", "no-such.log"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("no-such.log"), std::string::npos);
  EXPECT_EQ(ReadText(File("run.txt.csv")), "an older report\n");

  fs::remove(File("run.txt.csv"));
  EXPECT_EQ(Run({"tree.nex", "run.txt", "broken.log"}).Status, 1);
  EXPECT_FALSE(fs::exists(File("run.txt.csv")));
}

TEST_F(ProgramTest, AReportThatCannotBeWrittenFailsCleanly) {
  fs::create_directories(File("run.txt.csv"));
  const ProgramRun run = Run({"tree.nex", "run.txt", "run.log"});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("run.txt.csv"), std::string::npos) << run.Err;
}

}  // namespace
