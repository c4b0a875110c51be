// The one CSV dialect both programs write and the merger reads: typed cells, one kind per
// column, shortest round-trip reals, RFC 4180 quoting, a missing value as an empty field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace morlan {

// missing, whole number, real, text
using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;

enum class ColumnKind { Whole, Real, Text };

// One row: its leading cells, then further text cells given as indices into the table's
// dictionary (the node report's taxon names: four bytes a name instead of a string each).
// Cells past the row's end are missing and never stored.
struct CsvRow {
  std::vector<Cell> Cells;
  std::vector<std::uint32_t> Texts;
  std::size_t Size() const { return Cells.size() + Texts.size(); }
};

class CsvTable {
 public:
  // A table to be written. The longest row must hold exactly as many cells as the header has
  // names, and every dictionary index must name an entry (Error otherwise); with no rows the
  // header alone is the table. Column kinds are decided here, from all cells.
  CsvTable(std::vector<std::string> header, std::vector<CsvRow> rows, std::vector<std::string> dictionary = {});
  CsvTable(std::vector<std::string> header, const std::vector<std::vector<Cell>>& rows);

  // Keys refer into the table's own text, so a table moves but is never copied.
  CsvTable(CsvTable&&) = default;
  CsvTable& operator=(CsvTable&&) = default;
  CsvTable(const CsvTable&) = delete;
  CsvTable& operator=(const CsvTable&) = delete;

  // The index column leaves its place and is written first; Header() keeps the stored order.
  void SetIndex(std::string_view column);

  const std::vector<std::string>& Header() const { return header_; }
  std::size_t RowCount() const { return rows_.size(); }
  // The file a read table came from (empty for a built table).
  const std::string& Source() const { return source_; }
  // The line of the file on which a read row starts (0 for a built table).
  std::size_t Line(std::size_t row) const;

  // Position of the first column of this exact name, if any.
  std::optional<std::size_t> FindColumn(std::string_view name) const;
  // Position of a column by exact name; Error naming the column (and the file) when absent.
  std::size_t ColumnIndex(std::string_view name) const;
  ColumnKind Kind(std::size_t column) const;
  // A cell as its column's kind gives it; missing past the row's end.
  Cell At(std::size_t row, std::size_t column) const;
  std::vector<Cell> Column(std::string_view name) const;
  // A read cell's text exactly as it stood in the file (empty when missing). For a built
  // table, the text of a text cell and empty for any other.
  std::string_view Text(std::size_t row, std::size_t column) const;

  // Keys a table by a column's text; Error naming the file and the key when a key stands
  // twice or a row has none.
  void KeyBy(std::string_view column);
  std::optional<std::size_t> FindRow(std::string_view key) const;

 private:
  friend class CsvReader;
  friend class CsvWriter;
  friend class TextIndex;
  CsvTable() = default;

  void SetDictionary(const std::vector<std::string>& dictionary);
  std::uint32_t AddText(std::string_view text);
  std::string_view DictionaryText(std::uint32_t id) const;
  std::size_t CheckRows() const;
  void DecideKinds();

  std::vector<std::string> header_;
  std::vector<CsvRow> rows_;
  // The dictionary end to end, entry i from textEnds_[i] to textEnds_[i + 1]. A read table
  // keeps every distinct field text here once and its rows hold only indices.
  std::vector<char> texts_;
  std::vector<std::uint64_t> textEnds_{0};
  std::vector<ColumnKind> kinds_;
  std::optional<std::size_t> index_;
  std::string source_;
  std::vector<std::size_t> lines_;
  bool read_ = false;  // cells of a read table hold their file text, converted on access
  std::unordered_map<std::string_view, std::size_t> keys_;
};

// Writes through a temporary file in the same folder, renamed over fileName when complete;
// lines end in "\n".
void WriteCsvTable(const CsvTable& table, const std::string& fileName);
// Writes to an open stream, each line ended by `terminator`.
void WriteCsvTable(const CsvTable& table, std::ostream& out, std::string_view terminator);

CsvTable ReadCsvTable(const std::string& fileName);

// The real form of every table: inf, -inf, shortest round-trip digits, positional for decimal
// exponents -4..15 with at least one digit after the point, else d.ddde+XX. NaN gives "".
void AppendReal(std::string& out, double value);
std::string FormatReal(double value);

}  // namespace morlan
