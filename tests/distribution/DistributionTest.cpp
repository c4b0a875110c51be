/*
 * Checks the prior families' densities and cumulatives against known values, against exact bits,
 * and by the messages of evaluations that must fail. Two tables hold a family name, its
 * parameters, the function wanted and an x; their loops build the distribution with
 * CreateDistribution and read it through Evaluate, which turns a missing value into an exception.
 * Further tests cover how the factory matches names and counts parameters, and when a family has
 * no cumulative. The tests share only constants and two helpers, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "distribution/Distribution.h"
#include "tests/support/TestSupport.h"
#include "text/TextInput.h"

using namespace morlan;

namespace {

constexpr double kE = std::numbers::e;
constexpr double kInf = std::numeric_limits<double>::infinity();
// The standard normal density at its peak, about 0.3989. It is also the lognormal (0, 1) density
// at x = 1, where ln x is 0 and the divisor x is 1.
const double kInvSqrt2Pi = 1 / std::sqrt(2 * std::numbers::pi);

enum class Eval { Density, Cumulative };

// Rows fill this by position, so the order of the fields matters. An error row must still give a
// number for `expected` to reach `error`; that number is not compared.
struct Case {
  std::string name;
  std::vector<double> params;
  Eval eval;
  double x;
  double expected = 0.0;
  // When set, evaluation must throw an error whose message contains this text (the whole
  // message is checked once, in ErrorNamesFamilyParametersAndX).
  const char* error = nullptr;
};

// Builds the label that a failing row prints, such as "weibull (2 3 ) PDF at 1".
std::string Describe(const std::string& name, const std::vector<double>& params, Eval eval, double x) {
  std::ostringstream text;
  text << name << " (";
  for (double p : params) text << p << ' ';
  text << ") " << (eval == Eval::Density ? "PDF" : "CDF") << " at " << x;
  return text.str();
}

double Evaluate(const Distribution& d, Eval eval, double x) {
  std::optional<double> value = eval == Eval::Density ? d.PDF(x) : d.CDF(x);
  // Reading an empty optional would be undefined, so a family without the requested function fails
  // its row here instead.
  if (!value) throw std::logic_error("no value");
  return *value;
}

TEST(DistributionTest, DensitiesCumulativesAndEvaluationErrors) {
  const auto D = Eval::Density;
  const auto C = Eval::Cumulative;
  // The rows also fix the order and meaning of the parameters. Weibull takes scale, then shape:
  // (2, 3) at 1 gives 3/2 * (1/2)^2 * e^(-1/8), which is 3/8 * e^(-1/8). Gamma takes shape, then
  // scale: (2, 3) at 3 gives 3 * e^(-1) / 3^2, which is 1 / (3e). The parameter of exp is its
  // mean, so (2) at 0 gives 1/2. Uniform (3, 3) fails at 3 but gives density 0 at 4, because an x
  // outside the range is answered without the division.
  const std::vector<Case> cases = {
      {"uniform", {0, 10}, D, 0, 0.1},
      {"uniform", {0, 10}, D, 5, 0.1},
      {"uniform", {0, 10}, D, 10, 0.1},
      {"uniform", {0, 10}, D, -1, 0},
      {"uniform", {0, 10}, D, 11, 0},
      {"uniform", {0, 10}, C, -1, 0},
      {"uniform", {0, 10}, C, 0, 0},
      {"uniform", {0, 10}, C, 5, 0.5},
      {"uniform", {0, 10}, C, 10, 1},
      {"uniform", {0, 10}, C, 11, 1},
      {"uniform", {3, 3}, D, 3, 0, "division by zero"},
      {"uniform", {3, 3}, D, 4, 0},
      {"uniform", {3, 3}, C, 3, 0, "division by zero"},
      {"exp", {2}, D, 0, 0.5},
      {"exp", {1}, D, 1000, 0},  // underflow is 0, not an error
      {"exp", {0}, D, 1, 0, "division by zero"},
      {"exp", {-1}, D, 1000, 0, "exponential of 1000.0 overflows"},
      {"weibull", {1, 1}, D, 0, 1},
      {"weibull", {1, 1}, D, 1, 1 / kE},
      {"weibull", {2, 3}, D, 1, 3.0 / 8 * std::exp(-1.0 / 8)},
      {"weibull", {2, 3}, C, 2, 1 - 1 / kE},
      {"weibull", {1, 2}, D, 0, 0},
      {"weibull", {1, 0.5}, D, 0, 0, "zero raised to the negative power -0.5"},
      {"weibull", {0, 2}, D, 1, 0, "division by zero"},
      {"weibull", {0, 2}, C, 1, 0, "division by zero"},
      {"weibull", {1, 1.5}, D, -1, 0, "negative number -1.0 raised to the non-integral power 1.5"},
      {"weibull", {1, 2}, D, 1e200, 0, "power 1e+200^2.0 overflows"},
      {"lognormal", {0, 1}, D, 1, kInvSqrt2Pi},
      {"lognormal", {0, 1}, C, 1, 0.5},
      {"lognormal", {0, 1}, D, 0, 0, "logarithm of 0.0"},
      {"lognormal", {0, 1}, D, -1, 0, "logarithm of -1.0"},
      {"lognormal", {0, 1}, C, 0, 0, "logarithm of 0.0"},
      {"lognormal", {0, 0}, D, 1, 0, "division by zero"},
      {"lognormal", {0, 0}, C, 2, 0, "division by zero"},
      {"lognormal", {0, 1e200}, D, 1, 0, "square of 1e+200 overflows"},
      {"gamma", {2, 3}, D, 3, 1 / (3 * kE)},
      {"gamma", {2, 3}, D, 0, 0},
      {"gamma", {0.5, 1}, D, 0, 0, "zero raised to the negative power -0.5"},
      {"gamma", {2, 0}, D, 1, 0, "division by zero"},
      {"gamma", {0, 1}, D, 1, 0, "gamma function at 0.0"},
      {"gamma", {-2, 1}, D, 1, 0, "gamma function at -2.0"},
      {"gamma", {172, 1}, D, 1, 0, "gamma function at 172.0 overflows"},
      {"chi", {2}, D, 2, 0.5 / kE},
      {"chi", {4}, D, 0, 0},
      {"chi", {1}, D, 0, 0, "zero raised to the negative power -0.5"},
      {"chi", {0}, D, 1, 0, "gamma function at 0.0"},
      {"chi", {2100}, D, 1, 0, "power 2.0^1050.0 overflows"},
      {"sgamma", {2, 0.1}, D, 1, 1 / kE},
      {"sgamma", {2, 1}, D, 1, 1 / kE},
      {"sgamma", {2, 3}, D, 1, 1 / kE},
      {"sgamma", {3, 1}, D, 0, 0},
      {"sgamma", {1, 1}, D, 1, 0, "division by zero"},
      {"sgamma", {2, 0}, D, 1, 0, "division by zero"},
      {"sgamma", {0.5, 1}, D, 0, 0, "zero raised to the negative power -0.5"},
      {"sgamma", {0.5, 1}, D, 2, 0, "non-integral power"},
      {"normal", {0, 1}, D, 0, kInvSqrt2Pi},
      {"normal", {1, 2}, D, 3, kInvSqrt2Pi / 2 / std::sqrt(kE)},
      {"normal", {0, 0}, D, 0, 0, "division by zero"},
      {"normal", {0, 1}, D, 1e200, 0, "square of 1e+200 overflows"},
      // A quotient that overflows is infinite, with no error.
      {"normal", {0, 1e-320}, D, 0, kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.name, c.params, c.eval, c.x));
    auto d = CreateDistribution(c.name, c.params);
    // Stops the test on null, since the lines below dereference the pointer.
    ASSERT_NE(d, nullptr);
    if (c.error) {
      const std::string message = test::ErrorOf([&] { Evaluate(*d, c.eval, c.x); });
      EXPECT_NE(message.find(c.error), std::string::npos) << message;
      continue;
    }
    double value = Evaluate(*d, c.eval, c.x);
    // A tolerance scaled by the expected value has no use here: it would be 0 for 0 and infinite
    // for infinity.
    if (std::isinf(c.expected) || c.expected == 0) {
      EXPECT_EQ(value, c.expected);
    } else {
      // The tolerance is relative, roughly 4 to 9 units in the last place. It needs a positive
      // expected value, as a negative one would make the tolerance negative.
      EXPECT_NEAR(value, c.expected, 1e-15 * c.expected);
    }
  }
}

// Each formula is evaluated in the order it is written, and that order fixes the last bit, so these
// results are pinned exactly. The points are chosen so that a change of order (a product grouped
// otherwise, a quotient taken in two steps, e^t in place of exp or back) moves the result. The true
// density, from 50-digit arithmetic, checks that the pinned bits are the right value at all.
TEST(DistributionTest, ResultsHoldTheBitsOfTheWrittenOrder) {
  const auto D = Eval::Density;
  const auto C = Eval::Cumulative;
  struct Pinned {
    std::string name;
    std::vector<double> params;
    Eval eval;
    double x;
    // Written in hexadecimal so that the literal names one double exactly, with no decimal
    // rounding.
    double bits;
    double trueValue;
  };
  const std::vector<Pinned> cases = {
      {"weibull", {0.7, 2.5}, D, 4.1, 0x1.d74b08c67b34dp-115, 4.4320190379793792e-35},
      {"weibull", {1.5, 1.5}, D, 0.3, 0x1.a2c3dd444c404p-2, 0.40895028809887915},
      {"weibull", {0.7, 2.5}, C, 0.5, 0x1.66ada648830a0p-2, 0.35027179544045772},
      {"lognormal", {0.3, 0.6}, D, 0.3, 0x1.884f343205bb6p-4, 0.095778659714013253},
      {"lognormal", {0.0, 0.6}, D, 1.2, 0x1.0ee477e3f2720p-1, 0.5290868249660186},
      {"lognormal", {0.3, 0.6}, C, 1.2, 0x1.b06354ce70370p-2, 0.42225391874313001},
      {"gamma", {1.5, 0.6}, D, 0.3, 0x1.9cf69f67fe8afp-1, 0.80656908173047786},
      {"gamma", {1.5, 0.6}, D, 2.7, 0x1.6b0e98fcd5427p-5, 0.044318484119380055},
      {"uniform", {0.1, 0.7}, D, 0.3, 0x1.aaaaaaaaaaaabp+0, 1.6666666666666668},
      {"uniform", {0.1, 0.7}, C, 0.3, 0x1.5555555555555p-2, 0.33333333333333333},
      {"chi", {1.0}, D, 4.1, 0x1.9f8f84ffede1bp-6, 0.025363807566206473},
      {"chi", {7.0}, D, 5.3, 0x1.f1b9302e34c1ep-4, 0.12151449985985652},
      {"sgamma", {4.2, 0.1}, D, 1.2, 0x1.5071a25f516c6p-1, 0.65711696065474075},
      {"sgamma", {1.1, 1.0}, D, 0.3, 0x1.263d968526a9cp-4, 0.071836078614448008},
      {"exp", {0.3}, D, 1.2, 0x1.f423988376597p-5, 0.061052129629113937},
      {"exp", {7.0}, D, 2.7, 0x1.8de0644b52716p-4, 0.097137824796984829},
      {"exp", {2.2}, D, 2.8, 0x1.04b7793d2f233p-3, 0.12730307310074949},
      {"normal", {0.0, 1.52}, D, 2.7, 0x1.bbe83fe0f91acp-5, 0.054187893641742004},
      {"normal", {-1.5, 0.3}, D, 0.3, 0x1.5bf16272dc6a8p-26, 2.0252942832744263e-8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.name, c.params, c.eval, c.x));
    const double value = Evaluate(*CreateDistribution(c.name, c.params), c.eval, c.x);
    // A mismatch prints the result in the table's own notation, so the two can be compared digit
    // by digit.
    EXPECT_EQ(value, c.bits) << std::hexfloat << value;
    // Looser than the first table's bound because rounding can be magnified: weibull (0.7, 2.5) at
    // 4.1 raises e to about -83, from (4.1 / 0.7)^2.5, and a relative error in that exponent grows
    // about 83 times in the density.
    EXPECT_NEAR(value, c.trueValue, 1e-13 * c.trueValue);
  }
}

// The name is given as "Gamma" but reported in lower case. The power in the message is shape minus
// one, 0.5 - 1 = -0.5.
TEST(DistributionTest, ErrorNamesFamilyParametersAndX) {
  auto d = CreateDistribution("Gamma", {0.5, 1.25});
  EXPECT_EQ(test::ErrorOf([&] { d->PDF(0); }),
            "cannot evaluate the gamma prior (0.5, 1.25) at x = 0.0: zero raised to the negative power -0.5");
}

// e^t as a power of the constant e and exp(t) differ in the last bit at t = -5, so these pin
// which of the two each formula uses.
TEST(DistributionTest, PowersOfEAndExponentialsAreKeptApart) {
  // If the two agreed at -5 on this math library, the checks below could not tell the formulas
  // apart, so the test stops here.
  ASSERT_NE(std::pow(kE, -5.0), std::exp(-5.0));
  // With both parameters 1 the other factors are 1, which leaves the bare power or exponential to
  // compare.
  EXPECT_EQ(*Weibull({1, 1}).PDF(5), std::pow(kE, -5.0));
  EXPECT_EQ(*Weibull({1, 1}).CDF(5), 1 - std::pow(kE, -5.0));
  EXPECT_EQ(*Exp({1}).PDF(5), std::exp(-5.0));
  EXPECT_EQ(*Gamma({1, 1}).PDF(5), std::exp(-5.0));
}

// Compares the peak with points 5% to either side, not its height. The shape has to stay above
// one: the first table shows (1, 1) failing at x = 1 with a division by zero.
TEST(DistributionTest, SGammaPeaksAtOneForEveryShapeAboveOne) {
  for (double alpha : {1.5, 2.0, 7.0}) {
    for (double beta : {0.2, 4.0}) {
      SGamma d({alpha, beta});
      double peak = *d.PDF(1);
      EXPECT_GT(peak, *d.PDF(0.95)) << alpha << " " << beta;
      EXPECT_GT(peak, *d.PDF(1.05)) << alpha << " " << beta;
    }
  }
}

TEST(DistributionTest, FactoryFoldsLetterCaseAndComparesWholeNames) {
  struct Named {
    std::string name;
    std::vector<double> params;
    std::string family;  // empty: no distribution
  };
  // Blanks, prefixes and longer names must not match. The three "beta" rows show that an unknown
  // name gives null whatever the number of parameters, not the error for a wrong count.
  const std::vector<Named> cases = {
      {"weibull", {1, 2}, "weibull"},
      {"LogNormal", {0, 1}, "lognormal"},
      {"gamma", {1, 2}, "gamma"},
      {"Gamma", {1, 2}, "gamma"},
      {"GAMMA", {1, 2}, "gamma"},
      {"UNIFORM", {0, 1}, "uniform"},
      {"Chi", {2}, "chi"},
      {"sGamma", {2, 1}, "sgamma"},
      {"EXP", {1}, "exp"},
      {"normal", {0, 1}, "normal"},
      {"gamma ", {1, 2}, ""},
      {" gamma", {1, 2}, ""},
      {"gam", {1, 2}, ""},
      {"", {}, ""},
      {"beta", {1, 2}, ""},
      {"beta", {}, ""},
      {"beta", {1, 2, 3}, ""},
      {"exponential", {1}, ""},
  };
  for (const auto& c : cases) {
    auto d = CreateDistribution(c.name, c.params);
    if (c.family.empty()) {
      EXPECT_EQ(d, nullptr) << '"' << c.name << '"';
    } else {
      ASSERT_NE(d, nullptr) << c.name;
      EXPECT_EQ(d->Name(), c.family);
      EXPECT_EQ(d->Paramters, c.params);
    }
  }
  // Name() alone would not prove which class was built, so this checks the concrete type.
  EXPECT_NE(dynamic_cast<Gamma*>(CreateDistribution("GAMMA", {1, 2}).get()), nullptr);
}

TEST(DistributionTest, WrongParameterCountIsAnError) {
  const std::vector<std::pair<std::string, std::size_t>> families = {
      {"weibull", 2}, {"lognormal", 2}, {"gamma", 2}, {"uniform", 2},
      {"chi", 1},     {"sgamma", 2},    {"exp", 1},   {"normal", 2},
  };
  for (const auto& [name, count] : families) {
    // One too few and one too many. The smallest count is 1, so the subtraction cannot wrap below
    // zero; for chi and exp it tries an empty list.
    for (std::size_t wrong : {count - 1, count + 1}) {
      std::vector<double> params(wrong, 1.0);
      EXPECT_THROW(CreateDistribution(name, params), Error) << name << " with " << wrong;
    }
  }
  EXPECT_EQ(test::ErrorOf([] {
              CreateDistribution("Chi", {1, 2});
            }),
            "the chi prior takes 1 parameter, found 2: chi prior (1.0, 2.0)");
}

TEST(DistributionTest, ParameterValuesAreNotTestedAtConstruction) {
  // The bounds are reversed, so x = 5 lies below the lower bound 10 and the density is 0, not the
  // -0.1 that 1 / (0 - 10) would give.
  EXPECT_EQ(*Uniform({10, 0}).PDF(5), 0);
  EXPECT_NO_THROW(Weibull({-1, 2}));
  // The same parameters fail only once the density is evaluated, as the first table's sgamma (1,
  // 1) row shows.
  EXPECT_NO_THROW(SGamma({1, 1}));
}

TEST(DistributionTest, OnlyWeibullLogNormalAndUniformHaveACumulative) {
  const std::vector<std::pair<std::string, std::vector<double>>> none = {
      {"gamma", {2, 3}}, {"chi", {2}}, {"sgamma", {2, 1}}, {"exp", {1}}, {"normal", {0, 1}}};
  for (const auto& [name, params] : none) {
    auto d = CreateDistribution(name, params);
    // The answer must be an empty optional, not 0 and not an error, even at a negative or huge x.
    for (double x : {-1.0, 0.0, 1.0, 1e300}) EXPECT_EQ(d->CDF(x), std::nullopt) << name << " at " << x;
  }
  // The base class can be constructed by itself and has neither function.
  Distribution base({1, 2});
  EXPECT_EQ(base.PDF(1), std::nullopt);
  EXPECT_EQ(base.CDF(1), std::nullopt);
}

}  // namespace
