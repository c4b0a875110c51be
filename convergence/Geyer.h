// The ESS of split chains from their autocovariances, shared by the dense diagnostics and the
// presence series: Geyer's initial monotone sequence of paired lags, with posterior's exact
// stopping and end rules.
#pragma once

#include <cstddef>
#include <functional>

namespace morlan {

// `rows` draws in each of `chains` split chains (rows >= 3); meanAutocovariance(lag) is their
// autocovariance at that lag averaged over the chains, scaled as MeanAutocovariance scales it;
// chainMeansVariance is R's var() of the chain means (0 for one chain). Lags are asked for in
// ascending order, from 0, and only as far as the sequence stays positive, so a caller can compute
// them one by one.
double GeyerEss(std::size_t rows, std::size_t chains, double chainMeansVariance,
                const std::function<double(std::size_t)>& meanAutocovariance);

}  // namespace morlan
