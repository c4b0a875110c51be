// One cell of a table: missing, a whole number, a real or a text; and the kind of a column.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace morlan {

using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;

enum class ColumnKind { Whole, Real, Text };

// Calls the overload for the alternative a cell holds: std::visit(Overloaded{...}, cell).
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace morlan
