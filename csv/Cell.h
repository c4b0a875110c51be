// One cell of a table: missing, a whole number, a real or a text; and the kind of a column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace morlan {

using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;
// A cell read back from a table built for writing: a text is a view into the table.
using CellView = std::variant<std::monostate, std::int64_t, double, std::string_view>;

enum class ColumnKind { Whole, Real, Text };

// Calls the overload for the alternative a cell holds: std::visit(Overloaded{...}, cell).
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace morlan
