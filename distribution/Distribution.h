// The prior families that a log file can name, their densities and the factory that builds
// them by name. Evaluation is strict: where a step divides by zero, leaves a function's domain
// or overflows a power, exponential or gamma function, PDF and CDF throw morlan::Error naming
// the family, its parameters and x instead of returning inf or NaN.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morlan {

class Distribution;

// One row of the table of the eight families (Distribution.cpp): the name that selects the
// family, in lower case, its parameter count and its maker.
struct Family {
  std::string_view Name;
  std::size_t ParameterCount;
  std::unique_ptr<Distribution> (*Make)(std::vector<double>);
};

class Distribution {
 public:
  explicit Distribution(std::vector<double> p);
  virtual ~Distribution();

  // The parameters exactly as given, in order; each family reads them by position.
  const std::vector<double> Paramters;

  // The base has neither a density nor a cumulative probability.
  virtual std::optional<double> PDF(double x) const;
  virtual std::optional<double> CDF(double x) const;
  // The family's name as a log file writes it in lower case, for messages.
  std::string Name() const;

 protected:
  // A family's parameters; throws morlan::Error unless they are as many as its row says.
  Distribution(std::vector<double> p, const Family& family);

 private:
  const Family* family_ = nullptr;
};

// Scale λ, shape k.
class Weibull final : public Distribution {
 public:
  explicit Weibull(std::vector<double> p);
  std::optional<double> PDF(double x) const override;
  std::optional<double> CDF(double x) const override;
};

// μ and σ of ln x.
class LogNormal final : public Distribution {
 public:
  explicit LogNormal(std::vector<double> p);
  std::optional<double> PDF(double x) const override;
  std::optional<double> CDF(double x) const override;
};

// Shape k, scale θ.
class Gamma final : public Distribution {
 public:
  explicit Gamma(std::vector<double> p);
  std::optional<double> PDF(double x) const override;
};

// Lower bound a, upper bound b, both inside the support.
class Uniform final : public Distribution {
 public:
  explicit Uniform(std::vector<double> p);
  std::optional<double> PDF(double x) const override;
  std::optional<double> CDF(double x) const override;
};

// Chi-squared with k degrees of freedom.
class Chi final : public Distribution {
 public:
  explicit Chi(std::vector<double> p);
  std::optional<double> PDF(double x) const override;
};

// A gamma variable (shape α, scale β) divided by its mode (α − 1) · β; needs α > 1.
class SGamma final : public Distribution {
 public:
  explicit SGamma(std::vector<double> p);
  std::optional<double> PDF(double x) const override;
};

// Exponential with mean m (rate 1 / m).
class Exp final : public Distribution {
 public:
  explicit Exp(std::vector<double> p);
  std::optional<double> PDF(double x) const override;
};

// Mean μ, standard deviation σ.
class Normal final : public Distribution {
 public:
  explicit Normal(std::vector<double> p);
  std::optional<double> PDF(double x) const override;
};

// The family whose name equals Name in any letter case, built from pvals; nullptr (no
// distribution) when Name is none of the eight. A wrong parameter count throws morlan::Error.
std::unique_ptr<Distribution> CreateDistribution(std::string_view Name, std::vector<double> pvals);

}  // namespace morlan
