#include "convergence/Convergence.h"

#include <algorithm>
#include <bit>
#include <boost/math/distributions/normal.hpp>
#include <boost/sort/spreadsort/integer_sort.hpp>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "convergence/Autocovariance.h"
#include "convergence/Geyer.h"
#include "convergence/Summaries.h"

namespace morlan {
namespace {

// Chains of one length stored one after the other, as the columns of posterior's draws matrix.
struct Draws {
  std::size_t Rows = 0;
  std::vector<double> Values;

  std::size_t Chains() const { return Rows == 0 ? 0 : Values.size() / Rows; }
  std::span<const double> Chain(std::size_t c) const { return std::span(Values).subspan(c * Rows, Rows); }
};

// The last n draws of every chain, n the shortest length; none when there is nothing to judge.
// A NaN leaves every diagnostic undefined, so it ends here.
std::optional<Draws> CommonDraws(std::span<const std::vector<double>> chains) {
  if (chains.empty()) return std::nullopt;
  Draws draws;
  draws.Rows = std::min_element(chains.begin(), chains.end(), [](const auto& a, const auto& b) {
                 return a.size() < b.size();
               })->size();
  if (draws.Rows == 0) return std::nullopt;
  draws.Values.reserve(draws.Rows * chains.size());
  for (const auto& chain : chains) draws.Values.insert(draws.Values.end(), chain.end() - draws.Rows, chain.end());
  if (std::any_of(draws.Values.begin(), draws.Values.end(), [](double v) { return std::isnan(v); }))
    return std::nullopt;
  return draws;
}

// Every chain's first half, then every chain's second half; an odd length leaves out the middle draw.
Draws SplitChains(const Draws& draws) {
  if (draws.Rows <= 1) return draws;
  const std::size_t half = draws.Rows / 2;
  Draws split{half, {}};
  split.Values.reserve(2 * half * draws.Chains());
  for (std::size_t start : {std::size_t{0}, draws.Rows - half}) {
    for (std::size_t c = 0; c < draws.Chains(); ++c) {
      const auto part = draws.Chain(c).subspan(start, half);
      split.Values.insert(split.Values.end(), part.begin(), part.end());
    }
  }
  return split;
}

// A draw's bits turned so that their unsigned order is the draws' order; -0 is counted as 0, so
// equal draws have equal keys.
std::uint64_t OrderKey(double draw) {
  const auto bits = std::bit_cast<std::uint64_t>(draw == 0 ? 0.0 : draw);
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

using KeyAndPlace = std::pair<std::uint64_t, std::size_t>;

// A radix sort of the keys, about twice as fast as comparisons alone on a million draws.
void SortByKey(std::vector<KeyAndPlace>& order) {
  const auto shifted = [](const KeyAndPlace& entry, unsigned shift) { return entry.first >> shift; };
  const auto less = [](const KeyAndPlace& a, const KeyAndPlace& b) { return a.first < b.first; };
  boost::sort::spreadsort::integer_sort(order.begin(), order.end(), shifted, less);
}

// Each draw replaced by the normal quantile of its fractional rank over all chains (ties share
// the mean of their ranks), with posterior's offset of 3/8.
Draws ZScale(Draws draws) {
  std::vector<KeyAndPlace> order(draws.Values.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = {OrderKey(draws.Values[i]), i};
  SortByKey(order);
  const double c = 3.0 / 8;
  const auto count = static_cast<double>(order.size());
  // Double precision throughout: promoting to long double would only slow the quantile down.
  using Precision = boost::math::policies::policy<boost::math::policies::promote_double<false>>;
  const boost::math::normal_distribution<double, Precision> normal;
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first;
    while (last + 1 < order.size() && order[last + 1].first == order[first].first) ++last;
    const double rank = static_cast<double>(first + last + 2) / 2;
    const double z = boost::math::quantile(normal, (rank - c) / (count - 2 * c + 1));
    for (std::size_t k = first; k <= last; ++k) draws.Values[order[k].second] = z;
    first = last + 1;
  }
  return draws;
}

// Distances from the median over all chains, to judge the tails.
Draws Fold(Draws draws) {
  const double median = MedianLikeR(draws.Values);
  for (double& v : draws.Values) v = std::abs(v - median);
  return draws;
}

// posterior's rule for NA: a value that is not finite, or all values within 2.2e-16 of each other.
bool NotJudgeable(std::span<const double> values) {
  if (std::any_of(values.begin(), values.end(), [](double v) { return !std::isfinite(v); })) return true;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  return std::abs(*hi - *lo) < DBL_EPSILON;
}

std::vector<double> ChainMeans(const Draws& draws) {
  std::vector<double> means(draws.Chains());
  for (std::size_t c = 0; c < means.size(); ++c) means[c] = PlainMean(draws.Chain(c));
  return means;
}

std::optional<double> Ess(const Draws& draws) {
  if (draws.Rows < 3 || NotJudgeable(draws.Values)) return std::nullopt;
  std::vector<std::span<const double>> chains;
  for (std::size_t c = 0; c < draws.Chains(); ++c) chains.push_back(draws.Chain(c));
  const std::vector<double> acov = MeanAutocovariance(chains);
  const double meansVariance = draws.Chains() > 1 ? VarianceLikeR(ChainMeans(draws)) : 0;
  return GeyerEss(draws.Rows, draws.Chains(), meansVariance, [&](std::size_t lag) { return acov[lag]; });
}

std::optional<double> SplitRhat(const Draws& draws) {
  if (draws.Rows <= 1 || NotJudgeable(draws.Values)) return std::nullopt;
  const auto rows = static_cast<double>(draws.Rows);
  const std::vector<double> means = ChainMeans(draws);
  std::vector<double> variances(means.size());
  std::vector<double> squares(draws.Rows);
  for (std::size_t c = 0; c < means.size(); ++c) {
    const auto chain = draws.Chain(c);
    for (std::size_t i = 0; i < draws.Rows; ++i) squares[i] = (chain[i] - means[c]) * (chain[i] - means[c]);
    variances[c] = PlainMean(squares) * (rows / (rows - 1));
  }
  const double between = rows * VarianceLikeR(means);
  const double rhat = std::sqrt((between / MeanLikeR(variances) + rows - 1) / rows);
  if (std::isnan(rhat)) return std::nullopt;
  return rhat;
}

// ESS of the indicator of the draws at or below the quantile.
std::optional<double> QuantileEss(const Draws& draws, double prob) {
  if (NotJudgeable(draws.Values)) return std::nullopt;
  const double quantile = QuantileLikeR(draws.Values, prob);
  Draws indicator{draws.Rows, std::vector<double>(draws.Values.size())};
  for (std::size_t i = 0; i < draws.Values.size(); ++i) indicator.Values[i] = draws.Values[i] <= quantile ? 1 : 0;
  return Ess(SplitChains(indicator));
}

std::optional<double> Lesser(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return std::nullopt;
  return std::min(*a, *b);
}

std::optional<double> Greater(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return std::nullopt;
  return std::max(*a, *b);
}

}  // namespace

std::optional<double> EssBulk(std::span<const std::vector<double>> chains) {
  const std::optional<Draws> draws = CommonDraws(chains);
  if (!draws) return std::nullopt;
  return Ess(ZScale(SplitChains(*draws)));
}

std::optional<double> EssTail(std::span<const std::vector<double>> chains) {
  const std::optional<Draws> draws = CommonDraws(chains);
  if (!draws) return std::nullopt;
  return Lesser(QuantileEss(*draws, 0.05), QuantileEss(*draws, 0.95));
}

std::optional<double> Rhat(std::span<const std::vector<double>> chains) {
  const std::optional<Draws> draws = CommonDraws(chains);
  if (!draws) return std::nullopt;
  const Draws folded = Fold(*draws);
  // A median at infinity folds to NaN, which no rank can order.
  if (std::any_of(folded.Values.begin(), folded.Values.end(), [](double v) { return std::isnan(v); }))
    return std::nullopt;
  return Greater(SplitRhat(ZScale(SplitChains(*draws))), SplitRhat(ZScale(SplitChains(folded))));
}

}  // namespace morlan
