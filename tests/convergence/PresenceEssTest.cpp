#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "convergence/Convergence.h"

using namespace morlan;

namespace {

struct PresenceCase {
  std::string Name;
  std::size_t Samples;
  std::vector<std::uint32_t> PresentAt;
};

void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.Name; }

PresenceCase Where(std::string name, std::size_t samples, const std::function<bool(std::size_t)>& present) {
  PresenceCase c{std::move(name), samples, {}};
  for (std::size_t t = 0; t < samples; ++t) {
    if (present(t)) c.PresentAt.push_back(static_cast<std::uint32_t>(t));
  }
  return c;
}

// Independent draws present with probability `share`.
PresenceCase Scattered(std::string name, std::size_t samples, double share, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::bernoulli_distribution present(share);
  return Where(std::move(name), samples, [&](std::size_t) { return present(random); });
}

// A chain that keeps its state with probability `stay`: the longer the stays, the more lags the
// ESS reads, up to the many that send it to the FFT.
PresenceCase Sticky(std::string name, std::size_t samples, double stay, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::bernoulli_distribution keep(stay);
  bool state = false;
  return Where(std::move(name), samples, [&](std::size_t) { return state = keep(random) ? state : !state; });
}

std::vector<PresenceCase> Cases() {
  std::vector<PresenceCase> cases;
  for (std::size_t n = 0; n < 8; ++n) {
    cases.push_back(Where("alternating_" + std::to_string(n), n, [](std::size_t t) { return t % 2 == 1; }));
    cases.push_back(Where("first_only_" + std::to_string(n), n, [](std::size_t t) { return t == 0; }));
  }
  for (std::size_t n : {2000, 2001}) {
    const std::string size = std::to_string(n);
    const auto at = [](std::size_t where) { return [where](std::size_t t) { return t == where; }; };
    cases.push_back(Where("none_" + size, n, [](std::size_t) { return false; }));
    cases.push_back(Where("all_" + size, n, [](std::size_t) { return true; }));
    cases.push_back(Where("single_first_" + size, n, at(0)));
    cases.push_back(Where("single_middle_" + size, n, at(n / 2)));
    cases.push_back(Where("single_last_" + size, n, at(n - 1)));
    cases.push_back(Where("all_but_one_" + size, n, [n](std::size_t t) { return t != n / 3; }));
    cases.push_back(Where("alternating_" + size, n, [](std::size_t t) { return t % 2 == 0; }));
    cases.push_back(Where("pairs_" + size, n, [](std::size_t t) { return t % 4 < 2; }));
    cases.push_back(Where("blocks_" + size, n, [](std::size_t t) { return t / 40 % 3 == 0; }));
    cases.push_back(Where("second_half_" + size, n, [n](std::size_t t) { return t >= n / 2; }));
    cases.push_back(Where("first_half_" + size, n, [n](std::size_t t) { return t < (n + 1) / 2; }));
    cases.push_back(Scattered("rare_" + size, n, 0.005, n));
    cases.push_back(Scattered("sparse_" + size, n, 0.05, n));
    cases.push_back(Scattered("even_" + size, n, 0.5, n));
    cases.push_back(Scattered("dense_" + size, n, 0.95, n));
    for (double stay : {0.9, 0.99, 0.999})
      cases.push_back(Sticky("sticky_" + std::to_string(static_cast<int>(stay * 1000)) + "_" + size, n, stay, n));
  }
  cases.push_back(Sticky("sticky_long_20000", 20000, 0.9995, 5));
  cases.push_back(Scattered("rare_long_20001", 20001, 0.002, 6));
  return cases;
}

class PresenceEssCase : public testing::TestWithParam<PresenceCase> {};

// Exact counts against the FFT of the rank-normalised draws: the two agree to rounding, and are
// defined for the same series.
TEST_P(PresenceEssCase, EqualsEssBulkOfTheDenseSeries) {
  const PresenceCase& c = GetParam();
  std::vector<std::vector<double>> dense{std::vector<double>(c.Samples, 0.0)};
  for (const std::uint32_t t : c.PresentAt) dense[0][t] = 1;
  const std::optional<double> expected = EssBulk(dense), found = PresenceEss(c.PresentAt, c.Samples);
  ASSERT_EQ(found.has_value(), expected.has_value()) << (found ? *found : *expected);
  if (expected) {
    EXPECT_NEAR(*found, *expected, 1e-9 * *expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Series, PresenceEssCase, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PresenceCase>& c) { return c.param.Name; });

}  // namespace
