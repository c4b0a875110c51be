// Each node's parameters where present: values on the bins' edges fall in the bin they open, on a
// log2 axis for the scale factor as on a linear one for the beta; the quantiles and HPD interval of
// a set whose order statistics are known.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/PostProcessorRun.h"
#include "tests/report/ReportTestSupport.h"

namespace morlan {
namespace {

TEST(PosteriorTest, ValuesOnTheEdgesFallInTheBinTheyOpen) {
  Trees trees(test::WriteFile("edges.nex", "((A:1,B:1):1,C:1);"));
  Tree& tree = trees.TreeList[0];
  // 2^1 to 2^33: log2 from 1 to 33, 32 bins one wide, each value on an edge; betas likewise at
  // 0.25 to 8.25.
  std::vector<double> scalars, betas;
  for (int k = 1; k <= 33; ++k) scalars.push_back(std::ldexp(1.0, k)), betas.push_back(0.25 * k);
  test::Fill(tree[1].ScalarList, scalars);
  test::Fill(tree[2].BetaList, betas);
  const Posteriors posterior = PosteriorOfNodes(tree);
  ASSERT_EQ(posterior.Nodes.size(), 2u);
  std::vector<std::uint32_t> wanted(31, 1);
  wanted.push_back(2);  // the last bin holds its upper edge too
  const PresentSummary& scalar = *posterior.Nodes[0].Scalar;
  EXPECT_EQ(posterior.ScalarBins->Low, 1.0);
  EXPECT_EQ(posterior.ScalarBins->High, 33.0);
  EXPECT_EQ(scalar.FirstBin, 0u);
  EXPECT_EQ(scalar.Counts, wanted);
  EXPECT_EQ(posterior.Nodes[1].Beta->Counts, wanted);
  EXPECT_FALSE(posterior.Nodes[1].Scalar);
  // 33 values: the median is the 17th, the 2.5% quantile 0.8 of the way from the 1st to the 2nd;
  // 32 values make the HPD interval, the lowest 32 the shortest.
  EXPECT_EQ(scalar.Median, std::ldexp(1.0, 17));
  EXPECT_DOUBLE_EQ(scalar.Q025, 2.0 + 0.8 * 2.0);
  EXPECT_EQ(scalar.HpdLow, 2.0);
  EXPECT_EQ(scalar.HpdHigh, std::ldexp(1.0, 32));
}

// A value that is not a number stays out of the order: the quantiles and the HPD interval are of
// the others, the mean is not a number, as the report's is; a parameter with no number has none.
TEST(PosteriorTest, ValuesThatAreNotNumbersStayOutOfTheOrder) {
  Trees trees(test::WriteFile("nan.nex", "((A:1,B:1):1,C:1);"));
  Tree& tree = trees.TreeList[0];
  const double nan = std::numeric_limits<double>::quiet_NaN();
  test::Fill(tree[1].BetaList, {3.0, nan, 1.0, 2.0, nan});
  test::Fill(tree[2].BetaList, {nan});
  const Posteriors posterior = PosteriorOfNodes(tree);
  // The node whose one beta is not a number has no entry.
  ASSERT_EQ(posterior.Nodes.size(), 1u);
  EXPECT_EQ(posterior.Nodes[0].Node, 1u);
  const PresentSummary& some = *posterior.Nodes[0].Beta;
  EXPECT_EQ(some.Present, 5u);
  EXPECT_TRUE(std::isnan(some.Mean));
  EXPECT_EQ(some.Median, 2.0);
  EXPECT_EQ(some.HpdLow, 1.0);
  EXPECT_EQ(some.HpdHigh, 3.0);
  EXPECT_EQ(posterior.BetaBins->Low, 1.0);
}

}  // namespace
}  // namespace morlan
