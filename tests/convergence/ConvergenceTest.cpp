#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convergence/Autocovariance.h"
#include "convergence/Convergence.h"
#include "text/TextInput.h"

using namespace morlan;

namespace {

// Traces and what R's posterior package gave for them, from make-posterior-reference.R.
struct ReferenceCase {
  std::string Name;
  std::vector<std::vector<double>> Chains;
  std::optional<double> EssBulk, EssTail, Rhat;
};

// Tests are named by the case; this keeps gtest from printing the whole case as bytes.
void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.Name; }

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// Calls `row` with the fields of every line after the header.
template <typename RowFunction>
void ForEachRow(const std::string& fileName, RowFunction row) {
  const InputText file = InputText::ReadFile(std::string(MORLAN_TEST_DATA) + "/convergence/" + fileName);
  LineReader lines(file.Text());
  std::string_view line;
  lines.Next(line);
  while (lines.Next(line)) row(Fields(line));
}

double Real(std::string_view text) {
  const std::optional<double> value = ParseReal(text);
  if (!value) throw std::runtime_error("not a real: " + std::string(text));
  return *value;
}

std::optional<double> RealOrMissing(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return Real(text);
}

std::vector<ReferenceCase> ReadReferenceCases() {
  std::map<std::string, std::vector<std::vector<double>>> traces;
  ForEachRow("traces.csv", [&](const std::vector<std::string_view>& f) {
    auto& chains = traces[std::string(f[0])];
    chains.resize(static_cast<std::size_t>(Real(f[1])));
    chains.back().push_back(Real(f[2]));
  });
  std::vector<ReferenceCase> cases;
  ForEachRow("posterior.csv", [&](const std::vector<std::string_view>& f) {
    cases.push_back({std::string(f[0]), traces.at(std::string(f[0])), RealOrMissing(f[1]), RealOrMissing(f[2]),
                     RealOrMissing(f[3])});
  });
  return cases;
}

void ExpectAgrees(const char* what, std::optional<double> ours, std::optional<double> posterior) {
  SCOPED_TRACE(what);
  ASSERT_EQ(ours.has_value(), posterior.has_value()) << (ours ? *ours : *posterior);
  if (!ours || *ours == *posterior) return;
  EXPECT_LE(std::abs(*ours - *posterior) / std::abs(*posterior), 1e-12) << *ours << " against " << *posterior;
}

// The positions of the ones of a single chain of 0s and 1s: a presence series.
std::optional<std::vector<std::uint32_t>> PresentAt(const ReferenceCase& c) {
  if (c.Chains.size() != 1) return std::nullopt;
  std::vector<std::uint32_t> at;
  for (std::size_t t = 0; t < c.Chains[0].size(); ++t) {
    const double value = c.Chains[0][t];
    if (value != 0 && value != 1) return std::nullopt;
    if (value == 1) at.push_back(static_cast<std::uint32_t>(t));
  }
  return at;
}

class PosteriorReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(PosteriorReference, AgreesWithPosterior) {
  const ReferenceCase& c = GetParam();
  ExpectAgrees("ess_bulk", EssBulk(c.Chains), c.EssBulk);
  ExpectAgrees("ess_tail", EssTail(c.Chains), c.EssTail);
  ExpectAgrees("rhat", Rhat(c.Chains), c.Rhat);
  if (const auto presentAt = PresentAt(c))
    ExpectAgrees("presence", PresenceEss(*presentAt, c.Chains[0].size()), c.EssBulk);
}

INSTANTIATE_TEST_SUITE_P(Traces, PosteriorReference, testing::ValuesIn(ReadReferenceCases()),
                         [](const testing::TestParamInfo<ReferenceCase>& traceCase) { return traceCase.param.Name; });

// posterior loses the matrix's shape when several chains of 2 or 3 draws are split and reports
// numbers for draws that have one per half chain; none of the three is defined for them here.
TEST(Convergence, NothingToJudgeIsNotDefined) {
  const std::vector<std::vector<std::vector<double>>> cases = {
      {},
      {{}},
      {{1, 2, 3, 4, 5, 6, 7}, {}},
      {{0.1, 0.5}, {0.2, 0.7}, {0.9, 0.3}, {0.4, 0.6}},
      {{0.1, 0.5, 0.8}, {0.2, 0.7, 0.0}, {0.9, 0.3, 0.35}, {0.4, 0.6, 0.65}},
  };
  for (const auto& chains : cases) {
    SCOPED_TRACE(testing::Message() << chains.size() << " chains");
    EXPECT_FALSE(EssBulk(chains));
    EXPECT_FALSE(EssTail(chains));
    EXPECT_FALSE(Rhat(chains));
  }
}

// R ranks -0 and 0 as one value.
TEST(Convergence, SignedZerosAreTies) {
  const std::vector<std::vector<double>> mixed{{0.0, -0.0, 1, 2, -0.0, 0.0, 3, 1, -0.0, 2, 0.0, 5}};
  std::vector<std::vector<double>> positive = mixed;
  for (double& v : positive[0]) v = v == 0 ? 0.0 : v;
  EXPECT_EQ(EssBulk(mixed), EssBulk(positive));
  EXPECT_EQ(Rhat(mixed), Rhat(positive));
}

// The transform's padding must keep every lag free of wrapped-around products, at lengths the
// padding rounds up to 2, 3 and 5 and at lengths it leaves as they are.
TEST(Autocovariance, EqualsTheDirectSumAtEveryLag) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise;
  for (std::size_t n : {3, 4, 7, 97, 250, 1009}) {
    std::vector<double> chain(n);
    double previous = 0;
    for (double& v : chain) v = previous = 0.8 * previous + noise(random);
    double mean = 0;
    for (double v : chain) mean += v / static_cast<double>(n);
    const std::span<const double> one(chain);
    const std::vector<double> fast = MeanAutocovariance({&one, 1});
    ASSERT_EQ(fast.size(), n);
    for (std::size_t lag = 0; lag < n; ++lag) {
      long double direct = 0;
      for (std::size_t i = 0; i + lag < n; ++i) direct += (chain[i] - mean) * (chain[i + lag] - mean);
      EXPECT_NEAR(fast[lag], static_cast<double>(direct / n), 1e-13 * fast[0]) << "n " << n << ", lag " << lag;
    }
  }
  const std::vector<double> constant(5, 2.5);
  const std::span<const double> one(constant);
  EXPECT_EQ(MeanAutocovariance({&one, 1}), std::vector<double>(5, 0.0));
}

}  // namespace
