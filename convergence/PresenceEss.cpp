// The bulk-ESS of a presence series from the positions of its ones. The normal scores of a
// two-valued series are an affine map of it and the ESS does not change under one, so the 0/1
// draws stand for their scores, and the half chains' autocovariances come from counts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convergence/Autocovariance.h"
#include "convergence/Convergence.h"
#include "convergence/Geyer.h"
#include "convergence/Summaries.h"

namespace morlan {
namespace {

// Samples start .. start + length - 1 of the series, held as the positions of the chain's rarer
// value: a 0/1 chain and its complement have the same autocovariances, so a lag costs what the
// rarer value's count costs.
class HalfChain {
 public:
  HalfChain(std::span<const std::uint32_t> presentAt, std::size_t start, std::size_t length)
      : start_(start), length_(length) {
    const auto first = std::lower_bound(presentAt.begin(), presentAt.end(), start);
    ones_ = {first, std::lower_bound(first, presentAt.end(), start + length)};
    complemented_ = 2 * ones_.size() > length;
    if (complemented_) zeros_ = Zeros();
  }

  std::size_t Ones() const { return ones_.size(); }
  // Positions visited by one lag of Autocovariance, and one for its fixed part.
  std::size_t LagCost() const { return Rarer().size() + 1; }

  // The autocovariance at `lag` with divisor length, as MeanAutocovariance gives it: the pairs
  // `lag` apart counted by the values at their two ends, each weighed by its product of deviations.
  long double Autocovariance(std::size_t lag) const {
    const std::span<const std::uint32_t> rarer = Rarer();
    const auto pairs = static_cast<long double>(PairsApart(rarer, lag));
    const auto heads = static_cast<long double>(CountBelow(rarer, start_ + length_ - lag));
    const auto tails =
        static_cast<long double>(rarer.end() - std::lower_bound(rarer.begin(), rarer.end(), start_ + lag));
    const auto length = static_cast<long double>(length_);
    const long double p = static_cast<long double>(rarer.size()) / length, q = 1 - p;
    const long double mixed = heads + tails - 2 * pairs;
    const long double neither = length - static_cast<long double>(lag) - heads - tails + pairs;
    return (pairs * q * q - mixed * p * q + neither * p * p) / length;
  }

  std::vector<double> Draws() const {
    std::vector<double> draws(length_, complemented_ ? 1 : 0);
    for (const std::uint32_t at : Rarer()) draws[at - start_] = complemented_ ? 0 : 1;
    return draws;
  }

 private:
  std::span<const std::uint32_t> Rarer() const { return complemented_ ? std::span(zeros_) : ones_; }

  static std::size_t CountBelow(std::span<const std::uint32_t> at, std::size_t bound) {
    return static_cast<std::size_t>(std::lower_bound(at.begin(), at.end(), bound) - at.begin());
  }

  // How many of the ascending positions have a partner `lag` after them.
  static std::size_t PairsApart(std::span<const std::uint32_t> at, std::size_t lag) {
    std::size_t pairs = 0;
    auto partner = at.begin();
    for (const std::uint32_t from : at) {
      while (partner != at.end() && *partner < from + lag) ++partner;
      if (partner == at.end()) break;
      if (*partner == from + lag) ++pairs;
    }
    return pairs;
  }

  std::vector<std::uint32_t> Zeros() const {
    std::vector<std::uint32_t> zeros;
    zeros.reserve(length_ - ones_.size());
    auto one = ones_.begin();
    for (std::size_t at = start_; at < start_ + length_; ++at) {
      if (one != ones_.end() && *one == at) ++one;
      else zeros.push_back(static_cast<std::uint32_t>(at));
    }
    return zeros;
  }

  std::size_t start_, length_;
  std::span<const std::uint32_t> ones_;
  bool complemented_;
  std::vector<std::uint32_t> zeros_;  // only when complemented_, zeros being the rarer value
};

// The two half chains' mean autocovariance, lag by lag from counts until those have cost about
// what the FFT of both halves costs, then from the FFT: a slowly mixing series, whose sequence runs
// over many lags, costs no more than n log n.
class SplitAutocovariance {
 public:
  SplitAutocovariance(const HalfChain& first, const HalfChain& second, std::size_t length)
      : first_(first), second_(second) {
    const auto padded = static_cast<double>(2 * NextFastLength(length));
    budget_ = static_cast<std::size_t>(kCountsPerFftPoint * padded * std::log2(padded));
  }

  double At(std::size_t lag) {
    const std::size_t cost = first_.LagCost() + second_.LagCost();
    if (fromFft_.empty() && cost <= budget_) {
      budget_ -= cost;
      return static_cast<double>((first_.Autocovariance(lag) + second_.Autocovariance(lag)) / 2);
    }
    if (fromFft_.empty()) {
      const std::vector<double> first = first_.Draws(), second = second_.Draws();
      const std::array<std::span<const double>, 2> halves{first, second};
      fromFft_ = MeanAutocovariance(halves);
    }
    return fromFft_[lag];
  }

 private:
  // Positions counted in the time the FFT takes per point of padded length and doubling (measured
  // in bench/ConvergenceBench.cpp).
  static constexpr double kCountsPerFftPoint = 1.0;

  const HalfChain& first_;
  const HalfChain& second_;
  std::size_t budget_;
  std::vector<double> fromFft_;
};

}  // namespace

std::optional<double> PresenceEss(std::span<const std::uint32_t> presentAt, std::size_t n) {
  // EssBulk's halves: an odd n leaves out the middle sample.
  const std::size_t half = n / 2;
  if (half < 3) return std::nullopt;
  const HalfChain first(presentAt, 0, half), second(presentAt, n - half, half);
  const std::size_t ones = first.Ones() + second.Ones();
  if (ones == 0 || ones == 2 * half) return std::nullopt;
  const auto length = static_cast<double>(half);
  const std::array means{static_cast<double>(first.Ones()) / length, static_cast<double>(second.Ones()) / length};
  SplitAutocovariance autocovariance(first, second, half);
  return GeyerEss(half, 2, VarianceLikeR(means), [&](std::size_t lag) { return autocovariance.At(lag); });
}

}  // namespace morlan
