// The one CSV dialect the three programs write: typed cells, one kind per column decided from all its
// cells, shortest round-trip reals, RFC 4180 quoting, a missing value as an empty field, and an
// index column written first. Tables read from files are csv/ParsedTable.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/LargeBlocks.h"
#include "csv/Cell.h"
#include "csv/TextPool.h"
#include "text/RealText.h"

namespace morlan {

// A table built for writing. Cells are stored packed, nine bytes each (a value and its kind),
// and texts end to end in the table's pool, so a table of many short rows costs little more than
// its numbers. Texts that many rows share (the node report's taxon names) can be stored once in
// the pool, and rows refer to them by number. Cells past a row's end are missing and never stored.
class CsvTable {
 public:
  using TextId = std::uint32_t;

  explicit CsvTable(std::vector<std::string> header);
  // A table of whole rows; Error unless the longest row holds exactly as many cells as the header
  // names. With no rows the header alone is the table.
  CsvTable(std::vector<std::string> header, const std::vector<std::vector<Cell>>& rows);

  // Stores a text once; rows refer to it by the number given back.
  TextId PoolText(std::string_view text) { return pool_.Add(text); }
  // Appends a row: its cells, then texts of the pool. Error when it holds more cells than the
  // header names or refers to a text the pool lacks.
  void AddRow(const std::vector<Cell>& cells, const std::vector<TextId>& pooled = {});

  // Room for `rows` rows of `cells` stored cells each, so a large table is not copied as it grows.
  void Reserve(std::size_t rows, std::size_t cells);

  // Gives a row's trailing pooled texts while the row is written, so that a table whose rows
  // share long runs of texts (the clade names of a ladder tree) never holds them all at once.
  // A table written on several threads calls it from each of them at once.
  using TextProducer = std::function<void(std::size_t row, std::vector<TextId>& texts)>;
  // Appends a row of cells followed by `produced` pooled texts that the producer gives (numbers
  // PoolText gave back).
  void AddProducedRow(std::span<const Cell> cells, std::size_t produced);
  void ProduceTexts(TextProducer producer) { producer_ = std::move(producer); }

  // A column of whole numbers and missing cells stays a whole-number column (digits and empty
  // fields), for tables whose readers take such a column as whole numbers with some missing; by
  // default it is a real column, as the node report's readers expect.
  void KeepWholeNumbersWhole() { wholeWithMissing_ = true; }

  // The index column leaves its place and is written first; Header() keeps the stored order.
  void SetIndex(std::string_view column);

  const std::vector<std::string>& Header() const { return header_; }
  std::size_t RowCount() const { return rows_.size(); }
  // A row's cell as stored (a pooled or produced text reads as missing).
  CellView At(std::size_t row, std::size_t column) const;
  // The kind of every column, decided from all its cells; Error when rows exist and the longest
  // is shorter than the header.
  std::vector<ColumnKind> Kinds() const;

 private:
  friend class CsvWriter;
  friend class RowFormatter;

  enum class Stored : std::uint8_t { Missing, Whole, Real, Text };

  struct Row {
    std::size_t FirstCell = 0;
    std::size_t FirstPooled = 0;
    std::uint32_t Cells = 0;
    std::uint32_t Pooled = 0;
    // How many pooled texts the producer gives for the row (none stored then).
    std::uint32_t Produced = 0;
    std::size_t Size() const { return std::size_t{Cells} + Pooled + Produced; }
  };

  void StoreRow(std::span<const Cell> cells, std::span<const TextId> pooled, std::size_t produced);
  CellView StoredCell(std::size_t at) const;

  std::vector<std::string> header_;
  std::vector<Row> rows_;
  // Every row's cells end to end: the value's bits (a text's pool number) and what it is.
  std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>> values_;
  std::vector<Stored> stored_;
  std::vector<TextId> pooled_;
  // Commas between the texts, so that the writer copies a run of texts pooled one after another
  // (a clade's names, adjacent in name order) in one piece.
  TextPool pool_{','};
  TextProducer producer_;
  std::optional<std::size_t> index_;
  bool wholeWithMissing_ = false;
};

class ReplacingFile;

// Writes through a temporary file in the same folder, renamed over fileName when complete;
// lines end in "\n".
void WriteCsvTable(const CsvTable& table, const std::string& fileName);
// The same into a replacing file made earlier (so an unwritable folder fails before the work),
// committed when complete. Rows are formatted on `threads` threads; the file is the same.
void WriteCsvTable(const CsvTable& table, ReplacingFile& file, unsigned threads = 1);
// Writes to an open stream, each line ended by `terminator`; a failed write names `target`.
void WriteCsvTable(const CsvTable& table, std::ostream& out, std::string_view terminator,
                   std::string_view target = "the output stream", unsigned threads = 1);

}  // namespace morlan
