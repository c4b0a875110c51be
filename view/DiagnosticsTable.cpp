// PREFIX-diagnostics.csv: one tidy table, its rows told apart by "section": a "trace" row per run,
// a "runs" row for the runs together, a "clade" row per clade, parameter and run (split clades
// first), an "average" row per parameter, a "shifts" row per run and kind of shift its record
// counts (the ESS of the number of nodes with that parameter, sample by sample).
// What each run's record says stands on its trace row, or without logs on a "run" row of its own
// (none when no run has a record).
// Cells a section has no value for stay empty, so R and pandas read them as missing.
#include <algorithm>

#include "view/View.h"

namespace morlan {

namespace {

const std::vector<std::string> DIAGNOSTICS_HEADER = {
    "section", "run",      "rows",      "lh_mean", "lh_sd",           "ess_bulk",   "ess_tail",
    "test_n",  "rhat",     "id",        "md5",     "label",           "parameter",  "pp",
    "pp_mean", "pp_min",   "pp_max",    "pp_sd",   "sig_runs",        "split",      "verdict",
    "record",  "warnings", "propagate", "burnin",  "varrates_sha256", "log_sha256", "calibration"};
// Where each section's cells start; the "average" row's "rows" is the number of clades it is over.
// A trace row's verdict, and its calibration note, stand after the clade rows' columns, so that no
// column moved when they came.
constexpr std::size_t ESS_BULK_COLUMN = 5;
constexpr std::size_t RHAT_COLUMN = 8;
constexpr std::size_t ID_COLUMN = 9;
constexpr std::size_t PARAMETER_COLUMN = 12;
constexpr std::size_t PP_SD_COLUMN = 17;
constexpr std::size_t VERDICT_COLUMN = 20;
constexpr std::size_t RECORD_COLUMN = 21;
constexpr std::size_t CALIBRATION_COLUMN = 27;

Cell Optional(const std::optional<double>& value) { return value ? Cell(*value) : Cell(); }

// The record's cells of a run's row; empty without a record.
void FillRecordCells(const RunReport& run, std::vector<Cell>& cells) {
  if (!run.Record) return;
  const RunRecord& record = *run.Record;
  const std::vector<Cell> facts = {RecordNameOf(run.File),
                                   static_cast<std::int64_t>(record.WarningCount()),
                                   static_cast<std::int64_t>(record.Propagate),
                                   record.BurnInGiven.value_or(""),
                                   record.VarRates.Sha256,
                                   record.Log.Sha256};
  std::copy(facts.begin(), facts.end(), cells.begin() + RECORD_COLUMN);
}

// Without logs there are no trace rows: each run's record stands on a row of its own.
void AddRunRows(const View& view, CsvTable& table) {
  if (!AnyRunHasRecord(view)) return;
  for (const RunReport& run : view.Runs) {
    std::vector<Cell> cells(DIAGNOSTICS_HEADER.size());
    cells[0] = std::string("run");
    cells[1] = run.Name;
    FillRecordCells(run, cells);
    table.AddRow(cells);
  }
}

void AddTraceRows(const View& view, const Diagnostics& diagnostics, CsvTable& table) {
  for (std::size_t r = 0; r < diagnostics.Summaries.size(); ++r) {
    const TraceSummary& s = diagnostics.Summaries[r];
    std::vector<Cell> cells = {std::string("trace"),
                               view.Runs[r].Name,
                               static_cast<std::int64_t>(s.Rows),
                               s.LhMean,
                               s.LhSd,
                               Optional(s.EssBulk),
                               Optional(s.EssTail),
                               s.TestSamples,
                               Optional(diagnostics.Rhat)};
    cells.resize(DIAGNOSTICS_HEADER.size());
    cells[VERDICT_COLUMN] = s.Own.Text();
    cells[CALIBRATION_COLUMN] = s.Calibration;
    FillRecordCells(view.Runs[r], cells);
    table.AddRow(cells);
  }
}

// The verdict over the runs (R-hat's with two or more) and their calibration notes.
void AddRunsRow(const Diagnostics& diagnostics, CsvTable& table) {
  std::vector<Cell> cells(DIAGNOSTICS_HEADER.size());
  cells[0] = std::string("runs");
  cells[RHAT_COLUMN] = Optional(diagnostics.Rhat);
  cells[VERDICT_COLUMN] = diagnostics.Runs->Text();
  cells[CALIBRATION_COLUMN] = diagnostics.Calibration;
  table.AddRow(cells);
}

// A clade row ends at "split": the cells after it, never stored, read as missing. `cells` is
// room reused from row to row.
void AddCladeRows(const View& view, std::size_t node, const char* parameter, const Agreement& agreement,
                  double NodeValues::*pp, std::vector<Cell>& cells, CsvTable& table) {
  const std::string label = CladeLabel(view.TheTree, view.TheTree[node]);
  for (const RunReport& run : view.Runs) {
    cells.assign(ID_COLUMN, Cell());
    cells[0] = std::string("clade");
    cells[1] = run.Name;
    cells.insert(cells.end(),
                 {run.Nodes[node].Id, view.Keys[node], label, std::string(parameter), run.Nodes[node].*pp,
                  agreement.Mean, agreement.Min, agreement.Max, agreement.Sd,
                  static_cast<std::int64_t>(agreement.SigRuns), static_cast<std::int64_t>(agreement.Split)});
    table.AddRow(cells);
  }
}

void AddAverageRow(const char* parameter, const AverageSd& average, CsvTable& table) {
  std::vector<Cell> cells(DIAGNOSTICS_HEADER.size());
  cells[0] = std::string("average");
  cells[2] = static_cast<std::int64_t>(average.Clades);
  cells[PARAMETER_COLUMN] = std::string(parameter);
  cells[PP_SD_COLUMN] = Optional(average.Value);
  table.AddRow(cells);
}

// The count's kind stands in "parameter"; "rows" is the samples it is over.
void AddShiftRows(const View& view, const std::vector<ShiftSummary>& shifts, CsvTable& table) {
  for (const ShiftSummary& summary : shifts) {
    std::vector<Cell> cells(DIAGNOSTICS_HEADER.size());
    cells[0] = std::string("shifts");
    cells[1] = view.Runs[summary.Run].Name;
    cells[2] = static_cast<std::int64_t>(summary.Trace->PerSample.size());
    cells[ESS_BULK_COLUMN] = Optional(summary.EssBulk);
    cells[ESS_BULK_COLUMN + 1] = Optional(summary.EssTail);
    cells[PARAMETER_COLUMN] = summary.Trace->Kind;
    table.AddRow(cells);
  }
}

}  // namespace

CsvTable MakeDiagnosticsTable(const View& view, const Diagnostics& diagnostics) {
  CsvTable table(DIAGNOSTICS_HEADER);
  table.KeepWholeNumbersWhole();
  // Room for every row at full width, so that the table is never copied as it grows; what the
  // shorter rows leave unused is never touched.
  table.Reserve(view.Runs.size() + 2 * view.TheTree.Size() * view.Runs.size() + 3 + diagnostics.Shifts.size(),
                DIAGNOSTICS_HEADER.size());
  if (diagnostics.Summaries.empty()) {
    AddRunRows(view, table);
  } else {
    AddTraceRows(view, diagnostics, table);
    AddRunsRow(diagnostics, table);
  }
  if (!diagnostics.Beta.empty()) {
    std::vector<Cell> cells;
    for (std::size_t node : NodesSplitFirst(diagnostics, view.TheTree.Size())) {
      AddCladeRows(view, node, "beta", diagnostics.Beta[node], &NodeValues::BetaPP, cells, table);
      AddCladeRows(view, node, "scalar", diagnostics.Scalar[node], &NodeValues::ScalarPP, cells, table);
    }
    AddAverageRow("beta", diagnostics.BetaAverageSd, table);
    AddAverageRow("scalar", diagnostics.ScalarAverageSd, table);
  }
  AddShiftRows(view, diagnostics.Shifts, table);
  return table;
}

}  // namespace morlan
