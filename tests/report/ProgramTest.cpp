// Runs the built MorlanPostProcessor as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("program-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* name : {"tree.nex", "run.txt", "run.log"}) {
      fs::copy_file(fs::path(MORLAN_TEST_DATA) / "report" / name, dir_ / name);
    }
  }

  // Runs the program in the test's folder with the given argument text.
  Outcome Run(const std::string& arguments) const {
    const std::string command = "cd '" + dir_.string() + "' && '" + MORLAN_POST_PROCESSOR + "' " + arguments +
                                " 2> stderr.txt";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
    const int status = pclose(pipe);
    std::string err = ReadText(dir_ / "stderr.txt");
    fs::remove(dir_ / "stderr.txt");
    return {WEXITSTATUS(status), out, err};
  }

  std::size_t FileCount() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

TEST_F(ProgramTest, WritesTheHandCheckedReport) {
  const Outcome outcome = Run("tree.nex run.txt run.log");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(ReadText(dir_ / "run.txt.csv"), ReadText(fs::path(MORLAN_TEST_DATA) / "report" / "expected-report.csv"));
}

TEST_F(ProgramTest, WrongArgumentCountsPrintTheUsageLineOnly) {
  for (const std::string arguments : {"", "tree.nex run.txt", "tree.nex run.txt run.log extra", "-h"}) {
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 0) << arguments;
    EXPECT_EQ(outcome.out, std::string(MORLAN_POST_PROCESSOR) + " takes a tree file, a VarRates file and a log file.\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(FileCount(), 3u) << arguments;
  }
}

TEST_F(ProgramTest, NamesTheReportAfterTheWholeVarRatesName) {
  fs::create_directories(dir_ / "out");
  fs::rename(dir_ / "run.txt", dir_ / "out" / "run1.txt");
  const Outcome outcome = Run("tree.nex out/run1.txt run.log");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "run1.txt.csv"));
  // A file name that starts with a hyphen is a file name like any other.
  fs::copy_file(dir_ / "out" / "run1.txt", dir_ / "-run.txt");
  EXPECT_EQ(Run("tree.nex -run.txt run.log").status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "-run.txt.csv"));
}

TEST_F(ProgramTest, AFailedRunLeavesAnOlderReportAlone) {
  std::ofstream(dir_ / "run.txt.csv") << "an older report\n";
  std::ofstream(dir_ / "broken.log") << "    VR_LS_BL - uniform 0 4\n";
  const Outcome outcome = Run("tree.nex run.txt broken.log");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Landscape Threshold could not be found in log flie broken.log\n");
  EXPECT_EQ(ReadText(dir_ / "run.txt.csv"), "an older report\n");
  EXPECT_EQ(FileCount(), 5u);  // no temporary file left behind

  const Outcome missing = Run("tree.nex run.txt no-such.log");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no-such.log"), std::string::npos);
  EXPECT_EQ(ReadText(dir_ / "run.txt.csv"), "an older report\n");

  fs::remove(dir_ / "run.txt.csv");
  EXPECT_EQ(Run("tree.nex run.txt broken.log").status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "run.txt.csv"));
}

TEST_F(ProgramTest, AReportThatCannotBeWrittenFailsCleanly) {
  fs::create_directories(dir_ / "run.txt.csv");
  const Outcome outcome = Run("tree.nex run.txt run.log");
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.err.find("run.txt.csv"), std::string::npos) << outcome.err;
}

}  // namespace
