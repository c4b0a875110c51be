#include "burnin/BurnIn.h"

#include <algorithm>
#include <string>

#include "text/TextInput.h"

namespace morlan {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::uint64_t PowerOfTen(unsigned exponent) {
  std::uint64_t power = 1;
  for (unsigned i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// Digits with an optional point and more digits ("18.4", "10", "0.5", ".5", "5."); none for
// anything else (a sign, an exponent, hexadecimal, inf). Below 100 with at most kPercentDecimals
// decimals, the value times 10^decimals fits 64 bits.
std::optional<Percentage> ParseDecimal(std::string_view text) {
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto allDigits = [](std::string_view digits) { return std::all_of(digits.begin(), digits.end(), IsDigit); };
  // A lone point or empty text fails here; the digit test passes an empty side, which lets "5."
  // and ".5" through.
  if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) return std::nullopt;
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  // Leading zeros are gone by now, so three digits mean at least 100. Returning early also keeps
  // long input from overflowing Scaled.
  if (whole.size() > 2) return Percentage{100, 0};  // 100 or more: out of range either way
  // One decimal too many is the signal for the caller's decimals error; the digits themselves are
  // not kept.
  if (fraction.size() > kPercentDecimals) return Percentage{0, kPercentDecimals + 1};
  Percentage percent{0, static_cast<unsigned>(fraction.size())};
  for (const char c : whole) percent.Scaled = percent.Scaled * 10 + static_cast<std::uint64_t>(c - '0');
  for (const char c : fraction) percent.Scaled = percent.Scaled * 10 + static_cast<std::uint64_t>(c - '0');
  return percent;
}

}  // namespace

BurnIn ParseBurnIn(std::string_view text) {
  BurnIn burnIn;
  if (text.ends_with('%')) {
    const auto percent = ParseDecimal(text.substr(0, text.size() - 1));
    if (!percent) {
      throw Error("a percentage must be a decimal number such as 10% or 12.5%, found " + Quoted(text));
    }
    // Tested before the range, which the zero Scaled of that signal would pass.
    if (percent->Decimals > kPercentDecimals) {
      throw Error("a percentage may have at most " + std::to_string(kPercentDecimals) + " decimals, found " +
                  Quoted(text));
    }
    if (percent->Scaled >= 100 * PowerOfTen(percent->Decimals)) {
      throw Error("a percentage must be at least 0 and below 100, found " + Quoted(text));
    }
    burnIn.Percent = *percent;
    return burnIn;
  }
  std::int64_t iteration = 0;
  if (ParseWhole(text, iteration) != WholeText::Ok) {
    throw Error("expected an iteration (a whole number) or a percentage such as 10%, found " + Quoted(text));
  }
  burnIn.Iteration = iteration;
  return burnIn;
}

std::string PercentText(const Percentage& percent) {
  std::string digits = std::to_string(percent.Scaled);
  if (percent.Decimals == 0) return digits;
  // Pads so that a digit stands before the point: 5 with two decimals becomes "005", then "0.05".
  if (digits.size() <= percent.Decimals) digits.insert(0, percent.Decimals + 1 - digits.size(), '0');
  digits.insert(digits.size() - percent.Decimals, ".");
  return digits;
}

std::string BurnInOption(const BurnIn& burnIn) {
  if (burnIn.Iteration) return "--burnin " + std::to_string(*burnIn.Iteration);
  if (burnIn.Percent) return "--burnin " + PercentText(*burnIn.Percent) + "%";
  return "no burn-in";
}

std::size_t PercentDropped(const Percentage& percent, std::size_t count) {
  // Scaled is below 100 x 10^16 and count below 2^64, so the product fits 128 bits.
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(percent.Scaled) * count;
  // Integer division rounds down: 12.5% of 50 is 125 x 50 / 1000, giving 6.
  return static_cast<std::size_t>(product / (Wide{100} * PowerOfTen(percent.Decimals)));
}

}  // namespace morlan
