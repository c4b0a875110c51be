#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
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

// A parameter that enters with probability `enter` and leaves with probability `leave` at each
// sample: independent draws when the two add up to 1, slowly mixing when both are small.
PresenceCase Switching(std::string name, std::size_t samples, double enter, double leave, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit;
  bool on = unit(random) < enter / (enter + leave);
  return Where(std::move(name), samples,
               [&](std::size_t) { return std::exchange(on, unit(random) < (on ? 1 - leave : enter)); });
}

// Sparse halves are counted along the positions of their ones, dense ones along 64-bit words, and
// a series that needs many lags goes to the FFT part way through them.
std::vector<PresenceCase> Cases() {
  std::vector<PresenceCase> cases;
  for (std::size_t n = 0; n < 8; ++n) {
    cases.push_back(Where("alternating_" + std::to_string(n), n, [](std::size_t t) { return t % 2 == 1; }));
    cases.push_back(Where("first_only_" + std::to_string(n), n, [](std::size_t t) { return t == 0; }));
  }
  cases.push_back(Where("left_out_middle_7", 7, [](std::size_t t) { return t == 1 || t == 3 || t == 4; }));
  cases.push_back(Where("blocks_of_3_61", 61, [](std::size_t t) { return t / 3 % 2 == 0; }));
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
    cases.push_back(Where("one_constant_half_" + size, n, [n](std::size_t t) { return t < n / 2 || t % 7 == 0; }));
  }
  std::uint64_t seed = 1;
  for (std::size_t n : {8, 51, 2000, 2001}) {
    const std::string size = std::to_string(n);
    cases.push_back(Switching("rare_" + size, n, 0.005, 0.995, ++seed));
    cases.push_back(Switching("even_" + size, n, 0.5, 0.5, ++seed));
    cases.push_back(Switching("dense_" + size, n, 0.95, 0.05, ++seed));
    cases.push_back(Switching("sticky_rare_" + size, n, 0.02, 0.1, ++seed));
    cases.push_back(Switching("sticky_dense_" + size, n, 0.1, 0.02, ++seed));
    cases.push_back(Switching("sticky_" + size, n, 0.01, 0.01, ++seed));
  }
  // Long series: a sparse one whose lags run far along positions, and slowly mixing ones that go to
  // the FFT.
  cases.push_back(Where("one_block_20000", 20000, [](std::size_t t) { return t >= 12000 && t < 12100; }));
  cases.push_back(Switching("sparse_sticky_20000", 20000, 0.0005, 0.05, ++seed));
  cases.push_back(Switching("rare_20001", 20001, 0.002, 0.998, ++seed));
  cases.push_back(Where("blocks_of_1000_20000", 20000, [](std::size_t t) { return t / 1000 % 2 == 1; }));
  cases.push_back(Switching("slowly_mixing_20000", 20000, 0.001, 0.001, ++seed));
  return cases;
}

class PresenceEssCase : public testing::TestWithParam<PresenceCase> {};

// Exact counts against the FFT of the rank-normalised draws: defined for the same series, and
// equal to rounding.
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
