// Summaries computed the way R computes them (sums in long double, R's two-pass mean, type-7
// quantiles), so that diagnostics built on them agree with R's to the last bits.
#pragma once

#include <cstddef>
#include <span>

namespace morlan {

// R's mean(): a long double sum, divided, then corrected by the mean of the residuals.
double MeanLikeR(std::span<const double> x);
// R's var(): squared deviations from MeanLikeR summed in long double, over n - 1.
double VarianceLikeR(std::span<const double> x);
// R's median(); the mean of the two middle draws for an even count.
double MedianLikeR(std::span<const double> x);
// R's quantile(x, prob), type 7: linear between the order statistics around 1 + (n - 1) prob.
double QuantileLikeR(std::span<const double> x, double prob);
// A long double sum divided by the count, as R's colMeans() gives it (no correction pass).
double PlainMean(std::span<const double> x);

}  // namespace morlan
