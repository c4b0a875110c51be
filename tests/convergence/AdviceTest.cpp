#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "convergence/Convergence.h"

using namespace morlan;

namespace {

const auto none = std::nullopt;
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ConvergenceAdvice, NamesEveryReasonAndNeverRoundsAcrossAThreshold) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> rhat;
    std::vector<RunFigures> runs;  // name, bulk-ESS, tail-ESS, the samples the tests assume
    std::string advice;
  };
  const std::vector<Case> cases = {
      // Tests that assume as many samples as the bulk-ESS are not too generous.
      {1.004,
       {{"run1", 820.0, 700.0, 500.0}, {"run2", 415.3, 300.0, 415.3}},
       "the runs look converged by R-hat (1.004 < 1.01), bulk-ESS and tail-ESS (every run above 100)"},
      {1.00999,
       {{"run1", 100.2, 100.2, 90.0}, {"run2", 200.0, 200.0, 90.0}},
       "the runs look converged by R-hat (1.009 < 1.01), bulk-ESS and tail-ESS (every run above 100)"},
      {0.9991,
       {{"run1", 3000.0, 2000.0, 900.0}, {"run2", 3000.0, 2000.0, 900.0}},
       "the runs look converged by R-hat (0.999 < 1.01), bulk-ESS and tail-ESS (every run above 100)"},
      {1.01,
       {{"run1", 500.0, 500.0, 90.0}, {"run2", 500.0, 500.0, 90.0}},
       "the runs may not have converged; run longer: R-hat is 1.010, not below 1.01"},
      {1.0523,
       {{"a", 58.9, 200.0, 50.0}, {"b", 250.0, 200.0, 50.0}, {"c", 100.0, 200.0, 50.0}},
       "the runs may not have converged; run longer: R-hat is 1.052, not below 1.01; "
       "bulk-ESS is not above 100 for a (58), c (100)"},
      {1.002,
       {{"a", 120.0, 150.0, 50.0}, {"b", none, 150.0, 50.0}},
       "the runs may not have converged; run longer: bulk-ESS is not defined for b"},
      {none,
       {{"a", none, none, 50.0}, {"b", none, none, 50.0}},
       "the runs may not have converged; run longer: R-hat is not defined (a trace is too short, constant or not a "
       "number); bulk-ESS is not defined for a, b; tail-ESS is not defined for a, b"},
      {inf,
       {{"a", 2.5, 150.0, 2.0}, {"b", 300.0, 150.0, 50.0}},
       "the runs may not have converged; run longer: R-hat is inf, not below 1.01; "
       "bulk-ESS is not above 100 for a (2)"},
      {1.001,
       {{"a", 500.0, 99.9, 100.0}, {"b", 400.0, 300.0, 100.0}},
       "the runs may not have converged; run longer: tail-ESS is not above 100 for a (99)"},
      // One run: R-hat, whatever is passed, is not read.
      {1.5,
       {{"run1", 2130.0, 1870.0, nan}},
       "the run looks converged by bulk-ESS and tail-ESS (both above 100; R-hat needs two or more logs)"},
      {none,
       {{"run1", 37.8, 60.2, 700.0}},
       "the run may not have converged; run longer: bulk-ESS is not above 100 for run1 (37); tail-ESS is not above "
       "100 for run1 (60); besides, the significance tests of run1 assume 700 independent samples while its "
       "likelihood trace's bulk-ESS is 37: treat its Sig columns with caution"},
      {none,
       {{"run1", none, none, 1000.0}},
       "the run may not have converged; run longer: bulk-ESS is not defined for run1; tail-ESS is not defined for "
       "run1"},
      {none,
       {{"run1", 420.6, 380.0, 1800.4}},
       "the run passes bulk-ESS and tail-ESS (both above 100; R-hat needs two or more logs), but the significance "
       "tests of run1 assume 1,800 independent samples while its likelihood trace's bulk-ESS is 420: treat its Sig "
       "columns with caution, or rerun thinning about 5 times as heavily"},
      // Tests too generous with R-hat and ESS good: never "converged"; the thinning is the larger ratio.
      {1.003,
       {{"a", 420.6, 380.0, 1800.4}, {"b", 900.0, 800.0, 600.0}, {"c", 500.0, 800.0, 2000.0}},
       "the runs pass R-hat (1.003 < 1.01), bulk-ESS and tail-ESS (every run above 100), but the significance tests "
       "of a assume 1,800 independent samples while its likelihood trace's bulk-ESS is 420; those of c assume 2,000 "
       "independent samples while its likelihood trace's bulk-ESS is 500: treat their Sig columns with caution, or "
       "rerun thinning about 5 times as heavily"},
      // A run that has not converged needs a longer run, not a thinning.
      {1.002,
       {{"a", 50.0, 300.0, 900.0}, {"b", 400.0, 300.0, 1200.0}},
       "the runs may not have converged; run longer: bulk-ESS is not above 100 for a (50); besides, the significance "
       "tests of a assume 900 independent samples while its likelihood trace's bulk-ESS is 50; those of b assume "
       "1,200 independent samples while its likelihood trace's bulk-ESS is 400: treat their Sig columns with caution, "
       "or rerun thinning about 3 times as heavily"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvergenceAdvice(c.rhat, c.runs), c.advice);
}

TEST(JudgeRun, NotConvergedByEitherEssFirstThenTestsTooGenerous) {
  struct Case {
    std::optional<double> bulk, tail;
    double testSamples;
    std::string verdict;
  };
  const std::vector<Case> cases = {
      {100.5, 100.5, 100.5, "converged"},          {500.0, 400.0, nan, "converged"},
      {100.0, 500.0, 10.0, "not converged"},       {500.0, 100.0, 10.0, "not converged"},
      {none, 500.0, 10.0, "not converged"},        {500.0, none, 10.0, "not converged"},
      {nan, 500.0, 10.0, "not converged"},         {50.0, 500.0, 900.0, "not converged"},
      {500.0, 400.0, 500.1, "tests too generous"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VerdictName(JudgeRun({"r", c.bulk, c.tail, c.testSamples})), c.verdict)
        << c.bulk.value_or(-1) << " " << c.tail.value_or(-1) << " " << c.testSamples;
  }
}

}  // namespace
