// The bulk-ESS of a presence series from the positions of its ones. Ranks of a two-valued series
// are an affine map of it and the ESS does not change under one, so the series is used as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convergence/Autocovariance.h"
#include "convergence/Convergence.h"
#include "convergence/Geyer.h"

namespace morlan {
namespace {

// The bits set in a word. std::popcount is a library call on the baseline x86-64 the build targets
// (no popcnt instruction); this stays inline in the loop over a chain's words.
constexpr unsigned BitsSet(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
  return static_cast<unsigned>((x * 0x0101010101010101) >> 56);
}

// One half chain of the series. The pairs of ones a lag apart are counted along the positions of
// the ones while they are fewer than the chain's 64-bit words, along the words otherwise, so a lag
// costs the lesser of the two.
class HalfChain {
 public:
  HalfChain(std::span<const std::uint32_t> presentAt, std::size_t origin, std::size_t length)
      : origin_(origin), length_(length) {
    const auto first = std::lower_bound(presentAt.begin(), presentAt.end(), origin);
    ones_ = {first, std::lower_bound(first, presentAt.end(), origin + length)};
    if (ones_.size() > (length + 63) / 64) {
      words_.assign((length + 63) / 64, 0);
      for (const std::uint32_t at : ones_) words_[(at - origin) / 64] |= std::uint64_t{1} << ((at - origin) % 64);
    }
  }

  std::size_t Ones() const { return ones_.size(); }
  // What one lag of ScaledAutocovariance costs, in positions or words visited.
  std::size_t LagCost() const { return (words_.empty() ? ones_.size() : words_.size()) + 1; }

  // The chain's autocovariance at `lag` times length^3, from the pairs of ones `lag` apart and the
  // ones in the lag's heads and tails: integers, so exact up to 2^21 draws.
  long double ScaledAutocovariance(std::size_t lag) const {
    const std::size_t pairs = words_.empty() ? PairsAlongPositions(lag) : PairsAlongWords(lag);
    const auto heads = std::lower_bound(ones_.begin(), ones_.end(), origin_ + length_ - lag) - ones_.begin();
    const auto tails = ones_.end() - std::lower_bound(ones_.begin(), ones_.end(), origin_ + lag);
    const auto m = static_cast<long double>(length_);
    const auto k = static_cast<long double>(ones_.size());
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
  std::size_t PairsAlongPositions(std::size_t lag) const {
    std::size_t pairs = 0;
    for (auto at = ones_.begin(), partner = ones_.begin(); at != ones_.end(); ++at) {
      const std::size_t wanted = *at + lag;
      while (partner != ones_.end() && *partner < wanted) ++partner;
      if (partner == ones_.end()) break;
      pairs += *partner == wanted ? 1 : 0;
    }
    return pairs;
  }

  // The words ANDed with themselves shifted down by `lag` bits; the bits past the chain are 0.
  std::size_t PairsAlongWords(std::size_t lag) const {
    const std::size_t skip = lag / 64, shift = lag % 64;
    std::size_t pairs = 0;
    for (std::size_t w = 0; w + skip < words_.size(); ++w) {
      std::uint64_t later = words_[w + skip] >> shift;
      if (shift != 0 && w + skip + 1 < words_.size()) later |= words_[w + skip + 1] << (64 - shift);
      pairs += BitsSet(words_[w] & later);
    }
    return pairs;
  }

  std::size_t origin_, length_;
  std::span<const std::uint32_t> ones_;
  std::vector<std::uint64_t> words_;
};

// The two half chains' mean autocovariance at each lag: from counts, lag by lag, until that has
// cost about what the FFT path costs, then from the FFT. A series that mixes well stops after a few
// lags; one that mixes slowly, whose sequence runs over many, costs at most about twice the FFT.
class SplitAutocovariance {
 public:
  SplitAutocovariance(const HalfChain& first, const HalfChain& second, std::size_t length)
      : first_(first), second_(second), length_(length), budget_(kVisitsPerPoint * 2 * NextFastLength(length)) {}

  double operator()(std::size_t lag) {
    const std::size_t cost = first_.LagCost() + second_.LagCost();
    if (fromFft_.empty() && cost > budget_) fromFft_ = FromFft();
    if (!fromFft_.empty()) return fromFft_[lag];
    budget_ -= cost;
    const auto m = static_cast<long double>(length_);
    return static_cast<double>((first_.ScaledAutocovariance(lag) + second_.ScaledAutocovariance(lag)) /
                               (2 * m * m * m));
  }

 private:
  // Positions or words visited that cost what the FFT path costs per point of its padded transforms:
  // about 20 ns a point at 100 to 20,000 points (the transforms, and the lags summed in long
  // double), about 5 ns a visit.
  static constexpr std::size_t kVisitsPerPoint = 4;

  std::vector<double> FromFft() const {
    const std::vector<double> first = first_.Draws(), second = second_.Draws();
    const std::span<const double> halves[] = {first, second};
    return MeanAutocovariance(halves);
  }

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
