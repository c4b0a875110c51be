#include "report/NodeReport.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/Parallel.h"
#include "clade/CladeKey.h"
#include "columns/ReportColumns.h"
#include "report/NodeStatistics.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// The tips' names in code-point (UTF-8 byte) order, and each tip's rank in that order.
CladeNames RankTipNames(const Tree& tree) {
  const auto& tips = tree.Tips();
  const std::vector<std::uint32_t> order = SortTipsByName(tree);
  CladeNames clades;
  clades.Names.reserve(order.size());
  clades.TipRanks.resize(order.size());
  for (std::uint32_t rank = 0; rank < order.size(); ++rank) {
    clades.Names.push_back(tips[order[rank]]->Name);
    clades.TipRanks[order[rank]] = rank;
  }
  clades.Runs.reserve(tree.Size());
  for (const Node& node : tree) clades.Runs.push_back({node.FirstTip, node.TipCount});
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

// The fixed titles, then the layout's taxa titles.
std::vector<std::string> ReportHeader(const Tree& tree, TaxaLayout taxa) {
  std::vector<std::string> header = GetHeader();
  if (taxa == TaxaLayout::Columns) SetTaxaHeader(header, PadData(tree, taxa));
  if (taxa == TaxaLayout::Joined) header.emplace_back(columns::JOINED_TAXA);
  return header;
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

// The rows of a stretch of nodes, made on a thread of their own: each row's cells end to end.
struct MadeRows {
  std::vector<Cell> Cells;
  std::vector<std::size_t> Ends;
  std::vector<std::uint32_t> TaxaCounts;

  void StoreIn(CsvTable& table, bool producedTaxa) const {
    std::size_t start = 0;
    for (std::size_t row = 0; row < Ends.size(); ++row) {
      table.AddProducedRow(std::span(Cells).subspan(start, Ends[row] - start), producedTaxa ? TaxaCounts[row] : 0);
      start = Ends[row];
    }
  }
};

// Rows are made a block of nodes at a time, split between the threads and stored in preorder,
// so no more than a block's cells are held beside the table.
constexpr std::size_t ROW_BLOCK = 4096;

// What every row is made from; a row depends on its own node alone.
struct RowMaker {
  const Tree& Nodes;
  const PassLogFile& Log;
  std::vector<double> SubtreeLengths;
  CladeNames Clades;
  bool Joined;

  void Make(std::size_t first, std::size_t last, MadeRows& rows) const {
    rows.Cells.clear();
    rows.Ends.clear();
    rows.TaxaCounts.clear();
    std::vector<std::uint32_t> ranks;
    for (std::size_t i = first; i < last; ++i) {
      AppendRow(Nodes[i], ranks, rows.Cells);
      rows.Ends.push_back(rows.Cells.size());
      rows.TaxaCounts.push_back(static_cast<std::uint32_t>(ranks.size()));
    }
  }

  // A node's cells: its place, its statistics, its clade key and number of taxa; `ranks` is left
  // holding its clade's names as ranks.
  void AppendRow(const Node& node, std::vector<std::uint32_t>& ranks, std::vector<Cell>& cells) const {
    AppendPlace(Nodes, node, SubtreeLengths, cells);
    OutputBeta(node, Log, cells);
    OutputSclars(node, Log, cells);
    OutputCoOccurrence(node, cells);
    cells.emplace_back(PropNodeThenBeta(node));
    cells.emplace_back(GetPropDecBeta(node));
    Clades.SortedRanks(node.Index, ranks);
    const std::vector<std::string_view> names = NamesOf(ranks, Clades.Names);
    cells.emplace_back(GetMD5Sum(names));
    cells.emplace_back(static_cast<std::int64_t>(ranks.size()));
    if (Joined) cells.emplace_back(JoinNames(names));
  }
};

}  // namespace

void CladeNames::SortedRanks(std::size_t node, std::vector<std::uint32_t>& ranks) const {
  const TipRun run = Runs[node];
  const auto first = TipRanks.begin() + run.First;
  const auto last = first + run.Count;
  // A clade of a good share of the tips (deep in a ladder) is quicker marked and read off in rank
  // order than sorted; the read costs at most 16 times the clade's size.
  if (run.Count < 64 || std::size_t{run.Count} * 16 < TipRanks.size()) {
    ranks.assign(first, last);
    std::sort(ranks.begin(), ranks.end());
    return;
  }
  // One a thread: the rows of a report are made on several.
  thread_local std::vector<std::uint8_t> marks;
  marks.assign(TipRanks.size(), 0);
  for (auto rank = first; rank != last; ++rank) marks[*rank] = 1;
  ranks.clear();
  for (std::uint32_t rank = 0; rank < marks.size(); ++rank) {
    if (marks[rank]) ranks.push_back(rank);
  }
}

// In the order of the layouts.
constexpr std::array<std::string_view, 3> TAXA_LAYOUT_NAMES = {"columns", "joined", "none"};

std::optional<TaxaLayout> TaxaLayoutNamed(std::string_view name) {
  for (std::size_t i = 0; i < TAXA_LAYOUT_NAMES.size(); ++i)
    if (name == TAXA_LAYOUT_NAMES[i]) return static_cast<TaxaLayout>(i);
  return std::nullopt;
}

std::string_view TaxaLayoutName(TaxaLayout layout) { return TAXA_LAYOUT_NAMES[static_cast<std::size_t>(layout)]; }

NodeRows CreateData(Trees& trees, const PassLogFile& log, TaxaLayout taxa, unsigned threads) {
  const Tree& tree = trees.TreeList.at(0);
  RowMaker maker{tree, log, RecGetNodeSumBL(tree), RankTipNames(tree), taxa == TaxaLayout::Joined};
  CsvTable table(ReportHeader(tree, taxa));
  table.Reserve(tree.Size(), columns::FIXED_COUNT + (maker.Joined ? 1 : 0));
  const std::size_t parts = std::clamp<std::size_t>(threads, 1, ROW_BLOCK);
  std::vector<MadeRows> made(parts);
  for (std::size_t block = 0; block < tree.Size(); block += ROW_BLOCK) {
    const std::size_t size = std::min(ROW_BLOCK, tree.Size() - block);
    RunOverStretches(size, parts, [&](std::size_t k, std::size_t begin, std::size_t end) {
      maker.Make(block + begin, block + end, made[k]);
    });
    for (const MadeRows& rows : made) rows.StoreIn(table, taxa == TaxaLayout::Columns);
  }
  return {std::move(table), std::move(maker.Clades)};
}

std::vector<std::string> GetHeader() { return {columns::FIXED.begin(), columns::FIXED.end()}; }

std::size_t PadData(const Tree& tree, TaxaLayout taxa) {
  switch (taxa) {
    case TaxaLayout::Columns: return columns::FIXED_COUNT + tree.Root().TipCount;
    case TaxaLayout::Joined: return columns::FIXED_COUNT + 1;
    case TaxaLayout::None: break;
  }
  return columns::FIXED_COUNT;
}

void SetTaxaHeader(std::vector<std::string>& header, std::size_t rowLength) {
  const std::size_t taxa = rowLength > columns::FIXED_COUNT ? rowLength - columns::FIXED_COUNT : 0;
  for (std::size_t i = 1; i <= taxa; ++i) header.push_back(std::string(columns::TAXA_PREFIX) + std::to_string(i));
}

CsvTable MakeReportTable(NodeRows rows) {
  CsvTable table = std::move(rows.Table);
  auto clades = std::make_shared<CladeNames>(std::move(rows.Clades));
  auto nameIds = std::make_shared<std::vector<CsvTable::TextId>>();
  nameIds->reserve(clades->Names.size());
  for (const std::string& name : clades->Names) nameIds->push_back(table.PoolText(name));
  // Each row's names are sorted again as it is written and dropped after it.
  table.ProduceTexts([clades, nameIds](std::size_t row, std::vector<CsvTable::TextId>& texts) {
    clades->SortedRanks(row, texts);
    for (CsvTable::TextId& id : texts) id = (*nameIds)[id];
  });
  table.SetIndex(columns::ID);
  return table;
}

}  // namespace morlan
