// The bulk-ESS of a presence series from the positions of its ones. Ranks of a two-valued series
// are an affine map of it and the ESS does not change under one, so the series is used as it is.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convergence/Autocovariance.h"
#include "convergence/Convergence.h"
#include "convergence/Geyer.h"

namespace morlan {
namespace {

// One half chain of the series, worked on through the positions of its rarer value: a 0/1 chain and
// its complement have the same autocovariances, so the cost of a lag follows the rarer count.
class HalfChain {
 public:
  HalfChain(std::span<const std::uint32_t> presentAt, std::size_t origin, std::size_t length)
      : origin_(origin), length_(length) {
    const auto first = std::lower_bound(presentAt.begin(), presentAt.end(), origin);
    const auto last = std::lower_bound(first, presentAt.end(), origin + length);
    ones_ = {first, last};
    if (2 * ones_.size() > length_) zeros_ = Complement();
  }

  std::size_t Ones() const { return ones_.size(); }
  // What one lag of ScaledAutocovariance costs, in positions visited.
  std::size_t LagCost() const { return Rarer().size() + 1; }

  // The chain's autocovariance at `lag` times length^3: from the pairs of the rarer value `lag`
  // apart and the counts of it in the lag's heads and tails. Exact up to 2^21 draws.
  long double ScaledAutocovariance(std::size_t lag) const {
    const std::span<const std::uint32_t> rarer = Rarer();
    std::size_t pairs = 0;
    for (auto at = rarer.begin(), partner = rarer.begin(); at != rarer.end(); ++at) {
      const std::size_t wanted = *at + lag;
      while (partner != rarer.end() && *partner < wanted) ++partner;
      if (partner == rarer.end()) break;
      pairs += *partner == wanted ? 1 : 0;
    }
    const auto heads = std::lower_bound(rarer.begin(), rarer.end(), origin_ + length_ - lag) - rarer.begin();
    const auto tails = rarer.end() - std::lower_bound(rarer.begin(), rarer.end(), origin_ + lag);
    const auto m = static_cast<long double>(length_);
    const auto k = static_cast<long double>(rarer.size());
    return m * m * static_cast<long double>(pairs) - m * k * static_cast<long double>(heads + tails) +
           (m - static_cast<long double>(lag)) * k * k;
  }

  // The chain as 0/1 draws.
  std::vector<double> Draws() const {
    std::vector<double> draws(length_, 0.0);
    for (const std::uint32_t at : ones_) draws[at - origin_] = 1;
    return draws;
  }

 private:
  std::span<const std::uint32_t> Rarer() const { return zeros_.empty() ? ones_ : std::span(zeros_); }

  std::vector<std::uint32_t> Complement() const {
    std::vector<std::uint32_t> zeros;
    zeros.reserve(length_ - ones_.size());
    auto one = ones_.begin();
    for (std::size_t at = origin_; at < origin_ + length_; ++at) {
      if (one != ones_.end() && *one == at) ++one;
      else zeros.push_back(static_cast<std::uint32_t>(at));
    }
    return zeros;
  }

  std::size_t origin_, length_;
  std::span<const std::uint32_t> ones_;
  std::vector<std::uint32_t> zeros_;
};

// The two half chains' mean autocovariance at each lag: from counts, lag by lag, until that has
// cost about what the FFT of both halves costs, then from the FFT, so that a slowly mixing series,
// whose sequence runs over many lags, costs no more than n log n.
class SplitAutocovariance {
 public:
  SplitAutocovariance(const HalfChain& first, const HalfChain& second, std::size_t length)
      : first_(first), second_(second), length_(length) {
    const auto padded = static_cast<double>(2 * NextFastLength(length));
    budget_ = static_cast<std::size_t>(kFftCostPerPoint * padded * std::log2(padded));
  }

  double operator()(std::size_t lag) {
    const std::size_t cost = first_.LagCost() + second_.LagCost();
    if (fromFft_.empty() && cost <= budget_) {
      budget_ -= cost;
      const auto m = static_cast<long double>(length_);
      return static_cast<double>((first_.ScaledAutocovariance(lag) + second_.ScaledAutocovariance(lag)) /
                                 (2 * m * m * m));
    }
    if (fromFft_.empty()) {
      const std::vector<double> first = first_.Draws(), second = second_.Draws();
      const std::span<const double> halves[] = {first, second};
      fromFft_ = MeanAutocovariance(halves);
    }
    return fromFft_[lag];
  }

 private:
  // Positions visited per point of padded transform that cost what the FFT costs (measured).
  static constexpr double kFftCostPerPoint = 1.0;

  const HalfChain& first_;
  const HalfChain& second_;
  std::size_t length_;
  std::size_t budget_;
  std::vector<double> fromFft_;
};

}  // namespace

std::optional<double> PresenceEss(std::span<const std::uint32_t> presentAt, std::size_t n) {
  const std::size_t half = n / 2;
  if (half < 3) return std::nullopt;
  // The halves EssBulk splits into; an odd n leaves out the middle sample.
  const HalfChain first(presentAt, 0, half), second(presentAt, n - half, half);
  const std::size_t ones = first.Ones() + second.Ones();
  if (ones == 0 || ones == 2 * half) return std::nullopt;
  const double meansApart =
      (static_cast<double>(first.Ones()) - static_cast<double>(second.Ones())) / static_cast<double>(half);
  SplitAutocovariance autocovariance(first, second, half);
  return GeyerEss(half, 2, meansApart * meansApart / 2, [&](std::size_t lag) { return autocovariance(lag); });
}

}  // namespace morlan
