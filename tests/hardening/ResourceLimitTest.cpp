// The programs at the edge of the memory and threads they may have: an input that would outgrow
// the memory bound (a gzip bomb, an endless device, a file larger than --max-input) and threads
// the system will not start. Each run stops with a message saying what failed, the error status,
// and no output left behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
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

// `zeros` zero bytes, gzip-compressed: about a thousandth of their size on disk.
void WriteGzipOfZeros(const fs::path& path, std::size_t zeros) {
  gzFile file = gzopen(path.c_str(), "wb9");
  ASSERT_NE(file, nullptr);
  const std::string block(1 << 20, '\0');
  for (std::size_t left = zeros; left > 0; left -= std::min(left, block.size())) {
    ASSERT_GT(gzwrite(file, block.data(), static_cast<unsigned>(std::min(left, block.size()))), 0);
  }
  ASSERT_EQ(gzclose(file), Z_OK);
}

class ResourceLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"tree.nex", "run.txt", "run.log"}) fs::copy_file(kReportData / name, dir_.Path() / name);
    fs::copy_file(fs::path(MORLAN_TEST_DATA) / "merge" / "a.csv", dir_.Path() / "a.csv");
    fs::copy_file(kReportData / "expected-report.csv", dir_.Path() / "run.txt.csv");
    WriteGzipOfZeros(dir_.Path() / "bomb.gz", 4000000);
    dir_.Write("two-megabytes.log", std::string(2000000, '\n'));
    // A node report of 2 MB in one taxon name: read in pieces, the reader must keep it all.
    std::string report = morlan::test::ReadText(dir_.Path() / "a.csv");
    report.insert(report.find('\n', report.find('\n') + 1), std::string(2000000, 'x'));
    dir_.Write("long-name.csv", report);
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

struct LimitCase {
  const char* what;
  const char* program;
  std::vector<std::string> arguments;
  std::vector<std::string> limits;  // prlimit's options; none for a run without limits
  int status;
  std::string error;
};

const std::string kUnderOneMegabyte =
    ": out of memory while reading it: the input is larger than the 0.001 GB of memory the process may use (set by "
    "--max-input)\n";

TEST_F(ResourceLimitTest, AnInputPastTheMemoryBoundStopsWithAMessage) {
  // clang-format off
  std::vector<LimitCase> cases = {
      {"a gzip bomb as the VarRates file", MORLAN_POST_PROCESSOR,
       {"--max-input", "0.001", "tree.nex", "bomb.gz", "run.log", "-o", "report.csv"}, {}, 1,
       "bomb.gz" + kUnderOneMegabyte},
      {"a gzip bomb as a node report", MERGE_MORLAN, {"--max-input", "0.001", "a.csv", "bomb.gz", "-o", "out.csv"}, {},
       2, "bomb.gz" + kUnderOneMegabyte},
      {"a gzip bomb as the tree file", MORLAN_VIEW, {"--max-input", "0.001", "bomb.gz", "a.csv", "-o", "view"}, {}, 1,
       "bomb.gz" + kUnderOneMegabyte},
      {"a file larger than the bound, before it is mapped", MORLAN_POST_PROCESSOR,
       {"tree.nex", "run.txt", "two-megabytes.log", "-o", "report.csv", "--max-input", "0.001"}, {}, 1,
       "two-megabytes.log" + kUnderOneMegabyte},
      {"a field longer than the bound, in a report read in pieces", MERGE_MORLAN,
       {"--max-input", "0.001", "a.csv", "long-name.csv", "-o", "out.csv"}, {}, 2, "long-name.csv" + kUnderOneMegabyte},
      {"a field longer than the bound, in a report MorlanView reads in pieces", MORLAN_VIEW,
       {"--max-input", "0.001", "tree.nex", "long-name.csv", "-o", "view"}, {}, 1, "long-name.csv" + kUnderOneMegabyte},
      {"/dev/zero under --max-input", MORLAN_POST_PROCESSOR,
       {"--max-input", "0.001", "tree.nex", "/dev/zero", "run.log", "-o", "report.csv"}, {}, 1,
       "/dev/zero" + kUnderOneMegabyte},
      {"/dev/zero as MorlanView's log under --max-input", MORLAN_VIEW,
       {"--max-input", "0.001", "--log", "/dev/zero", "tree.nex", "run.txt.csv", "-o", "view"}, {}, 1,
       "/dev/zero" + kUnderOneMegabyte},
  };
  // clang-format on
#ifndef MORLAN_SANITIZED
  // The sanitizers reserve terabytes of address space for their shadow memory, so no program
  // built with them starts under an address-space limit.
  cases.push_back({"/dev/zero under an address-space limit",
                   MORLAN_POST_PROCESSOR,
                   {"tree.nex", "/dev/zero", "run.log", "-o", "report.csv"},
                   {"--as=100000000"},
                   1,
                   "/dev/zero: out of memory while reading it: the input is larger than the 0.1 GB of memory the "
                   "process may use (its address-space limit, ulimit -v; --max-input GB sets a lower bound)\n"});
  // --max-input takes the default's place, but the address-space limit still holds.
  cases.push_back({"/dev/zero as MorlanView's log, --max-input above an address-space limit",
                   MORLAN_VIEW,
                   {"--max-input", "1", "--log", "/dev/zero", "tree.nex", "run.txt.csv", "-o", "view"},
                   {"--as=200000000"},
                   1,
                   "/dev/zero: out of memory while reading it: the input is larger than the 0.2 GB of memory the "
                   "process may use (its address-space limit, ulimit -v; --max-input GB sets a lower bound)\n"});
#endif
  for (const LimitCase& c : cases) {
    const ProgramRun run = Run(c.program, c.arguments, c.limits);
    EXPECT_EQ(run.Status, c.status) << c.what;
    EXPECT_EQ(run.Err, c.error) << c.what;
    EXPECT_EQ(dir_.Entries(), inputs_) << c.what;
  }
  // Inputs within the bound are read as ever.
  const ProgramRun run = Run(MORLAN_POST_PROCESSOR, {"-q", "--max-input", "0.001", "tree.nex", "run.txt", "run.log"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(fs::exists(dir_.Path() / "run.txt.csv"));
}

TEST_F(ResourceLimitTest, MaxInputTakesAPositiveNumberOfGigabytes) {
  for (const char* value : {"0", "-1", "ten", "nan", "inf", "1GB", ""}) {
    const ProgramRun run = Run(MORLAN_POST_PROCESSOR, {"tree.nex", "run.txt", "run.log", "--max-input", value});
    EXPECT_EQ(run.Status, 2) << value;
    EXPECT_EQ(run.Err.substr(0, run.Err.find('\n') + 1),
              "MorlanPostProcessor: --max-input: expected a positive number of gigabytes such as 2 or 0.5, found " +
                  std::string(value) + "\n")
        << value;
    EXPECT_EQ(dir_.Entries(), inputs_) << value;
  }
}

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
