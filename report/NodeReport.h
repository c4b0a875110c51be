// The node report: one row per node of the first tree, in preorder, written as
// "<VarRates file>.csv" with "ID" as the index column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clade/CladeKey.h"
#include "csv/CsvTable.h"
#include "logfile/PassLogFile.h"
#include "tree/Tree.h"

namespace morlan {

// How a row gives its clade's taxon names after the fixed columns: one per column (Taxa-1,
// Taxa-2, ..., as many as the root has tips, so the report grows as the square of the tips),
// joined by "|" in one "Taxa" column, or not at all (the clade key and "No Taxa" name the clade).
enum class TaxaLayout : std::uint8_t { Columns, Joined, None };

// The layout --taxa names ("columns", "joined" or "none"), if it names one, and the name of one.
std::optional<TaxaLayout> TaxaLayoutNamed(std::string_view name);
std::string_view TaxaLayoutName(TaxaLayout layout);

// One row per node: its leading cells, then its clade's taxon names as ranks into Names, the
// tree's tip names in code-point order (in the other layouts a last cell or nothing instead).
// A row's clade names are not stored: holding every clade's names at once costs tips x depth
// on a ladder tree. Each node's clade is a run of Tree::Tips(); its names in code-point order are
// the ranks of those tips, sorted whenever they are needed.
struct CladeNames {
  struct TipRun {
    std::uint32_t First = 0;
    std::uint32_t Count = 0;
  };
  // The tip names in code-point order; a name's place there is its rank.
  std::vector<std::string> Names;
  // The rank of each tip of Tree::Tips(), and each node's run of tips, by preorder index.
  std::vector<std::uint32_t> TipRanks;
  std::vector<TipRun> Runs;
  // The ranks of the node's clade names, ascending.
  void SortedRanks(std::size_t node, std::vector<std::uint32_t>& ranks) const;
};

// The node rows: one row per node in preorder, their cells packed in a table whose header is
// already complete; in the columns layout each row's clade names are given only as it is written.
struct NodeRows {
  CsvTable Table;
  CladeNames Clades;
};

// The rows are made on `threads` threads side by side, each row the same whatever their number.
NodeRows CreateData(Trees& trees, const PassLogFile& log, TaxaLayout taxa = TaxaLayout::Columns, unsigned threads = 1);
// The report's table: the rows with their clade names and "ID" as the index column.
CsvTable MakeReportTable(NodeRows rows);

std::vector<std::string> GetHeader();
void SetTaxaHeader(std::vector<std::string>& header, std::size_t rowLength);
// The length every row is completed to: the longest row's, the root's, whose clade holds every
// tip. The table writes the missing trailing cells of shorter rows without storing them.
std::size_t PadData(const Tree& tree, TaxaLayout taxa);

}  // namespace morlan
