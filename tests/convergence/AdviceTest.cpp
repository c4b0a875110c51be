#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "convergence/Convergence.h"

using namespace morlan;

namespace {

TEST(ConvergenceAdvice, NamesEveryReasonAndNeverRoundsAcrossAThreshold) {
  const auto none = std::nullopt;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> rhat;
    std::vector<RunEss> runs;
    std::string advice;
  };
  const std::vector<Case> cases = {
      {1.004,
       {{"run1", 820.0}, {"run2", 415.3}},
       "the runs look converged by R-hat (1.004 < 1.01) and bulk-ESS (every run above 100)"},
      {1.00999,
       {{"run1", 100.2}},
       "the runs look converged by R-hat (1.009 < 1.01) and bulk-ESS (every run above 100)"},
      {0.9991,
       {{"run1", 3000.0}},
       "the runs look converged by R-hat (0.999 < 1.01) and bulk-ESS (every run above 100)"},
      {1.01, {{"run1", 500.0}}, "the runs may not have converged; run longer: R-hat is 1.010, not below 1.01"},
      {1.0523,
       {{"a", 58.9}, {"b", 250.0}, {"c", 100.0}},
       "the runs may not have converged; run longer: R-hat is 1.052, not below 1.01; "
       "bulk-ESS is not above 100 for a (58), c (100)"},
      {1.002,
       {{"a", 120.0}, {"b", none}},
       "the runs may not have converged; run longer: bulk-ESS is not defined for b"},
      {none,
       {{"a", none}, {"b", none}},
       "the runs may not have converged; run longer: R-hat is not defined (a trace is too short, constant or not a "
       "number); bulk-ESS is not defined for a, b"},
      {inf,
       {{"a", 2.5}},
       "the runs may not have converged; run longer: R-hat is inf, not below 1.01; "
       "bulk-ESS is not above 100 for a (2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvergenceAdvice(c.rhat, c.runs), c.advice);
}

}  // namespace
