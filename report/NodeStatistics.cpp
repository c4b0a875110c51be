#include "report/NodeStatistics.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "columns/PresenceTest.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// Compensated (Neumaier) summation: the mean of a long chain does not drift with its length,
// and a large value does not swallow the small ones added before it cancels out.
class Sum {
 public:
  void Add(double x) {
    double t = sum_ + x;
    compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
  }
  // sum_ is the plain running sum. Once a value or a partial sum is infinite it stays the
  // answer (inf, -inf, or NaN where inf - inf really happens); the compensation would only
  // turn it into NaN.
  double Value() const { return std::isfinite(sum_) ? sum_ + compensation_ : sum_; }

 private:
  double sum_ = 0.0;
  double compensation_ = 0.0;
};

struct Moments {
  double Mean;
  double SD;
};

// Mean and population SD of `values` together with `neutralCount` copies of `neutral`.
// A list of one repeated value gives exactly that value and exactly 0.0, unless its sum is
// not finite: then the plain formula's inf or NaN stands.
Moments GetMoments(std::span<const double> values, double neutral, std::size_t neutralCount) {
  const auto n = static_cast<double>(values.size() + neutralCount);
  Sum sum;
  for (double v : values) sum.Add(v);
  sum.Add(neutral * static_cast<double>(neutralCount));
  const double mean = sum.Value() / n;
  const double first = neutralCount > 0 ? neutral : values.front();
  if (std::isfinite(mean) && std::all_of(values.begin(), values.end(), [first](double v) { return v == first; })) {
    return {first, 0.0};
  }
  Sum squares;
  for (double v : values) squares.Add((v - mean) * (v - mean));
  // Without neutral samples there is no term: 0 * inf would be NaN.
  if (neutralCount > 0) squares.Add(static_cast<double>(neutralCount) * ((neutral - mean) * (neutral - mean)));
  return {mean, std::sqrt(squares.Value() / n)};
}

double Median(std::span<const double> values) {
  // The middle values selected, not the whole list sorted; one buffer a thread, however many nodes.
  thread_local std::vector<double> held;
  held.assign(values.begin(), values.end());
  // Not-a-number values go last, so the order is a strict one.
  const auto before = [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); };
  const auto mid = held.begin() + static_cast<std::ptrdiff_t>(held.size() / 2);
  std::nth_element(held.begin(), mid, held.end(), before);
  if (held.size() % 2) return *mid;
  return (*std::max_element(held.begin(), mid, before) + *mid) / 2.0;
}

double Fraction(std::size_t count, std::size_t samples) {
  return static_cast<double>(count) / static_cast<double>(samples);
}

std::size_t RequireSamples(const Node& node, const SampleSeries& list) {
  if (list.Size() == 0) {
    throw Error("node " + std::to_string(node.Index) +
                ": no posterior samples (sample count 0), so no mean or fraction can be taken; the VarRates file "
                "holds no sample lines");
  }
  return list.Size();
}

std::size_t CountIf(std::span<const double> values, bool (*test)(double, double), double pivot) {
  return static_cast<std::size_t>(
      std::count_if(values.begin(), values.end(), [&](double v) { return test(v, pivot); }));
}

bool Less(double a, double b) { return a < b; }
bool Greater(double a, double b) { return a > b; }

// The three fractions of samples below, at and above the neutral value.
void AppendFractions(const SampleSeries& list, std::size_t samples, std::vector<Cell>& row) {
  const auto& values = list.Values();
  row.emplace_back(Fraction(CountIf(values, Less, list.Neutral()), samples));
  row.emplace_back(Fraction(samples - values.size(), samples));
  row.emplace_back(Fraction(CountIf(values, Greater, list.Neutral()), samples));
}

double AbsentFraction(const SampleSeries& list) { return Fraction(list.Size() - list.Values().size(), list.Size()); }

void AppendSignificance(const Significance& s, std::vector<Cell>& row) {
  for (const Cell* cell : {&s.P, &s.ObsP, &s.SDObsP, &s.Z, &s.Sig}) row.push_back(*cell);
}

// "run1.log:4: node 12: ": the prior's line, then the node's ID in the report.
std::string SubjectPrefix(const TestSubject& subject) {
  const std::string line = subject.PriorLine.File.empty() ? "" : subject.PriorLine.Text() + ": ";
  const std::string varRates =
      subject.VarRatesID ? " (node ID " + std::to_string(*subject.VarRatesID) + " of the VarRates file)" : "";
  return line + "node " + std::to_string(subject.NodeID) + varRates + ": ";
}

double PriorDensity(const Distribution* prior, double x, const TestSubject& subject) {
  if (!prior) {
    throw Error(SubjectPrefix(subject) + "the " + subject.Parameter + " prior " + Quoted(subject.PriorWord) +
                " names no known distribution, but its density is needed (the " + subject.Parameter +
                " is present in some samples)");
  }
  try {
    return prior->PDF(x).value();
  } catch (const Error& e) {
    throw Error(SubjectPrefix(subject) + "the " + subject.Parameter + " prior's density at " + RealInMessage(x) +
                " fails: " + e.what());
  }
}

// P = exp(ln(d) + T), failing where the logarithm or the exponential has no result: an
// exponent of +inf (a threshold of inf, a density that overflowed) included.
double ExpectedProportion(double density, double threshold, double value, const TestSubject& subject) {
  if (density == 0.0 || density < 0.0) {
    throw Error(SubjectPrefix(subject) + "the " + subject.Parameter + " prior's density at |" + RealInMessage(value) +
                "| is " + RealInMessage(density) + ", which has no logarithm");
  }
  const double exponent = std::log(density) + threshold;
  const double p = std::exp(exponent);
  if (std::isinf(p)) {
    throw Error(SubjectPrefix(subject) + "exp(ln(density) + threshold) = exp(" + RealInMessage(exponent) +
                ") overflows for the " + subject.Parameter + " mean " + RealInMessage(value));
  }
  return p;
}

// Sample positions present in either (or both) of two ascending lists.
std::pair<std::size_t, std::size_t> UnionAndIntersection(std::span<const std::uint32_t> a,
                                                         std::span<const std::uint32_t> b) {
  std::size_t both = 0, i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++both, ++i, ++j;
    } else if (a[i] < b[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return {a.size() + b.size() - both, both};
}

// Mean and SD of the whole list, the neutral values of the samples without the parameter included.
void AppendListMoments(const SampleSeries& list, std::vector<Cell>& row) {
  const Moments all = GetMoments(list.Values(), list.Neutral(), list.Size() - list.Values().size());
  row.emplace_back(all.Mean);
  row.emplace_back(all.SD);
}

}  // namespace

Cell CaclSDP(double observed, double R2, std::size_t samples) {
  if (observed == 1.0) return std::int64_t{0};
  return PresenceSd(observed, static_cast<double>(samples) * (1.0 - R2));
}

Significance GetParameterSignificance(double value, const Distribution* prior, double absent, double threshold,
                                      std::size_t samples, double R2, const TestSubject& subject) {
  const Cell zero = std::int64_t{0};
  if (absent == 1.0) return {zero, zero, zero, zero, zero};
  const double p = ExpectedProportion(PriorDensity(prior, std::fabs(value), subject), threshold, value, subject);
  const double observed = 1.0 - absent;
  const Cell sd = CaclSDP(observed, R2, samples);
  if (const double* spread = std::get_if<double>(&sd); spread && *spread != 0.0) {
    const double z = (observed - p) / *spread;
    return {p, observed, sd, z, std::int64_t{SignificantZ(z) ? 1 : 0}};
  }
  return {p, observed, sd, zero, std::int64_t{1}};
}

namespace {

// The significance test of a list's parameter, its five values appended to the row.
void AppendTest(const SampleSeries& list, double value, const Distribution* prior, double threshold, double R2,
                const TestSubject& subject, std::vector<Cell>& row) {
  AppendSignificance(GetParameterSignificance(value, prior, AbsentFraction(list), threshold, list.Size(), R2, subject),
                     row);
}

}  // namespace

void OutputParameterBlock(const Node& node, const ParameterBlock& block, double R2, std::vector<Cell>& row) {
  const SampleSeries& list = block.List;
  const std::size_t samples = RequireSamples(node, list);
  const auto& present = list.Values();
  AppendListMoments(list, row);
  // Without the parameter in any sample, its mean (and median) is the neutral value, whole.
  double meanPresent = list.Neutral();
  if (present.empty()) {
    row.emplace_back(static_cast<std::int64_t>(list.Neutral()));
    if (block.WithMedian) row.emplace_back(static_cast<std::int64_t>(list.Neutral()));
    row.emplace_back(std::int64_t{0});
  } else {
    const Moments moments = GetMoments(present, list.Neutral(), 0);
    meanPresent = moments.Mean;
    row.emplace_back(moments.Mean);
    if (block.WithMedian) row.emplace_back(Median(present));
    row.emplace_back(moments.SD);
  }
  if (block.WithSampleCount) row.emplace_back(static_cast<std::int64_t>(samples));
  AppendFractions(list, samples, row);
  const TestSubject subject{node.Index, node.VarRatesID, block.Parameter, block.PriorWord, block.PriorLine};
  AppendTest(list, meanPresent, block.Prior, block.Threshold, R2, subject, row);
}

void OutputBeta(const Node& node, const PassLogFile& log, std::vector<Cell>& row) {
  const ParameterBlock beta{.List = node.BetaList,
                            .Parameter = "beta",
                            .Prior = log.LandPrior.get(),
                            .Threshold = log.LandThreshold,
                            .PriorWord = log.LandPriorName,
                            .PriorLine = {log.FlieName, log.LandPriorLine},
                            .WithMedian = false,
                            .WithSampleCount = true};
  OutputParameterBlock(node, beta, log.LhR2, row);
}

void OutputSclars(const Node& node, const PassLogFile& log, std::vector<Cell>& row) {
  const ParameterBlock scalar{.List = node.ScalarList,
                              .Parameter = "scalar",
                              .Prior = log.NodePrior.get(),
                              .Threshold = log.NodeThreshold,
                              .PriorWord = log.NodePriorName,
                              .PriorLine = {log.FlieName, log.NodePriorLine},
                              .WithMedian = true,
                              .WithSampleCount = false};
  OutputParameterBlock(node, scalar, log.LhR2, row);
}

std::pair<Cell, Cell> BetaNodeCoOccurrence(const Node& node) {
  auto [either, both] = UnionAndIntersection(node.ScalarList.Positions(), node.BetaList.Positions());
  if (either == 0) return {std::int64_t{0}, std::int64_t{0}};
  return {Fraction(both, either), static_cast<std::int64_t>(either)};
}

void OutputCoOccurrence(const Node& node, std::vector<Cell>& row) {
  auto [fraction, denominator] = BetaNodeCoOccurrence(node);
  row.push_back(std::move(fraction));
  row.push_back(std::move(denominator));
}

std::vector<std::uint32_t> ThenBetaPositions(const Node& node) {
  std::vector<std::uint32_t> positions;
  for (const Node* child : node) {
    const auto& own = child->BetaList.Positions();
    positions.insert(positions.end(), own.begin(), own.end());
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

double PropNodeThenBeta(const Node& node) {
  const auto followed = UnionAndIntersection(node.ScalarList.Positions(), ThenBetaPositions(node)).second;
  return Fraction(followed, node.ScalarList.Size());
}

double GetPropDecBeta(const Node& node) { return Fraction(ThenBetaPositions(node).size(), node.BetaList.Size()); }

std::vector<double> RecGetNodeSumBL(const Tree& tree) {
  std::vector<double> lengths(tree.Size());
  // Reverse preorder visits every child before its parent.
  for (std::size_t i = tree.Size(); i-- > 0;) {
    const Node& node = tree[i];
    // The children's total first, then the node's own branch: the grouping fixes the last digit.
    double below = 0.0;
    for (const Node* child : node) below += lengths[child->Index];
    lengths[i] = node.BranchLength + below;
  }
  return lengths;
}

Cell GetNodeSumBL(const Node& node, const std::vector<double>& subtreeLengths) {
  if (node.IsTip()) return std::int64_t{0};
  double sum = 0.0;
  for (const Node* child : node) sum += subtreeLengths[child->Index];
  return sum;
}

}  // namespace morlan
