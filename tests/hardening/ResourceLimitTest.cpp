// The programs at the edge of what the system gives them: threads it will not start. Each run
// stops with a message saying what failed, the error status, and no output left behind.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using morlan::test::ProgramRun;
namespace fs = std::filesystem;

const fs::path kReportData = fs::path(MORLAN_TEST_DATA) / "report";
const fs::path kExamples = MORLAN_EXAMPLES;
// util-linux's prlimit runs a program under resource limits.
const std::string kPrlimit = "/usr/bin/prlimit";

class ResourceLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"tree.nex", "run.txt", "run.log"}) fs::copy_file(kReportData / name, dir_.Path() / name);
    inputs_ = dir_.Entries();
  }

  // Runs the program in the scratch folder, under prlimit's `limits` when there are any.
  ProgramRun Run(const std::string& program, std::vector<std::string> arguments,
                 const std::vector<std::string>& limits = {}) const {
    if (limits.empty()) return morlan::test::RunProgram(program, arguments, dir_.Path());
    arguments.insert(arguments.begin(), program);
    arguments.insert(arguments.begin(), limits.begin(), limits.end());
    return morlan::test::RunProgram(kPrlimit, arguments, dir_.Path());
  }

  morlan::test::ScratchDir dir_{"resource-limit"};
  std::set<std::string> inputs_;
};

// With each thread's stack larger than the address space allows, no thread but the calling one
// can start: the run names the thread that failed and what to do, and writes nothing; with
// --threads 1 the same limits give the report.
TEST_F(ResourceLimitTest, ThreadsTheSystemWillNotStartFailTheRunCleanly) {
#ifdef MORLAN_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
  const std::vector<std::string> limits = {"--as=1000000000", "--stack=1500000000"};
  const auto example = [](const char* name) { return (kExamples / name).string(); };
  std::vector<std::string> arguments = {"--threads",         "1024", example("tree.nex"), example("run1.txt"),
                                        example("run1.log"), "-o",   "report.csv"};
  const ProgramRun many = Run(MORLAN_POST_PROCESSOR, arguments, limits);
  EXPECT_EQ(many.Status, 1);
  EXPECT_TRUE(std::regex_match(many.Err, std::regex("starting thread 2 of [0-9]+: Resource temporarily unavailable; "
                                                    "ask for fewer threads with --threads \\(1 could be started\\)\n")))
      << many.Err;
  EXPECT_EQ(dir_.Entries(), inputs_);
  arguments[1] = "1";
  const ProgramRun one = Run(MORLAN_POST_PROCESSOR, arguments, limits);
  EXPECT_EQ(one.Status, 0) << one.Err;
  EXPECT_TRUE(fs::exists(dir_.Path() / "report.csv"));
}

}  // namespace
