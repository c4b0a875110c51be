// The node report: one row per node of the first tree, in preorder, written as
// "<VarRates file>.csv" with "ID" as the index column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clade/CladeKey.h"
#include "csv/CsvTable.h"
#include "logfile/PassLogFile.h"
#include "tree/Tree.h"

namespace morlan {

// One column per taxon name (Taxa-1, Taxa-2, ...) when false; one "Taxa" column of names
// joined by "|" when true.
constexpr bool JOIN_TAXA_NAMES = false;

// One row per node: its leading cells, then its clade's taxon names as ranks into Names, the
// tree's tip names in code-point order (in joined mode the names are a last cell instead).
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

 private:
  mutable std::vector<std::uint8_t> marks_;
};

struct NodeRow {
  std::vector<Cell> Cells;
  // How many clade names follow the cells (none when they are joined into one cell).
  std::size_t NameCount = 0;
  std::size_t Size() const { return Cells.size() + NameCount; }
};

struct NodeRows {
  std::vector<NodeRow> Rows;
  CladeNames Clades;
};

NodeRows CreateData(Trees& trees, const PassLogFile& log, bool joinTaxaNames = JOIN_TAXA_NAMES);
void SaveData(NodeRows rows, const std::string& varRatesFileName, bool joinTaxaNames = JOIN_TAXA_NAMES);
// The report's table: the header with its taxa titles, the rows, "ID" as the index column.
CsvTable MakeReportTable(NodeRows rows, bool joinTaxaNames = JOIN_TAXA_NAMES);

std::vector<std::string> GetHeader();
void SetTaxaHeader(std::vector<std::string>& header, const std::vector<NodeRow>& rows);
// The length every row is completed to: the longest row's. The table writes the missing
// trailing cells of shorter rows without storing them.
std::size_t PadData(const std::vector<NodeRow>& rows);

}  // namespace morlan
