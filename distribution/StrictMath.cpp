#include "distribution/StrictMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "distribution/Distribution.h"
#include "text/RealText.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

bool IsWhole(double v) { return std::floor(v) == v; }

// An infinite result from finite operands; an infinite operand merely carries over.
bool Overflowed(double result, double a, double b = 0.0) {
  return std::isinf(result) && std::isfinite(a) && std::isfinite(b);
}

}  // namespace

std::string DescribePrior(const Distribution& prior) {
  // A list of millions of values would make a message of megabytes: the first few say enough.
  constexpr std::size_t kShown = 8;
  const std::size_t count = prior.Paramters.size();
  std::string text = prior.Name() + " prior (";
  for (std::size_t i = 0; i < std::min(count, kShown); ++i) {
    if (i > 0) text += ", ";
    text += RealInMessage(prior.Paramters[i]);
  }
  if (count > kShown) text += ", ... " + Count(count, "parameter", "parameters") + " in all";
  return text + ")";
}

void StrictMath::Fail(std::string_view what) const {
  throw Error("cannot evaluate the " + DescribePrior(prior_) + " at x = " + RealInMessage(x_) + ": " +
              std::string(what));
}

double StrictMath::Div(double a, double b) const {
  if (b == 0.0) Fail("division by zero (" + RealInMessage(a) + " / 0)");
  return a / b;
}

double StrictMath::Log(double a) const {
  if (a <= 0.0) Fail("logarithm of " + RealInMessage(a));
  return std::log(a);
}

double StrictMath::Pow(double u, double v) const {
  if (u == 0.0 && v < 0.0) Fail("zero raised to the negative power " + RealInMessage(v));
  // An infinite exponent counts as whole, as in IEEE pow: (-0.5)^inf is 0.
  if (u < 0.0 && std::isfinite(v) && !IsWhole(v)) {
    Fail("negative number " + RealInMessage(u) + " raised to the non-integral power " + RealInMessage(v));
  }
  double result = std::pow(u, v);
  if (Overflowed(result, u, v)) Fail("power " + RealInMessage(u) + "^" + RealInMessage(v) + " overflows");
  return result;
}

double StrictMath::PowE(double t) const { return Pow(std::numbers::e, t); }

double StrictMath::Square(double a) const {
  double result = a * a;
  if (Overflowed(result, a)) Fail("square of " + RealInMessage(a) + " overflows");
  return result;
}

double StrictMath::Exp(double t) const {
  double result = std::exp(t);
  if (Overflowed(result, t)) Fail("exponential of " + RealInMessage(t) + " overflows");
  return result;
}

double StrictMath::Gamma(double a) const {
  // -inf falls here too: every double of that size is whole.
  if (a <= 0.0 && IsWhole(a)) Fail("gamma function at " + RealInMessage(a));
  double result = std::tgamma(a);
  if (Overflowed(result, a)) Fail("gamma function at " + RealInMessage(a) + " overflows");
  return result;
}

}  // namespace morlan
