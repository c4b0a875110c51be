// The one CSV dialect both programs write: typed cells, one kind per column decided from all its
// cells, shortest round-trip reals, RFC 4180 quoting, a missing value as an empty field, and an
// index column written first. Tables read from files are csv/ParsedTable.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/Cell.h"
#include "csv/TextPool.h"
#include "text/RealText.h"

namespace morlan {

// A table built for writing. Texts that many rows share (the node report's taxon names) can be
// stored once in the table's pool, and rows refer to them by number: four bytes a name instead
// of a string each. Cells past a row's end are missing and never stored.
class CsvTable {
 public:
  using TextId = std::uint32_t;

  explicit CsvTable(std::vector<std::string> header);
  // A table of whole rows; Error unless the longest row holds exactly as many cells as the header
  // names. With no rows the header alone is the table.
  CsvTable(std::vector<std::string> header, std::vector<std::vector<Cell>> rows);

  // Stores a text once; rows refer to it by the number given back.
  TextId PoolText(std::string_view text) { return pool_.Add(text); }
  // Appends a row: its cells, then texts of the pool. Error when it holds more cells than the
  // header names or refers to a text the pool lacks.
  void AddRow(std::vector<Cell> cells, std::vector<TextId> pooled = {});

  // Gives a row's trailing pooled texts while the row is written, so that a table whose rows
  // share long runs of texts (the clade names of a ladder tree) never holds them all at once.
  using TextProducer = std::function<void(std::size_t row, std::vector<TextId>& texts)>;
  // Appends a row of cells followed by `produced` pooled texts that the producer gives (numbers
  // PoolText gave back).
  void AddProducedRow(std::vector<Cell> cells, std::size_t produced);
  void ProduceTexts(TextProducer producer) { producer_ = std::move(producer); }

  // The index column leaves its place and is written first; Header() keeps the stored order.
  void SetIndex(std::string_view column);

  const std::vector<std::string>& Header() const { return header_; }
  std::size_t RowCount() const { return rows_.size(); }
  // The kind of every column, decided from all its cells; Error when rows exist and the longest
  // is shorter than the header.
  std::vector<ColumnKind> Kinds() const;
  ColumnKind Kind(std::size_t column) const { return Kinds().at(column); }

 private:
  friend class CsvWriter;

  struct Row {
    std::vector<Cell> Cells;
    std::vector<TextId> Pooled;
    // How many pooled texts the producer gives for the row (none stored in Pooled then).
    std::size_t Produced = 0;
    std::size_t Size() const { return Cells.size() + Pooled.size() + Produced; }
  };

  std::vector<std::string> header_;
  std::vector<Row> rows_;
  TextPool pool_;
  TextProducer producer_;
  std::optional<std::size_t> index_;
};

class ReplacingFile;

// Writes through a temporary file in the same folder, renamed over fileName when complete;
// lines end in "\n".
void WriteCsvTable(const CsvTable& table, const std::string& fileName);
// The same into a replacing file made earlier (so an unwritable folder fails before the work),
// committed when complete.
void WriteCsvTable(const CsvTable& table, ReplacingFile& file);
// Writes to an open stream, each line ended by `terminator`; a failed write names `target`.
void WriteCsvTable(const CsvTable& table, std::ostream& out, std::string_view terminator,
                   std::string_view target = "the output stream");

}  // namespace morlan
