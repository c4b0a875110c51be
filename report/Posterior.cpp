// Each node's parameters where they are present: their summaries and histograms for the record.
// Only present values are held (tree/SampleSeries.h), so the work follows the entries, never
// nodes x samples; order statistics are placed by selection, the middle of a node's values left
// unsorted.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "report/PostProcessorRun.h"

namespace morlan {

namespace {

constexpr std::size_t BINS = 32;
// The share of the present values the HPD interval holds, in hundredths.
constexpr std::size_t HPD_PERCENT = 95;
constexpr std::array<double, 5> QUANTILES = {0.025, 0.25, 0.5, 0.75, 0.975};
// Below this many values a sort costs no more than the selections.
constexpr std::size_t SORT_BELOW = 2048;

double Binned(double value, bool log2) { return log2 ? std::log2(value) : value; }

// The least and greatest values on a parameter's axis over every node, taken from each node's
// placed values (lowest first, highest last), so that no pass over the values is added for them.
// log2 rises with its argument: a scale factor's reach is its extreme positive values' log2.
class Reach {
 public:
  explicit Reach(bool log2) : log2_(log2) {}

  void Take(std::span<const double> placed) {
    double least = placed.front();
    // A value without a log2 is on no axis: rare enough to look for the least positive one.
    if (log2_ && !(least > 0)) {
      least = std::numeric_limits<double>::infinity();
      for (const double value : placed) {
        if (value > 0) least = std::min(least, value);
      }
    }
    low_ = std::min(low_, least);
    if (!log2_ || placed.back() > 0) high_ = std::max(high_, placed.back());
  }

  std::optional<ParameterBins> Bins() const {
    if (!(low_ <= high_)) return std::nullopt;
    double low = Binned(low_, log2_), high = Binned(high_, log2_);
    if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
    // One value alone still gets a bin of some width.
    if (low == high) low -= 0.5, high += 0.5;
    return ParameterBins{log2_, low, high, BINS};
  }

 private:
  bool log2_;
  double low_ = std::numeric_limits<double>::infinity();
  double high_ = -std::numeric_limits<double>::infinity();
};

// log2(value) to within 0.01 for a positive normal value, from its exponent and a parabola
// through its mantissa: enough to find a bin's neighbourhood.
double RoughLog2(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto exponent = static_cast<double>(static_cast<std::int64_t>((bits >> 52) & 0x7FF) - 1023);
  const double mantissa = std::bit_cast<double>((bits & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull) - 1.0;
  return exponent + mantissa * (1.3466 - 0.3466 * mantissa);
}

// A run's bins as the counting reads them: edges evenly spaced from Low, the last exactly High, so
// that a value on an edge falls in the bin it opens, as other tools count it. A value's bin is
// found near its rough place on the axis, then settled by comparisons with the edges as values (a
// scale factor's as powers of 2), which spares a log2 a value; a scale factor within a hair of an
// edge takes its log2 after all, so that it falls where its log2 does.
class Binning {
 public:
  explicit Binning(const ParameterBins& bins)
      : bins_(bins),
        perUnit_(static_cast<double>(bins.Count) / (bins.High - bins.Low)),
        edges_(bins.Count + 1),
        counts_(bins.Count) {
    const double width = (bins.High - bins.Low) / static_cast<double>(bins.Count);
    for (std::size_t i = 0; i < bins.Count; ++i) edges_[i] = bins.Low + static_cast<double>(i) * width;
    edges_[bins.Count] = bins.High;
    for (const double edge : edges_) values_.push_back(bins.Log2 ? std::exp2(edge) : edge);
  }

  void Count(std::span<const double> values, PresentSummary& summary) {
    std::fill(counts_.begin(), counts_.end(), 0);
    for (const double value : values) {
      if (std::isfinite(value) && (!bins_.Log2 || value > 0)) ++counts_[BinOf(value)];
    }
    const auto first = std::find_if(counts_.begin(), counts_.end(), [](std::uint32_t c) { return c > 0; });
    if (first == counts_.end()) return;
    const auto last = std::find_if(counts_.rbegin(), counts_.rend(), [](std::uint32_t c) { return c > 0; }).base();
    summary.FirstBin = static_cast<std::size_t>(first - counts_.begin());
    summary.Counts.assign(first, last);
  }

 private:
  // The last bin whose edge in `edges` is at or below x, from the bin near x's rough place.
  std::size_t Settle(const std::vector<double>& edges, double x, double rough) const {
    const double at = std::floor((rough - bins_.Low) * perUnit_);
    auto bin = static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(bins_.Count - 1)));
    while (bin > 0 && x < edges[bin]) --bin;
    while (bin + 1 < bins_.Count && x >= edges[bin + 1]) ++bin;
    return bin;
  }
  static bool Near(double value, double edge) { return std::abs(value - edge) <= 1e-9 * edge; }
  std::size_t BinOf(double value) const {
    if (!bins_.Log2) return Settle(edges_, value, value);
    const std::size_t bin = Settle(values_, value, RoughLog2(value));
    if (!(Near(value, values_[bin]) || Near(value, values_[bin + 1]))) return bin;
    const double exact = std::log2(value);
    return Settle(edges_, exact, exact);
  }

  ParameterBins bins_;
  double perUnit_;
  std::vector<double> edges_;
  // The edges as values: a scale factor's as powers of 2.
  std::vector<double> values_;
  std::vector<std::uint32_t> counts_;
};

// Rearranges `x` so that its lowest and highest `tail` values are sorted at its ends and each of
// the `wanted` positions between them (ascending) holds its order statistic.
void PlaceOrderStatistics(std::span<double> x, std::size_t tail, std::span<const std::size_t> wanted) {
  const auto begin = x.begin();
  const auto end = x.end();
  if (x.size() < SORT_BELOW || 2 * tail >= x.size()) {
    std::sort(begin, end);
    return;
  }
  std::nth_element(begin, begin + tail, end);
  std::sort(begin, begin + tail);
  const auto highs = end - static_cast<std::ptrdiff_t>(tail);
  std::nth_element(begin + tail, highs, end);
  std::sort(highs, end);
  std::size_t from = tail;
  for (const std::size_t position : wanted) {
    if (position < from || position >= x.size() - tail) continue;
    std::nth_element(begin + from, begin + position, highs);
    from = position + 1;
  }
}

double Quantile(std::span<const double> placed, double share) {
  const double h = static_cast<double>(placed.size() - 1) * share;
  const auto low = static_cast<std::size_t>(h);
  if (low + 1 >= placed.size()) return placed[low];
  return placed[low] + (h - static_cast<double>(low)) * (placed[low + 1] - placed[low]);
}

// The positions Quantile reads, ascending.
std::array<std::size_t, 2 * QUANTILES.size()> QuantilePositions(std::size_t n) {
  std::array<std::size_t, 2 * QUANTILES.size()> positions{};
  for (std::size_t q = 0; q < QUANTILES.size(); ++q) {
    const auto low = static_cast<std::size_t>(static_cast<double>(n - 1) * QUANTILES[q]);
    positions[2 * q] = low;
    positions[2 * q + 1] = std::min(low + 1, n - 1);
  }
  return positions;
}

// The shortest interval of `inside` consecutive order statistics, the lowest of equal ones; its
// ends lie among the `tail` = n - inside + 1 lowest and highest values, which are sorted.
std::pair<double, double> Hpd(std::span<const double> placed, std::size_t inside) {
  std::size_t best = 0;
  for (std::size_t i = 1; i + inside <= placed.size(); ++i) {
    if (placed[i + inside - 1] - placed[i] < placed[best + inside - 1] - placed[best]) best = i;
  }
  return {placed[best], placed[best + inside - 1]};
}

// None where no value is a number: such a parameter has no order to summarise.
std::optional<PresentSummary> Summarise(std::span<const double> values, Reach& reach, std::vector<double>& scratch) {
  PresentSummary summary;
  const std::size_t n = values.size();
  summary.Present = n;
  scratch.assign(values.begin(), values.end());
  double sum = 0.0;
  for (const double value : scratch) sum += value;
  summary.Mean = sum / static_cast<double>(n);
  // A value that is not a number has no place in an order: the quantiles, the HPD interval and the
  // histogram are of the others, while the mean, as the report's, is not a number.
  if (std::isnan(summary.Mean)) std::erase_if(scratch, [](double value) { return std::isnan(value); });
  if (scratch.empty()) return std::nullopt;
  const std::size_t ordered = scratch.size();
  const std::size_t inside = (HPD_PERCENT * ordered + 99) / 100;
  PlaceOrderStatistics(scratch, ordered - inside + 1, QuantilePositions(ordered));
  summary.Q025 = Quantile(scratch, QUANTILES[0]);
  summary.Q25 = Quantile(scratch, QUANTILES[1]);
  summary.Median = Quantile(scratch, QUANTILES[2]);
  summary.Q75 = Quantile(scratch, QUANTILES[3]);
  summary.Q975 = Quantile(scratch, QUANTILES[4]);
  std::tie(summary.HpdLow, summary.HpdHigh) = Hpd(scratch, inside);
  reach.Take(scratch);
  return summary;
}

// Each summary's histogram, once the bins over every node are known.
void CountBins(const Tree& tree, Posteriors& posterior) {
  std::optional<Binning> beta, scalar;
  if (posterior.BetaBins) beta.emplace(*posterior.BetaBins);
  if (posterior.ScalarBins) scalar.emplace(*posterior.ScalarBins);
  for (NodePosterior& entry : posterior.Nodes) {
    const Node& node = tree[entry.Node];
    if (entry.Beta && beta) beta->Count(node.BetaList.Values(), *entry.Beta);
    if (entry.Scalar && scalar) scalar->Count(node.ScalarList.Values(), *entry.Scalar);
  }
}

}  // namespace

Posteriors PosteriorOfNodes(const Tree& tree) {
  Posteriors posterior;
  Reach betaReach(false), scalarReach(true);
  std::vector<double> scratch;
  for (const Node& node : tree) {
    const auto beta = node.BetaList.Values();
    const auto scalar = node.ScalarList.Values();
    if (beta.empty() && scalar.empty()) continue;
    NodePosterior& entry = posterior.Nodes.emplace_back();
    entry.Node = node.Index;
    if (!beta.empty()) entry.Beta = Summarise(beta, betaReach, scratch);
    if (!scalar.empty()) entry.Scalar = Summarise(scalar, scalarReach, scratch);
    if (!entry.Beta && !entry.Scalar) posterior.Nodes.pop_back();
  }
  posterior.BetaBins = betaReach.Bins();
  posterior.ScalarBins = scalarReach.Bins();
  CountBins(tree, posterior);
  return posterior;
}

}  // namespace morlan
