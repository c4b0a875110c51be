// The burn-in: the part of a chain dropped before it is taken to have settled. One rule for the
// post-processor (samples of the VarRates file) and MorlanView (rows of a log's likelihood table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morlan {

// A percentage exactly as written in decimal: "18.4" is 184 with one decimal. Trailing zeros of
// the fraction are dropped, so "10.50" and "10.5" are equal.
struct Percentage {
  std::uint64_t Scaled = 0;  // the value times 10^Decimals
  unsigned Decimals = 0;
  bool operator==(const Percentage&) const = default;
};

// Drops those whose iteration is below Iteration, or the first Percent per cent of them.
// Neither set: none.
struct BurnIn {
  std::optional<std::int64_t> Iteration;
  std::optional<Percentage> Percent;
};

// "N" (an iteration) or "P%" (a decimal percentage such as 10 or 18.4, at least 0, below 100,
// with at most kPercentDecimals decimals); Error, with the reason, for anything else.
BurnIn ParseBurnIn(std::string_view text);
inline constexpr unsigned kPercentDecimals = 16;

// How many of `count` samples (or table rows) a burn-in of `percent` per cent drops: P x count /
// 100 rounded down, in whole numbers, so that 18.4% of 375 is 69 (where 18.4 x 375 / 100 in
// doubles is 68.99999999999999).
std::size_t PercentDropped(const Percentage& percent, std::size_t count);

// A percentage as messages write it: "10", "18.4", "0.05".
std::string PercentText(const Percentage& percent);
// The option that gives the burn-in, as messages name it: "--burnin 5000", "--burnin 10%", or
// "no burn-in".
std::string BurnInOption(const BurnIn& burnIn);

}  // namespace morlan
