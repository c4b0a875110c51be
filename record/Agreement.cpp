/*
 * Reads the records beside a set of reports, on another thread where allowed, and judges whether
 * the runs behind them can be compared. RecordsBeside sets up the parsing when constructed; Get
 * collects the result, warning of and dropping each record that no longer fits its report.
 * CheckRecordsAgree then takes such records, where records[i] belongs to reports[i] and is empty
 * if there is none. Differences that would mislead go through Refuse, which throws unless forced;
 * milder ones become warnings.
 */
#include <unordered_map>

#include "burnin/BurnIn.h"
#include "record/Record.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// The first kinds by name, the rest counted: a record may list any number of kinds.
std::string WarningCounts(const RunRecord& record) {
  constexpr std::size_t kKindsShown = 5;
  std::string text;
  std::size_t shown = 0;
  for (const auto& [kind, count] : record.WarningsPerKind) {
    if (shown == kKindsShown) break;
    ++shown;
    text += (text.empty() ? "" : ", ") + Count(count, Quoted(kind), Quoted(kind));
  }
  // With seven kinds, five are written out, shown ends at 5 and the remaining 2 are only counted.
  const std::size_t more = record.WarningsPerKind.size() - shown;
  if (more > 0) text += " and " + Count(more, "other kind", "other kinds");
  return text;
}

// As parsed, so that "10%" and "10.0%" are one burn-in.
std::string BurnInText(const RunRecord& record) {
  // A run given no burn-in takes the default BurnIn, so it agrees with a run whose option comes to
  // the same text.
  return BurnInOption(record.BurnInGiven ? ParseBurnIn(*record.BurnInGiven) : BurnIn{});
}

std::string ThinningText(const RunRecord& record) {
  // A sample count wins over ThinEvery, so two runs with the same --samples agree whatever their
  // ThinEvery.
  if (record.ThinSamples) return "--samples " + std::to_string(*record.ThinSamples);
  return record.ThinEvery == 1 ? "no thinning" : "--thin " + std::to_string(record.ThinEvery);
}

std::string PropagationText(const RunRecord& record) {
  return record.Propagate ? "with --propagate" : "without --propagate";
}

// A refusal, or with `force` a warning that says the reports were taken anyway.
void Refuse(const std::string& kind, const std::string& text, bool force, Warnings& warnings) {
  if (!force) throw Error(text + "; give --force to take them anyway");
  warnings.Add(kind, text + "; taken anyway (--force)");
}

void CheckMadeAlike(const std::string& first, const RunRecord& a, const std::string& report, const RunRecord& b,
                    bool force, Warnings& warnings) {
  if (a.Propagate != b.Propagate) {
    Refuse("propagation differs",
           report + " was made " + PropagationText(b) + " but " + first + " " + PropagationText(a) +
               " (their records say so): a \"Node\" scale factor means another thing in each, so their scalars "
               "would differ by the option alone",
           force, warnings);
  }
  if (BurnInText(a) != BurnInText(b)) {
    warnings.Add("burn-in differs", report + " was made with " + BurnInText(b) + " but " + first + " with " +
                                        BurnInText(a) + ": the runs are summarised over different stretches");
  }
  if (ThinningText(a) != ThinningText(b)) {
    warnings.Add("thinning differs", report + " was made with " + ThinningText(b) + " but " + first + " with " +
                                         ThinningText(a) + ": their tests count different numbers of samples");
  }
}

void CheckDistinctRuns(const std::vector<std::string>& reports, const Records& records, bool force,
                       Warnings& warnings) {
  std::unordered_map<std::string, std::size_t> firstWith;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // An input without a digest is skipped: two empty digests would otherwise pass for the same
    // file.
    if (!records[i] || records[i]->VarRates.Sha256.empty()) continue;
    // The earliest index stays in the map, so with --force a third copy is reported against the
    // first, not the second.
    const auto [it, added] = firstWith.try_emplace(records[i]->VarRates.Sha256, i);
    if (added) continue;
    const RunRecord& earlier = *records[it->second];
    Refuse("same run twice",
           reports[it->second] + " and " + reports[i] + " were made from the same VarRates file (" +
               Quoted(earlier.VarRates.Path) + " and " + Quoted(records[i]->VarRates.Path) + ", SHA-256 " +
               records[i]->VarRates.Sha256.substr(0, 12) + "...): one run given twice looks like perfect agreement",
           force, warnings);
  }
}

}  // namespace

// The task reads reports_ through this, so the object must stay in place until the task has run.
RecordsBeside::RecordsBeside(std::vector<std::string> reports, unsigned threads) : reports_(std::move(reports)) {
  // With threads at 0 or 1 the parsing is deferred: it runs on the caller's thread once Get asks
  // for it.
  const auto launch = threads > 1 ? std::launch::async | std::launch::deferred : std::launch::deferred;
  // The reports' digests are taken here too, beside the reading of the reports.
  parsed_ = std::async(launch, [this] {
    Parsed parsed;
    for (const std::string& report : reports_) {
      parsed.Found.push_back(ParseRecordBeside(report));
      parsed.Stale.push_back(parsed.Found.back() ? StaleRecord(report, *parsed.Found.back()) : "");
    }
    return parsed;
  });
}

Records RecordsBeside::Get(Warnings& warnings) {
  // An error thrown while parsing a record comes out here, not in the constructor.
  Parsed parsed = parsed_.get();
  for (std::size_t i = 0; i < parsed.Found.size(); ++i) {
    if (parsed.Stale[i].empty()) continue;
    warnings.Add("record of another report", parsed.Stale[i]);
    // Emptied, not erased, so that later records keep the index of their report.
    parsed.Found[i].reset();
  }
  return std::move(parsed.Found);
}

void CheckRecordsAgree(const std::vector<std::string>& reports, const Records& records, bool force,
                       Warnings& warnings) {
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!records[i]) continue;
    const RunRecord& record = *records[i];
    if (record.WarningCount() > 0) {
      // A kind of its own per report, so that every such report is named.
      warnings.Add("made with warnings: " + reports[i],
                   reports[i] + " was made with " + Count(record.WarningCount(), "warning", "warnings") + " (" +
                       WarningCounts(record) + "; its record " + RecordNameOf(reports[i]) + " lists them)");
    }
    if (!first) {
      first = i;
      continue;
    }
    CheckMadeAlike(reports[*first], *records[*first], reports[i], record, force, warnings);
  }
  // Comes last, so without --force a difference in propagation is thrown before a run given twice.
  CheckDistinctRuns(reports, records, force, warnings);
}

}  // namespace morlan
