// How the merger and the viewer read a node report's cells: one rule for a missing column and
// one judgement of a significance cell, so that the two programs never read a report two ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "csv/ParsedTable.h"

namespace morlan {

// A column the reader needs; Error naming the file when the report lacks it.
inline std::size_t RequireColumn(const ParsedTable& table, std::string_view name) {
  if (auto column = table.FindColumn(name)) return *column;
  throw Error(table.Source() + " is not a node report: it has no column \"" + std::string(name) + "\"");
}

// A "Sig" cell counts when it holds a whole 1 or a real 1.0; a 0, an empty cell, a text or any
// other number does not.
inline bool Significant(const Cell& cell) {
  if (const auto* whole = std::get_if<std::int64_t>(&cell)) return *whole == 1;
  if (const auto* real = std::get_if<double>(&cell)) return *real == 1.0;
  return false;
}

}  // namespace morlan
