// The threads a run uses change nothing it gives: the same report bytes, summary and warnings,
// and the same first error, whichever part of the samples it stands in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "report/PostProcessorRun.h"
#include "tests/support/TestSupport.h"

using namespace morlan;
namespace fs = std::filesystem;

namespace {

const fs::path kExamples = MORLAN_EXAMPLES;

// The example's 1,000 samples follow its 122 lines of taxa, nodes and header.
constexpr std::size_t kHeadLines = 122;
constexpr std::size_t kSamples = 1000;

struct Outcome {
  std::string Report;
  std::string Messages;  // the summary, then what went to standard error
  std::string Error;
};

class ThreadsTest : public ::testing::Test {
 protected:
  Outcome Run(unsigned threads, const std::string& rates, PostProcessorOptions options = {}) const {
    options.TreeFile = (kExamples / "tree.nex").string();
    options.VarRatesFile = rates;
    options.LogFile = (kExamples / "run1.log").string();
    options.Output = (dir_.Path() / "report.csv").string();
    options.Threads = threads;
    std::ostringstream err;
    Warnings warnings(err, false);
    Outcome outcome;
    try {
      outcome.Messages = RunPostProcessor(options, warnings);
      warnings.Finish();
    } catch (const Error& e) {
      outcome.Error = e.what();
    }
    outcome.Messages += err.str();
    if (fs::exists(*options.Output)) outcome.Report = test::ReadText(*options.Output);
    fs::remove(*options.Output);
    return outcome;
  }

  // The example's VarRates file with sample lines (counted from 1) replaced.
  std::string RatesWith(const std::map<std::size_t, std::string>& samples) const {
    std::istringstream in(test::ReadText(kExamples / "run1.txt"));
    std::string text;
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
      const auto replaced = samples.find(++number - kHeadLines);
      text += (number > kHeadLines && replaced != samples.end() ? replaced->second : line) + "\n";
    }
    return dir_.Write("rates.txt", text);
  }

  test::ScratchDir dir_{"threads-test"};
};

// Two or three parts each hold hundreds of samples; a planted shift sits on one node in most of
// them, so that node's lists are joined from every part.
TEST_F(ThreadsTest, TheReportIsTheSameWhateverTheThreads) {
  const std::string rates = (kExamples / "run1.txt").string();
  const Trees parted = PassVarRates((kExamples / "tree.nex").string(), rates, false, {}, {}, 3).Collection;
  const auto& tree = parted.TreeList.at(0);
  EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const Node& node) {
    const auto& positions = node.ScalarList.Positions();
    return !positions.empty() && positions.front() < kSamples / 3 && positions.back() >= 2 * kSamples / 3;
  }));
  PostProcessorOptions propagated;
  propagated.PropNodeScalar = true;
  PostProcessorOptions thinned;
  thinned.Burn.Percent = Percentage{10, 0};
  thinned.Thin.Count = 300;
  for (const PostProcessorOptions& options : {PostProcessorOptions{}, propagated, thinned}) {
    const Outcome one = Run(1, rates, options);
    ASSERT_EQ(one.Error, "");
    ASSERT_FALSE(one.Report.empty());
    for (unsigned threads : {2u, 3u}) {
      const Outcome many = Run(threads, rates, options);
      EXPECT_EQ(many.Report, one.Report) << threads << " threads";
      EXPECT_EQ(many.Messages, one.Messages) << threads << " threads";
    }
  }
}

// Sample 600 stands in the second part of two and of three; sample 900 fails later in the file.
TEST_F(ThreadsTest, TheFirstErrorInFileOrderIsTheOneReported) {
  const std::string rates = RatesWith({{600, "1\t-1\t-1\t0\tx\t0.1\t0"}, {900, "1\t-1"}});
  const std::string expected =
      rates + ":" + std::to_string(kHeadLines + 600) + ": Alpha must be a real number, found \"x\"";
  for (unsigned threads : {1u, 2u, 3u}) {
    const Outcome outcome = Run(threads, rates);
    EXPECT_EQ(outcome.Error, expected) << threads << " threads";
    EXPECT_EQ(outcome.Report, "") << threads << " threads";
  }
}

}  // namespace
