// The one written form of a real, in tables and in messages: inf, -inf, the shortest digits that
// read back as the same double, positional for decimal exponents -4..15 with at least one digit
// after the point (2.0, 0.1, 12.5), else d.ddde+XX (1e-05, 2.5e+100). NaN gives "".
#pragma once

#include <string>

namespace morlan {

void AppendReal(std::string& out, double value);
std::string FormatReal(double value);
// A real in a message: the same form, with "nan" where a table leaves the cell empty.
std::string RealInMessage(double value);

}  // namespace morlan
