/*
 * Turns a span of draws into one number: a mean, a variance, a median or a quantile. The variance
 * and the even-count median build on MeanLikeR, so its rounding carries into both. The order
 * statistics work on a copy and sort it only partly, leaving the caller's draws untouched.
 */
#include "convergence/Summaries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace morlan {

double MeanLikeR(std::span<const double> x) {
  long double sum = 0;
  for (double v : x) sum += v;
  long double mean = sum / x.size();
  // With an infinite mean the residuals would include infinity minus infinity and turn the result
  // into NaN, so it is returned uncorrected.
  if (std::isfinite(static_cast<double>(mean))) {
    long double residuals = 0;
    for (double v : x) residuals += v - mean;
    mean += residuals / x.size();
  }
  return static_cast<double>(mean);
}

double VarianceLikeR(std::span<const double> x) {
  const double mean = MeanLikeR(x);
  long double sum = 0;
  for (double v : x) sum += (v - mean) * (v - mean);
  return static_cast<double>(sum / (x.size() - 1));
}

double MedianLikeR(std::span<const double> x) {
  std::vector<double> sorted(x.begin(), x.end());
  const std::size_t half = (sorted.size() + 1) / 2;
  std::nth_element(sorted.begin(), sorted.begin() + (half - 1), sorted.end());
  if (sorted.size() % 2 == 1) return sorted[half - 1];
  // Nothing from `half` on is smaller than sorted[half - 1], so the least of that tail is the next
  // order statistic: for four draws, the third.
  const std::array<double, 2> middle{sorted[half - 1], *std::min_element(sorted.begin() + half, sorted.end())};
  return MeanLikeR(middle);
}

double QuantileLikeR(std::span<const double> x, double prob) {
  std::vector<double> sorted(x.begin(), x.end());
  const double index = 1 + static_cast<double>(sorted.size() - 1) * prob;
  const auto lo = static_cast<std::size_t>(std::floor(index));
  std::nth_element(sorted.begin(), sorted.begin() + (lo - 1), sorted.end());
  const double atLo = sorted[lo - 1];
  // At prob 1 the index is n and nothing lies above it, so this return keeps min_element off an
  // empty range.
  if (!(index > static_cast<double>(lo))) return atLo;
  const double atHi = *std::min_element(sorted.begin() + lo, sorted.end());
  if (atHi == atLo) return atLo;
  // Five draws at prob 0.9 give index 4.6: 0.4 of the fourth plus 0.6 of the fifth.
  const double h = index - static_cast<double>(lo);
  return (1 - h) * atLo + h * atHi;
}

double PlainMean(std::span<const double> x) {
  long double sum = 0;
  for (double v : x) sum += v;
  return static_cast<double>(sum / x.size());
}

}  // namespace morlan
