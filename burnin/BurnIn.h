// The burn-in: the part of a chain dropped before it is taken to have settled. One rule for the
// post-processor (samples of the VarRates file) and MorlanView (rows of a log's likelihood table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morlan {

// Drops those whose iteration is below Iteration, or the first Percent per cent of them.
// Neither set: none.
struct BurnIn {
  std::optional<std::int64_t> Iteration;
  std::optional<double> Percent;
};

// "N" (an iteration) or "P%" (a percentage, at least 0 and below 100); Error, with the reason,
// for anything else.
BurnIn ParseBurnIn(std::string_view text);

// How many of `count` samples (or table rows) a burn-in of `percent` per cent drops: rounded
// down, from percent x count / 100, a product that is exact for a whole percentage (29% of 100
// is 29, where 0.29 x 100 is 28.999999999999996).
std::size_t PercentDropped(double percent, std::size_t count);

// A percentage as messages write it: "10", "2.5".
std::string PercentText(double percent);
// The option that gives the burn-in, as messages name it: "--burnin 5000", "--burnin 10%", or
// "no burn-in".
std::string BurnInOption(const BurnIn& burnIn);

}  // namespace morlan
