#include "convergence/Geyer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace morlan {
namespace {

// The sum of autocorrelations that divides the draw count: Geyer's initial positive sequence of
// paired lags, made monotone. The lags past the sequence's end stay unread.
double AutocorrelationTime(std::size_t rows, const std::function<double(std::size_t)>& correlation) {
  double even = 1, odd = correlation(1);
  std::vector<double> rho{even, odd};
  std::size_t t = 0;
  while (t + 5 < rows && !std::isnan(even + odd) && even + odd > 0) {
    t += 2;
    even = correlation(t);
    odd = correlation(t + 1);
    const bool kept = even + odd >= 0;
    rho.push_back(kept ? even : 0);
    rho.push_back(kept ? odd : 0);
  }
  const std::size_t maxT = t;
  if (even > 0) rho[maxT] = even;
  for (t = 2; t + 2 <= maxT; t += 2) {
    if (rho[t] + rho[t + 1] > rho[t - 2] + rho[t - 1]) {
      rho[t] = (rho[t - 2] + rho[t - 1]) / 2;
      rho[t + 1] = rho[t];
    }
  }
  // posterior sums the lags 1:max_t of R's one-based vector; for max_t = 0 that is lag 0 alone.
  long double sum = 0;
  for (std::size_t lag = 0; lag < std::max<std::size_t>(maxT, 1); ++lag) sum += rho[lag];
  return -1 + 2 * static_cast<double>(sum) + rho[maxT];
}

}  // namespace

double GeyerEss(std::size_t rows, std::size_t chains, double chainMeansVariance,
                const std::function<double(std::size_t)>& meanAutocovariance) {
  const auto n = static_cast<double>(rows);
  const double meanVar = meanAutocovariance(0) * n / (n - 1);
  const double varPlus = meanVar * (n - 1) / n + chainMeansVariance;
  const auto correlation = [&](std::size_t lag) { return 1 - (meanVar - meanAutocovariance(lag)) / varPlus; };
  const auto count = static_cast<double>(rows * chains);
  // A very small time, from strongly alternating draws, is capped as posterior caps it.
  const double time = std::max(AutocorrelationTime(rows, correlation), 1 / std::log10(count));
  return count / time;
}

}  // namespace morlan
