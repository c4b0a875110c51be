#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "convergence/Convergence.h"
#include "text/TextInput.h"

namespace morlan {
namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

// Rounded down, so that 100.4 never reads as a pass; commas between thousands, as Count writes them.
std::string Whole(double value) {
  std::string text = Count(static_cast<std::size_t>(std::floor(value)), "", "");
  text.pop_back();  // the space before Count's empty noun
  return text;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

bool Above(const std::optional<double>& ess, double threshold) { return ess && *ess > threshold; }

bool AssumesTooMany(const RunFigures& run) {
  return run.BulkEss && std::isfinite(run.TestSamples) && run.TestSamples > *run.BulkEss;
}

void AddRhatReason(std::optional<double> rhat, std::vector<std::string>& reasons) {
  if (!rhat) reasons.push_back("R-hat is not defined (a trace is too short, constant or not a number)");
  else if (!(*rhat < kRhatBelow)) reasons.push_back("R-hat is " + Fixed(*rhat, 3) + ", not below 1.01");
}

// "bulk-ESS is not above 100 for a (58), c (100)", then "bulk-ESS is not defined for b".
void AddEssReasons(std::span<const RunFigures> runs, std::optional<double> RunFigures::*ess, double threshold,
                   const std::string& name, std::vector<std::string>& reasons) {
  std::vector<std::string> low;
  std::vector<std::string> undefined;
  for (const RunFigures& run : runs) {
    const std::optional<double>& value = run.*ess;
    if (!value || std::isnan(*value)) undefined.push_back(run.Name);
    else if (!(*value > threshold)) low.push_back(run.Name + " (" + Whole(*value) + ")");
  }
  if (!low.empty()) reasons.push_back(name + " is not above 100 for " + Joined(low, ", "));
  if (!undefined.empty()) reasons.push_back(name + " is not defined for " + Joined(undefined, ", "));
}

// The runs whose tests assume more independent samples than their likelihood trace's bulk-ESS,
// or "". Thinning k times as heavily, k the larger ratio, brings a run's tests down to its
// bulk-ESS; runs that have not converged need a longer run first, so they set no k.
std::string GenerousTests(std::span<const RunFigures> runs) {
  std::vector<std::string> clauses;
  double thinning = 0;
  for (const RunFigures& run : runs) {
    if (!AssumesTooMany(run)) continue;
    clauses.push_back((clauses.empty() ? "the significance tests of " : "those of ") + run.Name + " assume " +
                      Whole(run.TestSamples) + " independent samples while its likelihood trace's bulk-ESS is " +
                      Whole(*run.BulkEss));
    if (JudgeRun(run) == RunVerdict::TestsTooGenerous)
      thinning = std::max(thinning, std::ceil(run.TestSamples / *run.BulkEss));
  }
  if (clauses.empty()) return "";
  std::string text =
      Joined(clauses, "; ") + ": treat " + (clauses.size() == 1 ? "its" : "their") + " Sig columns with caution";
  if (thinning > 0) text += ", or rerun thinning about " + Whole(thinning) + " times as heavily";
  return text;
}

}  // namespace

RunVerdict JudgeRun(const RunFigures& run) {
  if (!Above(run.BulkEss, kBulkEssAbove) || !Above(run.TailEss, kTailEssAbove)) return RunVerdict::NotConverged;
  return AssumesTooMany(run) ? RunVerdict::TestsTooGenerous : RunVerdict::Converged;
}

std::string_view VerdictName(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::Converged: return "converged";
    case RunVerdict::NotConverged: return "not converged";
    case RunVerdict::TestsTooGenerous: return "tests too generous";
  }
  return "";
}

std::string ConvergenceAdvice(std::optional<double> rhat, std::span<const RunFigures> runs) {
  const bool several = runs.size() > 1;
  std::vector<std::string> reasons;
  if (several) AddRhatReason(rhat, reasons);
  AddEssReasons(runs, &RunFigures::BulkEss, kBulkEssAbove, "bulk-ESS", reasons);
  AddEssReasons(runs, &RunFigures::TailEss, kTailEssAbove, "tail-ESS", reasons);
  const std::string generous = GenerousTests(runs);
  const std::string subject = several ? "the runs" : "the run";
  if (!reasons.empty()) {
    const std::string advice = subject + " may not have converged; run longer: " + Joined(reasons, "; ");
    return generous.empty() ? advice : advice + "; besides, " + generous;
  }
  // Held at 1.009 so that a value just under the threshold never prints as 1.010.
  const std::string passed =
      several ? "R-hat (" + Fixed(std::min(*rhat, 1.009), 3) + " < 1.01), bulk-ESS and tail-ESS (every run above 100)"
              : "bulk-ESS and tail-ESS (both above 100; R-hat needs two or more logs)";
  if (!generous.empty()) return subject + (several ? " pass " : " passes ") + passed + ", but " + generous;
  return subject + (several ? " look" : " looks") + " converged by " + passed;
}

}  // namespace morlan
