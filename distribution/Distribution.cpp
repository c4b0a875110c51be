/*
 * Ties each prior family's name, parameter count and maker together in one constant table.
 * CreateDistribution searches it by name and calls the row's maker, whose constructor looks up the
 * same row again through FamilyOf and passes it to the base. The base keeps a pointer to that row,
 * so the count check and the messages draw on the same data as the factory.
 */
#include "distribution/Distribution.h"

#include <algorithm>
#include <array>
#include <utility>

#include "distribution/StrictMath.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

template <class F>
std::unique_ptr<Distribution> Make(std::vector<double> pvals) {
  return std::make_unique<F>(std::move(pvals));
}

// In the order the factory compares the names.
constexpr std::array<Family, 8> kFamilies = {{
    {"weibull", 2, Make<Weibull>},
    {"lognormal", 2, Make<LogNormal>},
    {"gamma", 2, Make<Gamma>},
    {"uniform", 2, Make<Uniform>},
    {"chi", 1, Make<Chi>},
    {"exp", 1, Make<Exp>},
    {"sgamma", 2, Make<SGamma>},
    {"normal", 2, Make<Normal>},
}};

// The row whose maker builds F.
template <class F>
constexpr const Family& FamilyOf() {
  // Rows are told apart by the address of their maker, so F needs a row of its own: the result is
  // dereferenced without a test for the end.
  return *std::find_if(kFamilies.begin(), kFamilies.end(), [](const Family& row) { return row.Make == &Make<F>; });
}

}  // namespace

// Without a family there is no count check, and Name falls back to "distribution".
Distribution::Distribution(std::vector<double> p) : Paramters(std::move(p)) {}

// Paramters and family_ are set before the check because the message reads both through Name and
// DescribePrior. Two values for exp give "the exp prior takes 1 parameter, found 2: exp prior
// (...)".
Distribution::Distribution(std::vector<double> p, const Family& family) : Paramters(std::move(p)), family_(&family) {
  const std::size_t count = family.ParameterCount;
  if (Paramters.size() == count) return;
  throw Error("the " + Name() + " prior takes " + std::to_string(count) + (count == 1 ? " parameter" : " parameters") +
              ", found " + std::to_string(Paramters.size()) + ": " + DescribePrior(*this));
}

Distribution::~Distribution() = default;

std::optional<double> Distribution::PDF(double) const { return std::nullopt; }

// Gamma, Chi, SGamma, Exp and Normal do not override this, so callers get nullopt from them.
std::optional<double> Distribution::CDF(double) const { return std::nullopt; }

std::string Distribution::Name() const { return family_ ? std::string(family_->Name) : "distribution"; }

Weibull::Weibull(std::vector<double> p) : Distribution(std::move(p), FamilyOf<Weibull>()) {}
LogNormal::LogNormal(std::vector<double> p) : Distribution(std::move(p), FamilyOf<LogNormal>()) {}
Gamma::Gamma(std::vector<double> p) : Distribution(std::move(p), FamilyOf<Gamma>()) {}
Uniform::Uniform(std::vector<double> p) : Distribution(std::move(p), FamilyOf<Uniform>()) {}
Chi::Chi(std::vector<double> p) : Distribution(std::move(p), FamilyOf<Chi>()) {}
Exp::Exp(std::vector<double> p) : Distribution(std::move(p), FamilyOf<Exp>()) {}
SGamma::SGamma(std::vector<double> p) : Distribution(std::move(p), FamilyOf<SGamma>()) {}
Normal::Normal(std::vector<double> p) : Distribution(std::move(p), FamilyOf<Normal>()) {}

std::unique_ptr<Distribution> CreateDistribution(std::string_view Name, std::vector<double> pvals) {
  for (const Family& family : kFamilies) {
    if (EqualsIgnoringAsciiCase(Name, family.Name)) return family.Make(std::move(pvals));
  }
  return nullptr;
}

}  // namespace morlan
