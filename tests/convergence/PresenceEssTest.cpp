#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convergence/Convergence.h"

using namespace morlan;

namespace {

struct PresenceCase {
  std::string Name;
  std::size_t N;
  std::vector<std::uint32_t> PresentAt;
};

std::vector<std::uint32_t> Where(std::size_t n, const std::function<bool(std::size_t)>& present) {
  std::vector<std::uint32_t> at;
  for (std::size_t t = 0; t < n; ++t)
    if (present(t)) at.push_back(static_cast<std::uint32_t>(t));
  return at;
}

// A parameter that enters with probability `enter` and leaves with probability `leave` at each
// sample: from iid (enter + leave = 1) to slowly mixing (both small).
std::vector<std::uint32_t> Switching(std::size_t n, double enter, double leave, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit;
  bool on = unit(random) < enter / (enter + leave);
  return Where(n, [&](std::size_t) { return std::exchange(on, unit(random) < (on ? 1 - leave : enter)); });
}

std::vector<PresenceCase> Cases() {
  std::vector<PresenceCase> cases = {
      {"none", 100, {}},
      {"all", 100, Where(100, [](std::size_t) { return true; })},
      {"n 5, too short", 5, {1, 3}},
      {"n 6, shortest", 6, {0, 2, 3}},
      {"n 7, a one in the left-out middle", 7, {1, 3, 4}},
      {"single one first", 300, {0}},
      {"single one last", 301, {300}},
      {"only the left-out middle", 301, {150}},
      {"all but one", 300, Where(300, [](std::size_t t) { return t != 211; })},
      {"alternating, even n", 300, Where(300, [](std::size_t t) { return t % 2 == 1; })},
      {"alternating, odd n", 301, Where(301, [](std::size_t t) { return t % 2 == 0; })},
      {"constant halves", 40, Where(40, [](std::size_t t) { return t >= 20; })},
      {"constant halves, odd n", 41, Where(41, [](std::size_t t) { return t >= 20; })},
      {"one constant half", 200, Where(200, [](std::size_t t) { return t < 100 || t % 7 == 0; })},
      {"blocks of 3", 61, Where(61, [](std::size_t t) { return t / 3 % 2 == 0; })},
      {"blocks of 100", 1000, Where(1000, [](std::size_t t) { return t / 100 % 2 == 0; })},
      {"blocks of 1000", 20000, Where(20000, [](std::size_t t) { return t / 1000 % 2 == 1; })},
      {"one block, sparse", 20000, Where(20000, [](std::size_t t) { return t >= 12000 && t < 12100; })},
      {"sparse and sticky", 20000, Switching(20000, 0.0005, 0.05, 1)},
      {"slowly mixing", 20000, Switching(20000, 0.001, 0.001, 1)},
  };
  std::uint64_t seed = 2;
  for (std::size_t n : {8, 51, 1000, 4001}) {
    for (const auto& [enter, leave] : {std::pair{0.01, 0.99}, {0.95, 0.05}, {0.5, 0.5}, {0.02, 0.1}, {0.1, 0.02}}) {
      cases.push_back({"switching " + std::to_string(enter) + "/" + std::to_string(leave) + ", n " + std::to_string(n),
                       n, Switching(n, enter, leave, ++seed)});
    }
  }
  return cases;
}

// Sparse series are counted along positions, dense ones along words, slowly mixing ones go to the
// FFT part way through their lags: each must give EssBulk's ESS of the dense series.
TEST(PresenceEss, IsEssBulkOfTheDenseSeries) {
  for (const PresenceCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::vector<std::vector<double>> dense(1, std::vector<double>(c.N, 0.0));
    for (const std::uint32_t t : c.PresentAt) dense[0][t] = 1;
    const std::optional<double> expected = EssBulk(dense), found = PresenceEss(c.PresentAt, c.N);
    ASSERT_EQ(found.has_value(), expected.has_value()) << (found ? *found : *expected);
    if (!found) continue;
    EXPECT_LE(std::abs(*found - *expected), 1e-9 * *expected) << *found << " against " << *expected;
  }
}

}  // namespace
