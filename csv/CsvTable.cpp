/*
 * Packs rows of typed cells into flat arrays and later reads them back or decides each column's
 * kind. StoreRow is the single way in: it appends to values_ and stored_ in step and records in
 * rows_ where the row starts, and StoredCell reverses that packing. A row that is too wide is
 * refused as it is added, but a header wider than the longest row is noticed only when Kinds runs,
 * since a later row may still fill it.
 */
#include "csv/CsvTable.h"

#include <algorithm>
#include <bit>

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

// Text outweighs everything, and a real outweighs whole numbers. Whole numbers with a gap become
// Real unless wholeWithMissing is set.
ColumnKind KindOf(const ColumnCells& seen, bool wholeWithMissing) {
  // A column with no values at all, as in a table without rows, is Text too.
  if (seen.Text || !(seen.Whole || seen.Real)) return ColumnKind::Text;
  if (seen.Real || (seen.Missing && !wholeWithMissing)) return ColumnKind::Real;
  return ColumnKind::Whole;
}

void NoteCell(CellView cell, ColumnCells& seen) {
  std::visit(Overloaded{[&](std::monostate) { seen.Missing = true; }, [&](std::int64_t) { seen.Whole = true; },
                        [&](double) { seen.Real = true; }, [&](std::string_view) { seen.Text = true; }},
             cell);
}

std::string WidthMessage(std::size_t names, std::size_t cells) {
  return "cannot build a table: the header names " + std::to_string(names) + " columns but the longest row holds " +
         std::to_string(cells) + " cells";
}

}  // namespace

CsvTable::CsvTable(std::vector<std::string> header) : header_(std::move(header)) {}

CsvTable::CsvTable(std::vector<std::string> header, const std::vector<std::vector<Cell>>& rows)
    : CsvTable(std::move(header)) {
  rows_.reserve(rows.size());
  for (const auto& cells : rows) AddRow(cells);
  // Called for its width check alone; the kinds are dropped and worked out again when asked for.
  Kinds();
}

void CsvTable::AddRow(const std::vector<Cell>& cells, const std::vector<TextId>& pooled) {
  // The numbers are checked before StoreRow appends anything, so a refused row leaves the table as
  // it was. Texts must therefore be pooled before the row that names them.
  for (TextId id : pooled) {
    if (id >= pool_.Size()) {
      throw Error("cannot build a table: a row refers to text " + std::to_string(id) + " of a pool of " +
                  std::to_string(pool_.Size()));
    }
  }
  StoreRow(cells, pooled, 0);
}

// Only the count of produced texts is stored, yet it takes up header columns like any other cells.
void CsvTable::AddProducedRow(std::span<const Cell> cells, std::size_t produced) { StoreRow(cells, {}, produced); }

void CsvTable::Reserve(std::size_t rows, std::size_t cells) {
  rows_.reserve(rows);
  values_.reserve(rows * cells);
  stored_.reserve(rows * cells);
}

void CsvTable::StoreRow(std::span<const Cell> cells, std::span<const TextId> pooled, std::size_t produced) {
  const std::size_t size = cells.size() + pooled.size() + produced;
  if (size > header_.size()) throw Error(WidthMessage(header_.size(), size));
  // The offsets are the array sizes before this row's cells go in, so this must come before the
  // pushes below.
  rows_.push_back({values_.size(), pooled_.size(), static_cast<std::uint32_t>(cells.size()),
                   static_cast<std::uint32_t>(pooled.size()), static_cast<std::uint32_t>(produced)});
  for (const Cell& cell : cells) {
    std::visit(Overloaded{[&](std::monostate) {
                            // A missing cell still takes a placeholder value, because one index
                            // must serve both values_ and stored_.
                            values_.push_back(0);
                            stored_.push_back(Stored::Missing);
                          },
                          [&](std::int64_t value) {
                            values_.push_back(std::bit_cast<std::uint64_t>(value));
                            stored_.push_back(Stored::Whole);
                          },
                          [&](double value) {
                            values_.push_back(std::bit_cast<std::uint64_t>(value));
                            stored_.push_back(Stored::Real);
                          },
                          [&](const std::string& text) {
                            // The pool keeps the text and the value slot holds just its number,
                            // which StoredCell narrows back to a TextId.
                            values_.push_back(pool_.Add(text));
                            stored_.push_back(Stored::Text);
                          }},
               cell);
  }
  pooled_.insert(pooled_.end(), pooled.begin(), pooled.end());
}

CellView CsvTable::StoredCell(std::size_t at) const {
  const std::uint64_t value = values_[at];
  switch (stored_[at]) {
    case Stored::Whole: return std::bit_cast<std::int64_t>(value);
    case Stored::Real: return std::bit_cast<double>(value);
    case Stored::Text: return pool_.Text(static_cast<TextId>(value));
    case Stored::Missing: break;
  }
  return std::monostate{};
}

CellView CsvTable::At(std::size_t row, std::size_t column) const {
  const Row& stored = rows_.at(row);
  // Without this check a column past the row's own cells would read into the next row's. A row
  // number out of range throws from at() instead.
  if (column >= stored.Cells) return std::monostate{};
  return StoredCell(stored.FirstCell + column);
}

void CsvTable::SetIndex(std::string_view column) {
  // If the header repeats a name, the first column bearing it becomes the index.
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
  // One entry more than the columns, so that a range reaching the last column has a place for its
  // step down.
  std::vector<std::int64_t> textSteps(width + 1, 0);
  std::size_t shortest = width;
  std::size_t longest = 0;
  for (const Row& row : rows_) {
    shortest = std::min(shortest, row.Size());
    longest = std::max(longest, row.Size());
    for (std::size_t c = 0; c < row.Cells; ++c) NoteCell(StoredCell(row.FirstCell + c), seen[c]);
    if (row.Size() > row.Cells) {
      // A row of 2 cells and 3 texts steps up at column 2 and down at column 5, which makes
      // columns 2 to 4 text.
      ++textSteps[row.Cells];
      --textSteps[row.Size()];
    }
  }
  // StoreRow has already refused longer rows, so a difference here means the longest one is too
  // short.
  if (!rows_.empty() && longest != width) throw Error(WidthMessage(width, longest));
  std::vector<ColumnKind> kinds(width);
  std::int64_t textRows = 0;
  for (std::size_t c = 0; c < width; ++c) {
    // The running sum is the number of rows whose pooled or produced texts cover column c.
    textRows += textSteps[c];
    if (textRows > 0) seen[c].Text = true;
    // With five columns and a shortest row of three, columns 3 and 4 count as having gaps, which
    // can turn a whole-number column Real.
    if (c >= shortest) seen[c].Missing = true;
    kinds[c] = KindOf(seen[c], wholeWithMissing_);
  }
  return kinds;
}

}  // namespace morlan
