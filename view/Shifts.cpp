// The number of shifts: each run's count of nodes with a parameter in every kept sample, from its
// record. Its ESS goes into the diagnostics, the posterior probability of each count into
// PREFIX-shifts.csv and the page.
#include "convergence/Convergence.h"
#include "view/View.h"

namespace morlan {

namespace {

const std::vector<std::string> SHIFTS_HEADER = {"run", "kind", "shifts", "samples", "probability"};

}  // namespace

std::vector<ShiftSummary> SummariseShifts(const View& view) {
  std::vector<ShiftSummary> summaries;
  for (std::size_t r = 0; r < view.Runs.size(); ++r) {
    if (!view.Runs[r].Record) continue;
    for (const CountTrace& kind : view.Runs[r].Record->Shifts) {
      const std::vector<double> chain[] = {std::vector<double>(kind.PerSample.begin(), kind.PerSample.end())};
      summaries.push_back({r, &kind, CountDistribution(kind.PerSample), EssBulk(chain), EssTail(chain)});
    }
  }
  return summaries;
}

CsvTable MakeShiftsTable(const View& view, const std::vector<ShiftSummary>& shifts) {
  CsvTable table(SHIFTS_HEADER);
  table.KeepWholeNumbersWhole();
  for (const ShiftSummary& summary : shifts) {
    const auto samples = static_cast<double>(summary.Trace->PerSample.size());
    for (std::size_t count = 0; count < summary.Distribution.size(); ++count) {
      table.AddRow({view.Runs[summary.Run].Name, summary.Trace->Kind, static_cast<std::int64_t>(count),
                    static_cast<std::int64_t>(summary.Distribution[count]),
                    static_cast<double>(summary.Distribution[count]) / samples});
    }
  }
  return table;
}

}  // namespace morlan
