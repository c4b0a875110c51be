#include "csv/CsvTable.h"

#include <algorithm>

#include "text/TextInput.h"

namespace morlan {

namespace {

// What the cells of one column hold, gathered before its kind is decided.
struct ColumnCells {
  bool Whole = false;
  bool Real = false;
  bool Text = false;
  bool Missing = false;
};

ColumnKind KindOf(const ColumnCells& seen) {
  if (seen.Text || !(seen.Whole || seen.Real)) return ColumnKind::Text;
  if (seen.Real || seen.Missing) return ColumnKind::Real;
  return ColumnKind::Whole;
}

void NoteCell(const Cell& cell, ColumnCells& seen) {
  std::visit(Overloaded{[&](std::monostate) { seen.Missing = true; }, [&](std::int64_t) { seen.Whole = true; },
                        [&](double) { seen.Real = true; }, [&](const std::string&) { seen.Text = true; }},
             cell);
}

std::string WidthMessage(std::size_t names, std::size_t cells) {
  return "cannot build a table: the header names " + std::to_string(names) + " columns but the longest row holds " +
         std::to_string(cells) + " cells";
}

}  // namespace

CsvTable::CsvTable(std::vector<std::string> header) : header_(std::move(header)) {}

CsvTable::CsvTable(std::vector<std::string> header, std::vector<std::vector<Cell>> rows) : CsvTable(std::move(header)) {
  rows_.reserve(rows.size());
  for (auto& cells : rows) AddRow(std::move(cells));
  Kinds();
}

void CsvTable::AddRow(std::vector<Cell> cells, std::vector<TextId> pooled) {
  Row row{std::move(cells), std::move(pooled)};
  if (row.Size() > header_.size()) throw Error(WidthMessage(header_.size(), row.Size()));
  for (TextId id : row.Pooled) {
    if (id >= pool_.Size()) {
      throw Error("cannot build a table: a row refers to text " + std::to_string(id) + " of a pool of " +
                  std::to_string(pool_.Size()));
    }
  }
  rows_.push_back(std::move(row));
}

void CsvTable::AddProducedRow(std::vector<Cell> cells, std::size_t produced) {
  Row row{std::move(cells), {}, produced};
  if (row.Size() > header_.size()) throw Error(WidthMessage(header_.size(), row.Size()));
  rows_.push_back(std::move(row));
}

void CsvTable::SetIndex(std::string_view column) {
  auto it = std::find(header_.begin(), header_.end(), column);
  if (it == header_.end()) throw Error("the table has no column \"" + std::string(column) + "\"");
  index_ = static_cast<std::size_t>(it - header_.begin());
}

// Pooled texts fill a range of columns in each row, so they are marked as ranges (one step up
// at the range's start, one down past its end) and never visited one by one; padding is missing
// wherever a column lies at or beyond the shortest row's end.
std::vector<ColumnKind> CsvTable::Kinds() const {
  const std::size_t width = header_.size();
  std::vector<ColumnCells> seen(width);
  std::vector<std::int64_t> textSteps(width + 1, 0);
  std::size_t shortest = width;
  std::size_t longest = 0;
  for (const Row& row : rows_) {
    shortest = std::min(shortest, row.Size());
    longest = std::max(longest, row.Size());
    for (std::size_t c = 0; c < row.Cells.size(); ++c) NoteCell(row.Cells[c], seen[c]);
    if (row.Size() > row.Cells.size()) {
      ++textSteps[row.Cells.size()];
      --textSteps[row.Size()];
    }
  }
  if (!rows_.empty() && longest != width) throw Error(WidthMessage(width, longest));
  std::vector<ColumnKind> kinds(width);
  std::int64_t textRows = 0;
  for (std::size_t c = 0; c < width; ++c) {
    textRows += textSteps[c];
    if (textRows > 0) seen[c].Text = true;
    if (c >= shortest) seen[c].Missing = true;
    kinds[c] = KindOf(seen[c]);
  }
  return kinds;
}

}  // namespace morlan
