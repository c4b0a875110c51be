// The node report: one row per node of the first tree, in preorder, written as
// "<VarRates file>.csv" with "ID" as the index column.
#pragma once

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
struct NodeRow {
  std::vector<Cell> Cells;
  std::vector<std::uint32_t> NameRanks;
  std::size_t Size() const { return Cells.size() + NameRanks.size(); }
};

struct NodeRows {
  std::vector<NodeRow> Rows;
  std::vector<std::string> Names;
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
