// Percentage burn-ins whose count a rounding other than down, a product taken in another order,
// or a product in doubles would change: the post-processor's samples and MorlanView's table rows
// are both dropped by them.
#pragma once

#include <cstddef>
#include <vector>

namespace morlan::test {

struct PercentBurnIn {
  const char* Percent;  // as given, without the %
  std::size_t Count;    // of samples or rows
  std::size_t Dropped;  // P% of Count, rounded down
};

// 10% of 1,005 is 100.5, 15% of 10 is 1.5, 99.5% of 1,001 is 995.995; and 0.29 x 100 is
// 28.999999999999996, yet 29% of 100 is 29. In doubles 18.4 x 375 / 100 is 68.99999999999999 and
// 66.6 x 1,500 / 100 is 998.9999999999999, and 99.9999999999999999 is 100.
inline const std::vector<PercentBurnIn> kPercentBurnIns = {{"10", 1005, 100},
                                                           {"15", 10, 1},
                                                           {"50", 3, 1},
                                                           {"99.5", 1001, 995},
                                                           {"29", 100, 29},
                                                           {"57", 100, 57},
                                                           {"18.4", 375, 69},
                                                           {"18.40", 750, 138},
                                                           {"66.6", 1500, 999},
                                                           {"0.1", 999, 0},
                                                           {"99.9999999999999999", 100, 99},
                                                           {".5", 200, 1}};

}  // namespace morlan::test
