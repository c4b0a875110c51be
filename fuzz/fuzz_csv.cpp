// The CSV reader on any text, then what the merger does with a table: look up columns, key
// the rows by a column, and read cells as numbers and as file text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "csv/ParsedTable.h"
#include "text/TextInput.h"

namespace {

// Cells of the first columns only, so a wide table does not make one input take seconds.
constexpr std::size_t kColumnsVisited = 16;

void Exercise(morlan::ParsedTable& table) {
  const std::size_t columns = std::min(table.Width(), kColumnsVisited);
  for (std::size_t row = 0; row < table.RowCount(); ++row) {
    table.Line(row);
    for (std::size_t column = 0; column < columns; ++column) {
      table.At(row, column);
      table.Text(row, column);
    }
  }
  if (table.Width() > 0) {
    table.ColumnIndex(table.Title(0));
    table.KeyBy(table.Title(0));
    if (table.RowCount() > 0) table.FindRow(table.Text(0, 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    morlan::ParsedTable table = morlan::ReadCsvTable(morlan::InputText::View(text, "fuzz.csv"));
    Exercise(table);
  } catch (const morlan::Error&) {
  }
  return 0;
}
