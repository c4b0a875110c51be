// The tidy table: one row per clade and run, plain snake_case titles, for R and pandas.
#include <cmath>

#include "view/View.h"

namespace morlan {

namespace {

// The titles before the parameters where present.
const std::vector<std::string> FIXED_TITLES = {
    "run",      "id",         "parent_id",  "md5",          "n_taxa",       "label",
    "beta_pp",  "scalar_pp",  "beta_mean",  "scalar_mean",  "beta_z",       "scalar_z",
    "beta_sig", "scalar_sig", "beta_z_ess", "scalar_z_ess", "beta_sig_ess", "scalar_sig_ess"};

std::vector<std::string> TidyHeader() {
  std::vector<std::string> header = FIXED_TITLES;
  for (const PresentFigure& figure : PRESENT_FIGURES) header.emplace_back(figure.Key);
  return header;
}

// Empty where the run has no record to test over.
Cell Known(double value) { return std::isnan(value) ? Cell{} : Cell{value}; }
Cell Known(std::optional<bool> sig) { return sig ? Cell{std::int64_t{*sig}} : Cell{}; }

std::vector<Cell> TidyRow(const View& view, const RunReport& run, const Node& node) {
  const NodeValues& v = run.Nodes[node.Index];
  // The root is its own parent, as in the tidy trees of R's tree packages.
  const std::int64_t parent = node.Parent ? run.Nodes[node.Parent->Index].Id : v.Id;
  std::vector<Cell> row = {run.Name,
                           v.Id,
                           parent,
                           view.Keys[node.Index],
                           static_cast<std::int64_t>(node.TipCount),
                           CladeLabel(view.TheTree, node),
                           v.BetaPP,
                           v.ScalarPP,
                           v.BetaMean,
                           v.ScalarMean,
                           v.BetaZ,
                           v.ScalarZ,
                           static_cast<std::int64_t>(v.BetaSig),
                           static_cast<std::int64_t>(v.ScalarSig),
                           Known(v.BetaZEss),
                           Known(v.ScalarZEss),
                           Known(v.BetaSigEss),
                           Known(v.ScalarSigEss)};
  for (const PresentFigure& figure : PRESENT_FIGURES) row.push_back(Known(v.*figure.Value));
  return row;
}

}  // namespace

CsvTable MakeTidyTable(const View& view) {
  const std::vector<std::string> header = TidyHeader();
  CsvTable table(header);
  table.Reserve(view.Runs.size() * view.TheTree.Size(), header.size());
  for (const RunReport& run : view.Runs) {
    for (const Node& node : view.TheTree) table.AddRow(TidyRow(view, run, node));
  }
  table.SetIndex("run");
  return table;
}

}  // namespace morlan
