// Checked real arithmetic for the prior densities: each step that C++ would let slip into
// inf or NaN (division by zero, a function outside its domain, an overflowing power,
// exponential or gamma function) ends the evaluation with a morlan::Error naming the prior and
// x. A product, quotient or sum that overflows is infinite, and underflow is 0, as in IEEE.
#pragma once

#include <string>
#include <string_view>

namespace morlan {

class Distribution;

// "gamma prior (2, 3)": the family and its parameters, for messages.
std::string DescribePrior(const Distribution& prior);

class StrictMath {
 public:
  StrictMath(const Distribution& prior, double x) : prior_(prior), x_(x) {}

  double Div(double a, double b) const;
  double Log(double a) const;
  // u^v; zero to a negative power and a negative u to a non-integral v are errors.
  double Pow(double u, double v) const;
  // e^t as a power of the constant e, not through the exponential function.
  double PowE(double t) const;
  double Square(double a) const;
  double Exp(double t) const;
  double Gamma(double a) const;

 private:
  [[noreturn]] void Fail(std::string_view what) const;

  const Distribution& prior_;
  double x_;
};

}  // namespace morlan
