#include "text/RealText.h"

#include <charconv>
#include <cmath>

namespace morlan {

namespace {

// Decimal exponents written positionally; outside them a real is written d.ddde+XX.
constexpr int POSITIONAL_LOW = -4;
constexpr int POSITIONAL_HIGH = 16;

// Positional text of the significant digits `digits` (no point) whose first digit stands for
// ten to the power `exponent`.
void AppendPositional(std::string& out, std::string_view digits, int exponent) {
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= wholeDigits) {
    out += digits;
    out.append(wholeDigits - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, wholeDigits);
    out += '.';
    out += digits.substr(wholeDigits);
  }
}

}  // namespace

void AppendReal(std::string& out, double value) {
  if (std::isnan(value)) return;
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)XX.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);
  if (text[e + 1] == '-') exponent = -exponent;
  if (exponent < POSITIONAL_LOW || exponent >= POSITIONAL_HIGH) {
    out += text;
    return;
  }
  char digits[20];
  std::size_t count = 0;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits[count++] = c;
  }
  AppendPositional(out, std::string_view(digits, count), exponent);
}

std::string FormatReal(double value) {
  std::string text;
  AppendReal(text, value);
  return text;
}

std::string RealInMessage(double value) { return std::isnan(value) ? "nan" : FormatReal(value); }

}  // namespace morlan
