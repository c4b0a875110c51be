// Autocovariances of one chain at every lag, through an FFT of the zero-padded chain.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace morlan {

// Lags 0 .. n-1, scaled as R's posterior package scales them: lag 0 is the variance with
// divisor n. All zero for a chain whose variance is zero.
std::vector<double> Autocovariance(std::span<const double> chain);

// The least length >= n whose only prime factors are 2, 3 and 5 (R's nextn()).
std::size_t NextFastLength(std::size_t n);

}  // namespace morlan
