// A table read from a file in the project's CSV dialect: the first record names the columns,
// each column's kind is decided from all its fields, and every field keeps the text that stood
// in the file, converted by its column's kind when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/Cell.h"
#include "csv/TextIndex.h"
#include "csv/TextPool.h"
#include "text/TextInput.h"

namespace morlan {

class ParsedTable {
 public:
  // Keys refer into the table's own text, so a table moves but is never copied.
  ParsedTable(ParsedTable&&) = default;
  ParsedTable& operator=(ParsedTable&&) = default;
  ParsedTable(const ParsedTable&) = delete;
  ParsedTable& operator=(const ParsedTable&) = delete;

  const std::vector<std::string>& Header() const { return header_; }
  std::size_t RowCount() const { return fields_->Rows.size(); }
  // The file the table came from, as its name was given.
  const std::string& Source() const { return source_; }
  // The line of the file on which a row starts.
  std::size_t Line(std::size_t row) const { return lines_.at(row); }

  // Position of the first column of this exact name, if any.
  std::optional<std::size_t> FindColumn(std::string_view name) const;
  // Position of a column by exact name; Error naming the column and the file when absent.
  std::size_t ColumnIndex(std::string_view name) const;
  ColumnKind Kind(std::size_t column) const { return kinds_.at(column); }
  // A cell as its column's kind gives it; missing past the row's end.
  Cell At(std::size_t row, std::size_t column) const;
  std::vector<Cell> Column(std::string_view name) const;
  // A cell's text exactly as it stood in the file (empty when missing).
  std::string_view Text(std::size_t row, std::size_t column) const;

  // Keys the table by a column's text; Error naming the file and the key when a key stands
  // twice or a row has none.
  void KeyBy(std::string_view column);
  std::optional<std::size_t> FindRow(std::string_view key) const;

 private:
  friend class CsvReader;
  ParsedTable() = default;

  // Every distinct field text once; a row holds the numbers of its fields up to its last
  // non-empty one (number 0 is the empty text). On the heap, so that the key index's view of it
  // survives a move of the table.
  struct Fields {
    TextPool Texts;
    std::vector<std::vector<std::uint32_t>> Rows;
    std::string_view Text(std::size_t row, std::size_t column) const {
      const auto& fields = Rows[row];
      return column < fields.size() ? Texts.Text(fields[column]) : std::string_view();
    }
  };

  // Gives the key text of a row to the key index.
  struct KeyOfRow {
    const Fields* Table;
    std::size_t Column;
    std::string_view operator()(std::uint32_t row) const { return Table->Text(row, Column); }
  };

  std::vector<std::string> header_;
  std::unique_ptr<Fields> fields_ = std::make_unique<Fields>();
  std::vector<ColumnKind> kinds_;
  std::string source_;
  std::vector<std::size_t> lines_;
  std::optional<TextIndex<KeyOfRow>> keys_;
};

ParsedTable ReadCsvTable(const std::string& fileName);
ParsedTable ReadCsvTable(const InputText& input);

}  // namespace morlan
