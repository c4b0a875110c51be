#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "csv/CsvTable.h"
#include "report/NodeStatistics.h"
#include "tests/report/ReportTestSupport.h"
#include "text/TextInput.h"
#include "treegen/TreeGenerator.h"

using namespace morlan;
using morlan::test::Fill;

namespace {

const Cell W0 = std::int64_t{0};
const Cell W1 = std::int64_t{1};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Cells compare by kind and, for reals, bit for bit in their written form.
std::string Show(const Cell& cell) {
  if (std::holds_alternative<std::int64_t>(cell)) return "whole " + std::to_string(std::get<std::int64_t>(cell));
  if (std::holds_alternative<double>(cell)) return "real " + FormatReal(std::get<double>(cell));
  if (std::holds_alternative<std::string>(cell)) return "text " + std::get<std::string>(cell);
  return "missing";
}
std::vector<std::string> Show(const std::vector<Cell>& cells) {
  std::vector<std::string> shown;
  for (const Cell& cell : cells) shown.push_back(Show(cell));
  return shown;
}
std::vector<std::string> Show(const Significance& s) {
  return Show(std::vector<Cell>{s.P, s.ObsP, s.SDObsP, s.Z, s.Sig});
}

// Priors with density 0.25 and a trace whose values pair with their successors at r = -0.5
// exactly (deviations -1, 0, 0, 1 against 0, 0, 1, -1), so LhR2 is 0.25 and a parameter present in
// two of four samples has SDObsP = √(0.5 · 0.5 / (4 · 0.75)) = √(1/12) and Z = 0.25 / √(1/12).
class NodeStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(log.LhR2, 0.25); }

  PassLogFile log{
      test::WriteFile("stats.log", test::LogText("uniform 0 4", "uniform 0 4", "1\t-6\n2\t-5\n3\t-5\n4\t-4\n5\t-6\n"))};
};

constexpr double kSdHalfOfFour = 0.28867513459481287;  // √(1/12)
constexpr double kZQuarter = 0.8660254037844387;       // 0.25 / √(1/12): √3/2, one unit in the last place up

TEST_F(NodeStatisticsTest, BetaBlock) {
  struct Case {
    std::vector<double> betas;
    std::vector<Cell> expected;
  };
  const std::vector<Case> cases = {
      // No beta anywhere: whole zeros where nothing was present.
      {{0, 0, 0, 0}, {0.0, 0.0, W0, W0, std::int64_t{4}, 0.0, 1.0, 0.0, W0, W0, W0, W0, W0}},
      // A beta in every sample: always significant, P still from the prior.
      {{2, 2, 2, 2}, {2.0, 0.0, 2.0, 0.0, std::int64_t{4}, 0.0, 0.0, 1.0, 0.25, 1.0, W0, W0, W1}},
      {{-1, 0, 3, 0}, {0.5, 1.5, 1.0, 2.0, std::int64_t{4}, 0.25, 0.5, 0.25, 0.25, 0.5, kSdHalfOfFour, kZQuarter, W0}},
  };
  for (const Case& c : cases) {
    Node node;
    Fill(node.BetaList, c.betas);
    std::vector<Cell> row;
    OutputBeta(node, log, row);
    EXPECT_EQ(Show(row), Show(c.expected));
  }
}

// Mean, SD, MeanNZ and SDNZ under a prior wide enough for every finite mean to have a density.
TEST(ExtremeBetaTest, MomentsKeepTheirDigitsAndTheirInfinities) {
  PassLogFile wide{test::WriteFile("wide.log", test::LogText("uniform 0 1e300"))};
  struct Case {
    std::vector<double> betas;
    std::vector<std::string> expected;
  };
  const double spread = std::sqrt((1e100 * 1e100 + 1e100 * 1e100) / 3.0);
  const std::vector<Case> cases = {
      // A plain sum loses the 1 under 1e100 and gives a mean of 0.
      {{1.0, 1e100, -1e100},
       {"real 0.3333333333333333", "real " + FormatReal(spread), "real 0.3333333333333333",
        "real " + FormatReal(spread)}},
      // Squared deviations of 5e159 overflow: the SD is inf, as the plain formula gives it.
      {{1e160, 2e160}, {"real 1.5e+160", "real inf", "real 1.5e+160", "real inf"}},
      {{1e160, 0, 2e160, 0}, {"real 7.5e+159", "real inf", "real 1.5e+160", "real inf"}},
  };
  for (const Case& c : cases) {
    Node node;
    Fill(node.BetaList, c.betas);
    std::vector<Cell> row;
    OutputBeta(node, wide, row);
    EXPECT_EQ(Show(std::vector<Cell>(row.begin(), row.begin() + 4)), c.expected);
  }
}

// An infinite mean, from an infinite beta or a sum that overflows, has a density of 0 under
// any prior, which has no logarithm: the run ends.
TEST(ExtremeBetaTest, InfiniteMeanEndsTheRun) {
  PassLogFile wide{test::WriteFile("wide.log", test::LogText("uniform 0 1e300"))};
  for (const std::vector<double>& betas :
       {std::vector<double>{std::numeric_limits<double>::infinity(), 1.0}, std::vector<double>{1e308, 0, 1e308}}) {
    Node node;
    node.Index = 4;
    node.VarRatesID = 17;
    Fill(node.BetaList, betas);
    std::vector<Cell> row;
    // The prior's own line in the log comes first: the fault is in the prior, shown at node 4,
    // which the VarRates file calls 17.
    EXPECT_EQ(test::ErrorOf([&] { OutputBeta(node, wide, row); }),
              wide.FlieName +
                  ":2: node 4 (node ID 17 of the VarRates file): the beta prior's density at |inf| is 0.0, which has "
                  "no logarithm")
        << betas[0];
  }
}

TEST_F(NodeStatisticsTest, ScalarBlock) {
  struct Case {
    std::vector<double> scalars;
    std::vector<Cell> expected;
  };
  const std::vector<Case> cases = {
      {{1, 1, 1, 1}, {1.0, 0.0, W1, W1, W0, 0.0, 1.0, 0.0, W0, W0, W0, W0, W0}},
      // Two scalars, 2.0 and 4.0: median 3.0 (the median comes before the SD).
      {{1, 2, 1, 4}, {2.0, std::sqrt(1.5), 3.0, 3.0, 1.0, 0.0, 0.5, 0.5, 0.25, 0.5, kSdHalfOfFour, kZQuarter, W0}},
      // One repeated value: exactly that mean and exactly 0.0 spread.
      {{0.1, 0.1, 0.1}, {0.1, 0.0, 0.1, 0.1, 0.0, 1.0, 0.0, 0.0, 0.25, 1.0, W0, W0, W1}},
  };
  for (const Case& c : cases) {
    Node node;
    Fill(node.ScalarList, c.scalars);
    std::vector<Cell> row;
    OutputSclars(node, log, row);
    EXPECT_EQ(Show(row), Show(c.expected));
  }
}

TEST(SignificanceTest, FollowsTheArithmeticAsWritten) {
  auto uniform4 = CreateDistribution("uniform", {0, 4});       // density 0.25
  auto uniform399 = CreateDistribution("uniform", {0, 3.99});  // a little more
  const std::string word = "uniform";
  const TestSubject subject{7, {}, "beta", word};
  struct Case {
    const Distribution* prior;
    double absent;
    std::size_t samples;
    double R2;
    std::vector<Cell> expected;
  };
  const std::vector<Case> cases = {
      {uniform4.get(), 0.5, 16, 0.0, {0.25, 0.5, 0.125, 2.0, W1}},  // Z of exactly 2 is significant
      // P = 1 / 3.99, and Z falls just short of 2.
      {uniform399.get(), 0.5, 16, 0.0, {0.2506265664160401, 0.5, 0.125, 1.9949874686716793, W0}},
      // ObsP is 1.0 - 0.7, one unit in the last place above 0.3, and so is SDObsP above √0.0021.
      {uniform4.get(), 0.7, 100, 0.0, {0.25, 0.30000000000000004, 0.045825756949558406, 1.0910894511799627, W0}},
      {uniform4.get(), 0.5, 16, 1.0, {0.25, 0.5, std::numeric_limits<double>::infinity(), 0.0, W0}},
      {uniform4.get(), 0.5, 16, kNaN, {0.25, 0.5, kNaN, kNaN, W0}},
      {uniform4.get(), 0.0, 16, kNaN, {0.25, 1.0, W0, W0, W1}},
      {nullptr, 1.0, 16, kNaN, {W0, W0, W0, W0, W0}},  // absent everywhere: the prior is not asked
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(GetParameterSignificance(1.0, c.prior, c.absent, 0.0, c.samples, c.R2, subject)), Show(c.expected));
  }
  EXPECT_EQ(FormatReal(1.0 - 0.7), "0.30000000000000004");
  // With P above ObsP and R2 = 1 the zero is negative.
  auto narrow = CreateDistribution("uniform", {0, 1.25});  // density 0.8
  EXPECT_EQ(Show(GetParameterSignificance(1.0, narrow.get(), 0.5, 0.0, 16, 1.0, subject).Z), "real -0.0");
}

TEST(SignificanceTest, FailuresNameTheNodeAndTheValue) {
  const std::string unknownWord = "cauchy";
  auto zeroDensity = CreateDistribution("uniform", {0, 1});
  auto steep = CreateDistribution("exp", {1e-300});
  auto spike = CreateDistribution("uniform", {0, 1e-310});  // density 1e310, which is inf
  struct Case {
    const Distribution* prior;
    double threshold;
    std::string message;
  };
  const std::vector<Case> cases = {
      {nullptr, 0.0,
       "node 3: the beta prior \"cauchy\" names no known distribution, but its density is needed (the beta is "
       "present in some samples)"},
      {zeroDensity.get(), 0.0, "node 3: the beta prior's density at |2.0| is 0.0, which has no logarithm"},
      {steep.get(), 1000.0,
       "node 3: exp(ln(density) + threshold) = exp(1690.7755278982136) overflows for the beta mean 0.0"},
      {steep.get(), std::numeric_limits<double>::infinity(),
       "node 3: exp(ln(density) + threshold) = exp(inf) overflows for the beta mean 0.0"},
      {spike.get(), 0.0, "node 3: exp(ln(density) + threshold) = exp(inf) overflows for the beta mean 0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::ErrorOf([&] {
                GetParameterSignificance(c.prior == zeroDensity.get() ? 2.0 : 0.0, c.prior, 0.5, c.threshold, 10, 0.0,
                                         {3, {}, "beta", unknownWord});
              }),
              c.message);
  }
}

TEST(NodeStatisticsFailureTest, NoSamplesEndsTheRun) {
  PassLogFile log{test::WriteFile("empty.log", test::LogText())};
  Node node;
  node.Index = 5;
  std::vector<Cell> row;
  EXPECT_EQ(test::ErrorOf([&] { OutputBeta(node, log, row); }),
            "node 5: no posterior samples (sample count 0), so no mean or fraction can be taken; the VarRates file "
            "holds no sample lines");
}

TEST(CoOccurrenceTest, CountsSamplesWithBothOverEither) {
  Node node;
  Fill(node.BetaList, {0, 0.5, 0.5, 0, 0});
  Fill(node.ScalarList, {1, 2.0, 1, 3.0, 1});
  EXPECT_EQ(Show(std::vector<Cell>{BetaNodeCoOccurrence(node).first, BetaNodeCoOccurrence(node).second}),
            Show(std::vector<Cell>{1.0 / 3.0, std::int64_t{3}}));
  Node empty;
  Fill(empty.BetaList, {0, 0});
  Fill(empty.ScalarList, {1, 1});
  std::vector<Cell> row;
  OutputCoOccurrence(empty, row);
  EXPECT_EQ(Show(row), Show(std::vector<Cell>{W0, W0}));
}

TEST(ChildBetaTest, ScalarFollowedByABetaIsOverAllSamples) {
  // Ten samples, a scalar on the node in four, a beta on a child in two of those four.
  Node parent, left, right;
  parent.NodeList = {&left, &right};
  Fill(parent.ScalarList, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1});
  Fill(parent.BetaList, std::vector<double>(10, 0.0));
  Fill(left.BetaList, {0.1, 0, 0, 0, 0, 0.3, 0, 0, 0, 0});
  Fill(right.BetaList, {0, 0.2, 0, 0, 0, 0.4, 0, 0, 0, 0.5});
  EXPECT_EQ(PropNodeThenBeta(parent), 0.2);
  EXPECT_EQ(GetPropDecBeta(parent), 0.4);
  EXPECT_EQ(ThenBetaPositions(parent), (std::vector<std::uint32_t>{0, 1, 5, 9}));
  EXPECT_TRUE(ThenBetaPositions(left).empty());
  EXPECT_EQ(GetPropDecBeta(left), 0.0);
}

TEST(BranchLengthTest, SumsBelowTheNodeOnly) {
  Trees trees(test::WriteFile("bl.nex", "((A:1.5,B:2.5):7,C:1);"));
  const Tree& tree = trees.TreeList[0];
  const std::vector<double> lengths = RecGetNodeSumBL(tree);
  EXPECT_EQ(Show(GetNodeSumBL(tree[1], lengths)), "real 4.0");
  EXPECT_EQ(Show(GetNodeSumBL(tree[2], lengths)), "whole 0");
  EXPECT_EQ(Show(GetNodeSumBL(tree[0], lengths)), "real 12.0");
}

TEST(BranchLengthTest, ChildrenAreSummedBeforeTheOwnBranchIsAdded) {
  // 0.1 + (0.2 + 0.3) is 0.6, while (0.1 + 0.2) + 0.3 is one unit in the last place above it.
  Trees trees(test::WriteFile("order.nex", "(((A:0.2,B:0.3):0.1,C:1):5,D:1);"));
  const Tree& tree = trees.TreeList[0];
  const std::vector<double> lengths = RecGetNodeSumBL(tree);
  EXPECT_EQ(FormatReal(lengths[2]), "0.6");
  EXPECT_EQ(Show(GetNodeSumBL(tree[1], lengths)), "real 1.6");
}

TEST(BranchLengthTest, LadderOfAHundredThousandTipsNeedsNoDeepStack) {
  const std::size_t tips = 100000;
  std::mt19937_64 unused;
  const auto ladder = treegen::GrowTree(tips, treegen::Shape::RightLadder, unused, [] { return 1.0; });
  const std::string newick = treegen::Newick(ladder, [](std::size_t number) { return "T" + std::to_string(number); });
  Trees trees(test::WriteFile("ladder.nwk", newick + ";"));
  const std::vector<double> lengths = RecGetNodeSumBL(trees.TreeList[0]);
  EXPECT_EQ(Show(GetNodeSumBL(trees.TreeList[0][0], lengths)), "real " + FormatReal(2.0 * tips - 2));
}

}  // namespace
