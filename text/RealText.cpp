#include "text/RealText.h"

#include <charconv>
#include <cmath>

namespace morlan {

namespace {

// Magnitudes written positionally, those of decimal exponents -4 to 15; outside them a real is
// written d.ddde+XX. A double's shortest digits round-trip to it, so they never carry it past
// either bound.
constexpr double POSITIONAL_LOW = 1e-4;
constexpr double POSITIONAL_HIGH = 1e16;

}  // namespace

// The shortest round-trip digits, placed by the fixed form where the magnitude is positional
// (which leaves out the point of a whole number) and in scientific form elsewhere.
void AppendReal(std::string& out, double value) {
  if (std::isnan(value)) return;
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  const double magnitude = std::fabs(value);
  const bool positional = magnitude == 0.0 || (magnitude >= POSITIONAL_LOW && magnitude < POSITIONAL_HIGH);
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    positional ? std::chars_format::fixed : std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += text;
  if (positional && text.find('.') == std::string_view::npos) out += ".0";
}

std::string FormatReal(double value) {
  std::string text;
  AppendReal(text, value);
  return text;
}

std::string RealInMessage(double value) { return std::isnan(value) ? "nan" : FormatReal(value); }

}  // namespace morlan
