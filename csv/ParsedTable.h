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
#include "text/TextPieces.h"

namespace morlan {

class ParsedTable {
 public:
  // Keys refer into the table's own text, so a table moves but is never copied.
  ParsedTable(ParsedTable&&) = default;
  ParsedTable& operator=(ParsedTable&&) = default;
  ParsedTable(const ParsedTable&) = delete;
  ParsedTable& operator=(const ParsedTable&) = delete;

  // How many columns the header names, and one column's title.
  std::size_t Width() const { return width_; }
  std::string_view Title(std::size_t column) const;
  std::size_t RowCount() const { return lines_.size(); }
  // The file the table came from, as its name was given.
  const std::string& Source() const { return source_; }
  // The line of the file on which a row starts.
  std::size_t Line(std::size_t row) const { return lines_.at(row); }

  // Position of the first column of this exact name, if any.
  std::optional<std::size_t> FindColumn(std::string_view name) const;
  // Position of a column by exact name; Error naming the column and the file when absent.
  std::size_t ColumnIndex(std::string_view name) const;
  ColumnKind Kind(std::size_t column) const;
  // A cell as its column's kind gives it; missing past the row's end.
  Cell At(std::size_t row, std::size_t column) const;
  std::vector<Cell> Column(std::string_view name) const;
  // A number cell as a double, an empty one as NaN; Error naming the file, the line and the
  // column for a text.
  double Number(std::size_t row, std::size_t column) const;
  // A cell's text exactly as it stood in the file (empty when missing).
  std::string_view Text(std::size_t row, std::size_t column) const;

  // Keys the table by a column's text; Error naming the file and the key when a key stands
  // twice or a row has none.
  void KeyBy(std::string_view column);
  std::optional<std::size_t> FindRow(std::string_view key) const;

 private:
  friend class CsvReader;
  ParsedTable() = default;

  // Where a column's fields are stored in each row: the column itself, or its place among the
  // kept columns of a table read with only some of them. Error for a column not kept.
  std::size_t Slot(std::size_t column) const;

  // Every distinct field text once; each row holds the numbers of its stored fields, all rows
  // end to end (number 0 is the empty text). On the heap, so that the key index's view of it
  // survives a move of the table.
  struct Fields {
    TextPool Texts;
    std::vector<std::uint32_t> Ids;
    // Where each row's numbers begin in Ids; one more entry at the end.
    std::vector<std::size_t> Starts{0};
    std::string_view Text(std::size_t row, std::size_t slot) const {
      const std::size_t at = Starts[row] + slot;
      return at < Starts[row + 1] ? Texts.Text(Ids[at]) : std::string_view();
    }
  };

  // Gives the key text of a row to the key index.
  struct KeyOfRow {
    const Fields* Table;
    std::size_t Slot;
    std::string_view operator()(std::uint32_t row) const { return Table->Text(row, Slot); }
  };

  // The header's titles up to its last non-empty one, as numbers of texts; width_ counts all.
  std::vector<std::uint32_t> titles_;
  std::size_t width_ = 0;
  // The kept columns, ascending, when only some were kept.
  std::optional<std::vector<std::size_t>> kept_;
  std::unique_ptr<Fields> fields_ = std::make_unique<Fields>();
  // The kind of each stored column (by slot); a column no row reaches is text.
  std::vector<ColumnKind> kinds_;
  std::string source_;
  std::vector<std::size_t> lines_;
  std::optional<TextIndex<KeyOfRow>> keys_;
};

// A digest of a table's leading columns, those before the first column titled one of Stop (all
// columns where none is): their titles and every row's fields as read (unquoted), so that two
// files that differ only past them, or in quoting and line ends, digest alike. Stop refers to
// texts the caller keeps; Value is set once the table is read, under the process's key.
struct LeadingColumnsDigest {
  std::vector<std::string_view> Stop;
  std::uint64_t Value = 0;
};

// A file is read once from start to end in pieces, only a few hundred kilobytes of it resident at a
// time (Pages::Window); an InputText is read in the pieces TextPieces gives of it.
ParsedTable ReadCsvTable(const std::string& fileName);
ParsedTable ReadCsvTable(const InputText& input);
// Reads every field and checks the whole file, but keeps only the fields of the columns with
// these titles (the first column of each title), so a reader that needs a few columns of a large
// table holds only those.
ParsedTable ReadCsvTable(const InputText& input, const std::vector<std::string_view>& keep);
ParsedTable ReadCsvTable(const std::string& fileName, const std::vector<std::string_view>& keep);
// The same, digesting the leading columns on the way.
ParsedTable ReadCsvTable(const InputText& input, const std::vector<std::string_view>& keep,
                         LeadingColumnsDigest& digest);

}  // namespace morlan
