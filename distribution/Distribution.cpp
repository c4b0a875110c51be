#include "distribution/Distribution.h"

#include <array>
#include <utility>

#include "distribution/StrictMath.h"
#include "text/TextInput.h"

namespace morlan {

Distribution::Distribution(std::vector<double> p) : Paramters(std::move(p)) {}

Distribution::~Distribution() = default;

std::optional<double> Distribution::PDF(double) const { return std::nullopt; }

std::optional<double> Distribution::CDF(double) const { return std::nullopt; }

std::string Distribution::Name() const { return "distribution"; }

void Distribution::RequireParameterCount(std::size_t count) const {
  if (Paramters.size() == count) return;
  throw Error("the " + Name() + " prior takes " + std::to_string(count) +
              (count == 1 ? " parameter" : " parameters") + ", found " + std::to_string(Paramters.size()) +
              ": " + DescribePrior(*this));
}

namespace {

template <class Family>
std::unique_ptr<Distribution> Make(std::vector<double> pvals) {
  return std::make_unique<Family>(std::move(pvals));
}

using Maker = std::unique_ptr<Distribution> (*)(std::vector<double>);

// In the order the names are compared.
constexpr std::array<std::pair<std::string_view, Maker>, 8> kFamilies = {{
    {"weibull", Make<Weibull>},
    {"lognormal", Make<LogNormal>},
    {"gamma", Make<Gamma>},
    {"uniform", Make<Uniform>},
    {"chi", Make<Chi>},
    {"exp", Make<Exp>},
    {"sgamma", Make<SGamma>},
    {"normal", Make<Normal>},
}};

// Only ASCII letters fold: every family name is ASCII, and no other character lowers to an
// ASCII letter of one of them.
std::string FoldCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

std::unique_ptr<Distribution> CreateDistribution(std::string_view Name, std::vector<double> pvals) {
  const std::string folded = FoldCase(Name);
  for (const auto& [name, make] : kFamilies) {
    if (folded == name) return make(std::move(pvals));
  }
  return nullptr;
}

}  // namespace morlan
