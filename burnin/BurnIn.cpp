#include "burnin/BurnIn.h"

#include <cstdio>
#include <string>

#include "text/TextInput.h"

namespace morlan {

BurnIn ParseBurnIn(std::string_view text) {
  BurnIn burnIn;
  if (text.ends_with('%')) {
    const auto percent = ParseReal(text.substr(0, text.size() - 1));
    if (!percent || !(*percent >= 0.0 && *percent < 100.0)) {
      throw Error("a percentage must be at least 0 and below 100, found " + std::string(text));
    }
    burnIn.Percent = *percent;
    return burnIn;
  }
  std::int64_t iteration = 0;
  if (ParseWhole(text, iteration) != WholeText::Ok) {
    throw Error("expected an iteration (a whole number) or a percentage such as 10%, found " + std::string(text));
  }
  burnIn.Iteration = iteration;
  return burnIn;
}

std::string PercentText(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", percent);
  return text;
}

std::string BurnInOption(const BurnIn& burnIn) {
  if (burnIn.Iteration) return "--burnin " + std::to_string(*burnIn.Iteration);
  if (burnIn.Percent) return "--burnin " + PercentText(*burnIn.Percent) + "%";
  return "no burn-in";
}

std::size_t PercentDropped(double percent, std::size_t count) {
  return static_cast<std::size_t>(percent * static_cast<double>(count) / 100.0);
}

}  // namespace morlan
