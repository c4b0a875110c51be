#include "report/NodeReport.h"

#include <algorithm>

#include "clade/CladeKey.h"
#include "report/NodeStatistics.h"
#include "report/ReportColumns.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// For every node, the ranks of its clade's tip names in code-point (UTF-8 byte) order,
// ascending. Tips are taken in rank order and each is added to all its ancestors, so the lists
// come out sorted at the cost of the clade sizes alone.
struct CladeNames {
  std::vector<std::string> Names;
  std::vector<std::vector<std::uint32_t>> Ranks;
};

CladeNames SortCladeNames(const Tree& tree) {
  const auto& tips = tree.Tips();
  const std::vector<std::uint32_t> order = SortTipsByName(tree);
  CladeNames clades;
  clades.Ranks.resize(tree.Size());
  for (const Node& node : tree) clades.Ranks[node.Index].reserve(node.TipCount);
  for (std::uint32_t rank = 0; rank < order.size(); ++rank) {
    const Node* tip = tips[order[rank]];
    clades.Names.push_back(tip->Name);
    for (const Node* n = tip; n; n = n->Parent) clades.Ranks[n->Index].push_back(rank);
  }
  return clades;
}

std::vector<std::string_view> NamesOf(const std::vector<std::uint32_t>& ranks, const std::vector<std::string>& names) {
  std::vector<std::string_view> views;
  views.reserve(ranks.size());
  for (std::uint32_t rank : ranks) views.push_back(names[rank]);
  return views;
}

std::string JoinNames(const std::vector<std::string_view>& names) {
  std::string joined;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) joined += '|';
    joined += names[k];
  }
  return joined;
}

void AppendPlace(const Tree& tree, const Node& node, const std::vector<double>& subtreeLengths,
                 std::vector<Cell>& row) {
  const double mid = node.Height + node.BranchLength * 0.5;
  row.emplace_back(static_cast<std::int64_t>(node.Index));
  row.emplace_back(node.BranchLength);
  row.emplace_back(node.Height);
  row.emplace_back(mid);
  row.push_back(GetNodeSumBL(node, subtreeLengths));
  row.emplace_back(static_cast<std::int64_t>(node.NodeList.size()));
  row.emplace_back(tree.LinagesAtHeight(node.Height));
  row.emplace_back(tree.LinagesAtHeight(mid));
  row.emplace_back(tree.LinagesAtHeight(node.Height + node.BranchLength));
}

}  // namespace

NodeRows CreateData(Trees& trees, const PassLogFile& log, bool joinTaxaNames) {
  const Tree& tree = trees.TreeList.at(0);
  const std::vector<double> subtreeLengths = RecGetNodeSumBL(tree);
  CladeNames clades = SortCladeNames(tree);
  NodeRows result;
  result.Rows.reserve(tree.Size());
  for (const Node& node : tree) {
    NodeRow row;
    row.Cells.reserve(columns::FIXED_COUNT + 1);
    AppendPlace(tree, node, subtreeLengths, row.Cells);
    OutputBeta(node, log, row.Cells);
    OutputSclars(node, log, row.Cells);
    OutputCoOccurrence(node, row.Cells);
    row.Cells.emplace_back(PropNodeThenBeta(node));
    row.Cells.emplace_back(GetPropDecBeta(node));
    std::vector<std::uint32_t>& ranks = clades.Ranks[node.Index];
    const std::vector<std::string_view> names = NamesOf(ranks, clades.Names);
    row.Cells.emplace_back(GetMD5Sum(names));
    row.Cells.emplace_back(static_cast<std::int64_t>(ranks.size()));
    if (joinTaxaNames) {
      row.Cells.emplace_back(JoinNames(names));
    } else {
      row.NameRanks = std::move(ranks);
    }
    result.Rows.push_back(std::move(row));
  }
  result.Names = std::move(clades.Names);
  return result;
}

std::vector<std::string> GetHeader() { return {columns::FIXED.begin(), columns::FIXED.end()}; }

std::size_t PadData(const std::vector<NodeRow>& rows) {
  std::size_t longest = 0;
  for (const NodeRow& row : rows) longest = std::max(longest, row.Size());
  return longest;
}

void SetTaxaHeader(std::vector<std::string>& header, const std::vector<NodeRow>& rows) {
  const std::size_t width = PadData(rows);
  const std::size_t taxa = width > columns::FIXED_COUNT ? width - columns::FIXED_COUNT : 0;
  for (std::size_t i = 1; i <= taxa; ++i) header.push_back("Taxa-" + std::to_string(i));
}

CsvTable MakeReportTable(NodeRows rows, bool joinTaxaNames) {
  std::vector<std::string> header = GetHeader();
  if (joinTaxaNames) {
    header.emplace_back(columns::JOINED_TAXA);
  } else {
    SetTaxaHeader(header, rows.Rows);
  }
  CsvTable table(std::move(header));
  std::vector<CsvTable::TextId> nameIds;
  nameIds.reserve(rows.Names.size());
  for (const std::string& name : rows.Names) nameIds.push_back(table.PoolText(name));
  for (NodeRow& row : rows.Rows) {
    for (std::uint32_t& rank : row.NameRanks) rank = nameIds[rank];
    table.AddRow(std::move(row.Cells), std::move(row.NameRanks));
  }
  table.SetIndex(columns::ID);
  return table;
}

void SaveData(NodeRows rows, const std::string& varRatesFileName, bool joinTaxaNames) {
  WriteCsvTable(MakeReportTable(std::move(rows), joinTaxaNames), varRatesFileName + ".csv");
}

}  // namespace morlan
