// The densities and cumulative probabilities, each evaluated step by step in the order of its
// formula: that order fixes the results to the last bit, and every checked step names the
// prior and x when it fails.
#include <cmath>
#include <numbers>

#include "distribution/Distribution.h"
#include "distribution/StrictMath.h"

namespace morlan {

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

std::optional<double> Weibull::PDF(double x) const {
  const double lambda = Paramters[0], k = Paramters[1];
  const StrictMath m(*this, x);
  // The minus applies after the power. With λ = 2, k = 2 and x = 2, t is -(1^2) = -1, the factor
  // is 1 and the density is e^-1, about 0.368.
  double t = -m.Pow(m.Div(x, lambda), k);
  t = m.PowE(t);
  const double factor = m.Div(k, lambda);
  // At x = 0 a shape below 1 makes this a negative power of zero, which throws; k = 1 gives 0^0 =
  // 1 and the density 1 / λ.
  return factor * m.Pow(m.Div(x, lambda), k - 1) * t;
}

std::optional<double> Weibull::CDF(double x) const {
  const double lambda = Paramters[0], k = Paramters[1];
  const StrictMath m(*this, x);
  return 1 - m.PowE(-m.Pow(m.Div(x, lambda), k));
}

std::optional<double> LogNormal::PDF(double x) const {
  const double mu = Paramters[0], sigma = Paramters[1];
  const StrictMath m(*this, x);
  // Log throws for x <= 0, so the density is never evaluated there and needs no range test of its
  // own.
  const double numerator = m.Square(m.Log(x) - mu);
  double t = m.Div(numerator, 2 * m.Square(sigma));
  t = m.Exp(-t);
  return m.Div(1, x * sigma * std::sqrt(2 * kPi)) * t;
}

std::optional<double> LogNormal::CDF(double x) const {
  const double mu = Paramters[0], sigma = Paramters[1];
  const StrictMath m(*this, x);
  // At x = e^μ the argument of erf is 0 and the result is 0.5, the median.
  return 0.5 * (1 + std::erf(m.Div(m.Log(x) - mu, sigma * std::sqrt(2.0))));
}

std::optional<double> Gamma::PDF(double x) const {
  const double k = Paramters[0], theta = Paramters[1];
  const StrictMath m(*this, x);
  const double gammaK = m.Gamma(k);
  const double a = m.Div(1, gammaK * m.Pow(theta, k));
  const double b = m.Pow(x, k - 1);
  const double c = m.Exp(-m.Div(x, theta));
  return a * b * c;
}

std::optional<double> Uniform::PDF(double x) const {
  const double a = Paramters[0], b = Paramters[1];
  // Returning before the division means that equal bounds throw only when x lies on them;
  // elsewhere the density is 0. With a = 2, b = 6 and x = 3 the result is 1 / 4.
  if (x < a || x > b) return 0.0;
  return StrictMath(*this, x).Div(1, b - a);
}

std::optional<double> Uniform::CDF(double x) const {
  const double a = Paramters[0], b = Paramters[1];
  if (x < a) return 0.0;
  if (x > b) return 1.0;
  return StrictMath(*this, x).Div(x - a, b - a);
}

std::optional<double> Chi::PDF(double x) const {
  const double k = Paramters[0];
  const StrictMath m(*this, x);
  const double power = m.Pow(2, k / 2);
  // With k = 2 this is 1 / (2 · Γ(1)) = 0.5 and b is x^0 = 1, leaving 0.5 · e^(-x/2).
  const double a = m.Div(1, power * m.Gamma(k / 2));
  const double b = m.Pow(x, k / 2 - 1);
  const double c = m.Exp(-x / 2);
  return a * b * c;
}

std::optional<double> SGamma::PDF(double x) const {
  const double alpha = Paramters[0], beta = Paramters[1];
  const StrictMath m(*this, x);
  // The reciprocal of the mode, so dividing x by s scales it back to the plain gamma variable. A
  // shape of 1 or a zero scale throws here.
  const double s = m.Div(1, (alpha - 1) * beta);
  const double a = m.Exp(m.Div(-m.Div(x, s), beta));
  double b = m.Pow(m.Div(x, s), alpha - 1);
  b = a * b * m.Pow(beta, -alpha);
  // The last division by s is the change of variable that keeps the total at 1. With α = 2, β = 3
  // and x = 1, x / s is 3, b is e^-1 · 3 / 9 and the result is about 0.368.
  return m.Div(m.Div(b, m.Gamma(alpha)), s);
}

std::optional<double> Exp::PDF(double x) const {
  const double mean = Paramters[0];
  const StrictMath m(*this, x);
  const double r = m.Div(1, mean);
  return r * m.Exp(-r * x);
}

std::optional<double> Normal::PDF(double x) const {
  const double mu = Paramters[0], sigma = Paramters[1];
  const StrictMath m(*this, x);
  const double a = m.Div(1, sigma * std::sqrt(2 * kPi));
  // Dividing before squaring keeps the square at the size of the standardised distance. At x = μ
  // it is 0 and the density is a.
  double b = m.Square(m.Div(x - mu, sigma));
  b = m.Exp(-0.5 * b);
  return a * b;
}

}  // namespace morlan
