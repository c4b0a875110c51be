// The CSV reader on any text, then what the merger does with a table: look up columns, key
// the rows by a column, and read cells as numbers and as file text.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "csv/CsvTable.h"
#include "fuzz/FuzzFile.h"
#include "text/TextInput.h"

namespace {

// Cells of the first columns only, so a wide table does not make one input take seconds.
constexpr std::size_t kColumnsVisited = 16;

void Exercise(morlan::CsvTable& table) {
  const std::size_t columns = std::min(table.Header().size(), kColumnsVisited);
  for (std::size_t row = 0; row < table.RowCount(); ++row) {
    table.Line(row);
    for (std::size_t column = 0; column < columns; ++column) {
      table.At(row, column);
      table.Text(row, column);
    }
  }
  if (!table.Header().empty()) {
    table.ColumnIndex(table.Header().front());
    table.KeyBy(table.Header().front());
    if (table.RowCount() > 0) table.FindRow(table.Text(0, 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const morlan::fuzz::FuzzFile input(".csv");
  try {
    morlan::CsvTable table = morlan::ReadCsvTable(input.Hold(data, size));
    Exercise(table);
  } catch (const morlan::Error&) {
  }
  return 0;
}
