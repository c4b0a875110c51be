// Percentage burn-ins whose count a rounding other than down, or a product taken in another
// order, would change: the post-processor's samples and MorlanView's table rows are both dropped
// by them.
#pragma once

#include <cstddef>
#include <vector>

namespace morlan::test {

struct PercentBurnIn {
  double Percent;
  std::size_t Count;    // of samples or rows
  std::size_t Dropped;  // P% of Count, rounded down
};

// 10% of 1,005 is 100.5, 15% of 10 is 1.5, 99.5% of 1,001 is 995.995; and 0.29 x 100 is
// 28.999999999999996, yet 29% of 100 is 29.
inline const std::vector<PercentBurnIn> kPercentBurnIns = {{10, 1005, 100},   {15, 10, 1},   {50, 3, 1},
                                                           {99.5, 1001, 995}, {29, 100, 29}, {57, 100, 57}};

}  // namespace morlan::test
