// Autocovariances of chains at every lag, through an FFT of each zero-padded chain.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace morlan {

// For chains of one length n, each chain's autocovariances at lags 0 .. n-1 averaged over the
// chains. Each is scaled as R's posterior package scales it (lag 0 is the chain's variance with
// divisor n) and is all zero for a chain whose variance is zero.
std::vector<double> MeanAutocovariance(std::span<const std::span<const double>> chains);

// The least length >= n whose only prime factors are 2, 3 and 5 (R's nextn()).
std::size_t NextFastLength(std::size_t n);

}  // namespace morlan
