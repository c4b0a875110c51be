#include "csv/CsvTable.h"

#include <algorithm>
#include <limits>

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
  switch (cell.index()) {
    case 0: seen.Missing = true; break;
    case 1: seen.Whole = true; break;
    case 2: seen.Real = true; break;
    default: seen.Text = true; break;
  }
}

Cell ConvertFileText(std::string_view text, ColumnKind kind) {
  if (text.empty()) return std::monostate{};
  if (kind == ColumnKind::Whole) {
    std::int64_t value = 0;
    if (ParseWhole(text, value) == WholeText::Ok) return value;
  } else if (kind == ColumnKind::Real) {
    if (auto value = ParseReal(text)) return *value;
  }
  return std::string(text);
}

std::vector<CsvRow> RowsOfCells(const std::vector<std::vector<Cell>>& rows) {
  std::vector<CsvRow> result;
  result.reserve(rows.size());
  for (const auto& cells : rows) result.push_back(CsvRow{cells, {}});
  return result;
}

}  // namespace

CsvTable::CsvTable(std::vector<std::string> header, std::vector<CsvRow> rows, std::vector<std::string> dictionary)
    : header_(std::move(header)), rows_(std::move(rows)) {
  SetDictionary(dictionary);
  std::size_t longest = CheckRows();
  if (!rows_.empty() && longest != header_.size()) {
    throw Error("cannot build a table: the header names " + std::to_string(header_.size()) +
                " columns but the longest row holds " + std::to_string(longest) + " cells");
  }
  DecideKinds();
}

CsvTable::CsvTable(std::vector<std::string> header, const std::vector<std::vector<Cell>>& rows)
    : CsvTable(std::move(header), RowsOfCells(rows)) {}

void CsvTable::SetDictionary(const std::vector<std::string>& dictionary) {
  std::size_t bytes = 0;
  for (const auto& text : dictionary) bytes += text.size();
  texts_.reserve(bytes);
  textEnds_.reserve(dictionary.size() + 1);
  for (const auto& text : dictionary) AddText(text);
}

std::uint32_t CsvTable::AddText(std::string_view text) {
  if (textEnds_.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw Error(source_ + ": more than 2^32 distinct texts in one table");
  }
  texts_.insert(texts_.end(), text.begin(), text.end());
  textEnds_.push_back(texts_.size());
  return static_cast<std::uint32_t>(textEnds_.size() - 2);
}

std::string_view CsvTable::DictionaryText(std::uint32_t id) const {
  return {texts_.data() + textEnds_[id], static_cast<std::size_t>(textEnds_[id + 1] - textEnds_[id])};
}

// The longest row's length; Error for a dictionary index beyond the dictionary.
std::size_t CsvTable::CheckRows() const {
  const std::size_t entries = textEnds_.size() - 1;
  std::size_t longest = 0;
  for (const CsvRow& row : rows_) {
    longest = std::max(longest, row.Size());
    for (std::uint32_t id : row.Texts) {
      if (id >= entries) {
        throw Error("cannot build a table: a row refers to dictionary entry " + std::to_string(id) +
                    " of a dictionary of " + std::to_string(entries));
      }
    }
  }
  return longest;
}

// Dictionary texts fill a range of columns in each row, so they are marked as ranges (one
// step up at the range's start, one down past its end) and never visited one by one; padding
// is missing wherever a column lies at or beyond the shortest row's end.
void CsvTable::DecideKinds() {
  const std::size_t width = header_.size();
  std::vector<ColumnCells> seen(width);
  std::vector<std::int64_t> textSteps(width + 1, 0);
  std::size_t shortest = width;
  for (const CsvRow& row : rows_) {
    shortest = std::min(shortest, row.Size());
    for (std::size_t c = 0; c < row.Cells.size(); ++c) NoteCell(row.Cells[c], seen[c]);
    if (!row.Texts.empty()) {
      ++textSteps[row.Cells.size()];
      --textSteps[row.Size()];
    }
  }
  kinds_.resize(width);
  std::int64_t textRows = 0;
  for (std::size_t c = 0; c < width; ++c) {
    textRows += textSteps[c];
    if (textRows > 0) seen[c].Text = true;
    if (c >= shortest) seen[c].Missing = true;
    kinds_[c] = KindOf(seen[c]);
  }
}

void CsvTable::SetIndex(std::string_view column) { index_ = ColumnIndex(column); }

std::size_t CsvTable::Line(std::size_t row) const { return read_ ? lines_.at(row) : 0; }

std::optional<std::size_t> CsvTable::FindColumn(std::string_view name) const {
  auto it = std::find(header_.begin(), header_.end(), name);
  if (it == header_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - header_.begin());
}

std::size_t CsvTable::ColumnIndex(std::string_view name) const {
  if (auto column = FindColumn(name)) return *column;
  throw Error((read_ ? source_ : std::string("the table")) + " has no column \"" + std::string(name) + "\"");
}

ColumnKind CsvTable::Kind(std::size_t column) const { return kinds_.at(column); }

Cell CsvTable::At(std::size_t row, std::size_t column) const {
  const CsvRow& cells = rows_.at(row);
  const ColumnKind kind = kinds_.at(column);
  if (read_) return ConvertFileText(Text(row, column), kind);
  if (column < cells.Cells.size()) {
    const Cell& cell = cells.Cells[column];
    if (kind == ColumnKind::Real && std::holds_alternative<std::int64_t>(cell)) {
      return static_cast<double>(std::get<std::int64_t>(cell));
    }
    return cell;
  }
  if (column < cells.Size()) return std::string(DictionaryText(cells.Texts[column - cells.Cells.size()]));
  return std::monostate{};
}

std::vector<Cell> CsvTable::Column(std::string_view name) const {
  const std::size_t column = ColumnIndex(name);
  std::vector<Cell> cells;
  cells.reserve(rows_.size());
  for (std::size_t row = 0; row < rows_.size(); ++row) cells.push_back(At(row, column));
  return cells;
}

std::string_view CsvTable::Text(std::size_t row, std::size_t column) const {
  const CsvRow& cells = rows_.at(row);
  if (column < cells.Cells.size()) {
    const auto* text = std::get_if<std::string>(&cells.Cells[column]);
    return text ? std::string_view(*text) : std::string_view();
  }
  if (column < cells.Size()) return DictionaryText(cells.Texts[column - cells.Cells.size()]);
  return {};
}

void CsvTable::KeyBy(std::string_view column) {
  const std::size_t keyColumn = ColumnIndex(column);
  auto rowPlace = [&](std::size_t row) {
    return read_ ? Where(source_, lines_[row]) : "table row " + std::to_string(row + 1);
  };
  keys_.clear();
  keys_.reserve(rows_.size());
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    std::string_view key = Text(row, keyColumn);
    if (key.empty()) throw Error(rowPlace(row) + ": no key in column \"" + std::string(column) + "\"");
    auto [it, added] = keys_.emplace(key, row);
    if (!added) {
      throw Error(rowPlace(row) + ": key " + Quoted(key) + " of column \"" + std::string(column) +
                  "\" stands twice (also at " + rowPlace(it->second) + ")");
    }
  }
}

std::optional<std::size_t> CsvTable::FindRow(std::string_view key) const {
  auto it = keys_.find(key);
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

}  // namespace morlan
