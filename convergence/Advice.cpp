// The verdicts' and notes' texts, made here once for every output that states them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "convergence/Convergence.h"

namespace morlan {
namespace {

// Past this many decimals two numbers that still print alike are shown in full.
constexpr int kMostDecimals = 12;

std::string Fixed(double value, int decimals) {
  char text[512];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

std::string Shortest(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

double Rounded(double value, int decimals) {
  const std::string text = Fixed(value, decimals);
  double read = 0;
  std::from_chars(text.data(), text.data() + text.size(), read);
  return read;
}

int Order(double a, double b) { return (a > b) - (a < b); }

// Whole numbers from 10 on; a decimal below 10, where a whole number would say too little.
int LeastDecimals(double value) { return std::abs(value) < 10 && value != std::floor(value) ? 1 : 0; }

// `value` to the fewest decimals from `least` at which it stands on the same side of `threshold`
// (printed as it is) as it does: 99.96 is "99.96", never "100", beside "not above 100".
std::string Against(double value, double threshold, int least) {
  if (!std::isfinite(value)) return Shortest(value);
  for (int d = std::max(least, LeastDecimals(value)); d <= kMostDecimals; ++d) {
    if (Order(Rounded(value, d), threshold) == Order(value, threshold)) return Fixed(value, d);
  }
  return Shortest(value);
}

// `a` and `b` to the fewest decimals (each at least its own least) at which, both rounded so, they
// order as they do.
std::pair<std::string, std::string> Apart(double a, double b) {
  for (int d = 0; d <= kMostDecimals; ++d) {
    const int da = std::max(d, LeastDecimals(a)), db = std::max(d, LeastDecimals(b));
    if (Order(Rounded(a, da), Rounded(b, db)) == Order(a, b)) return {Fixed(a, da), Fixed(b, db)};
  }
  return {Shortest(a), Shortest(b)};
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

const std::string kUndefined = " is not defined";

// A verdict from its reasons; the first figure not defined says why, once for all.
Verdict FromReasons(std::vector<std::string> reasons) {
  const auto first = std::find_if(reasons.begin(), reasons.end(),
                                  [](const std::string& reason) { return reason.ends_with(kUndefined); });
  if (first != reasons.end()) *first += " (the trace is too short, constant or not a number)";
  return {reasons.empty(), std::move(reasons)};
}

// "bulk-ESS 58 is not above 100", "bulk-ESS 58 of run1 is not above 100"; none when it passes.
void AddEssReason(const std::optional<double>& ess, double threshold, const std::string& figure,
                  const std::string& ofRun, std::vector<std::string>& reasons) {
  if (!ess || std::isnan(*ess)) reasons.push_back(figure + ofRun + kUndefined);
  else if (!(*ess > threshold))
    reasons.push_back(figure + " " + Against(*ess, threshold, 0) + ofRun + " is not above " + Shortest(threshold));
}

void AddRunReasons(const RunFigures& run, const std::string& ofRun, std::vector<std::string>& reasons) {
  AddEssReason(run.BulkEss, kBulkEssAbove, "bulk-ESS", ofRun, reasons);
  AddEssReason(run.TailEss, kTailEssAbove, "tail-ESS", ofRun, reasons);
}

bool AssumesTooMany(const RunFigures& run) {
  return run.BulkEss && std::isfinite(run.TestSamples) && run.TestSamples > *run.BulkEss;
}

std::string Samples(const std::string& figure) {
  return figure + (figure == "1" ? " independent sample" : " independent samples");
}

}  // namespace

std::string Verdict::Text() const { return Converged ? "converged" : "not converged: " + Joined(Reasons, "; "); }

Verdict JudgeRun(const RunFigures& run) {
  std::vector<std::string> reasons;
  AddRunReasons(run, "", reasons);
  return FromReasons(std::move(reasons));
}

Verdict JudgeRuns(std::optional<double> rhat, std::span<const RunFigures> runs) {
  std::vector<std::string> reasons;
  if (runs.size() > 1) {
    if (!rhat) reasons.push_back("R-hat" + kUndefined);
    else if (!(*rhat < kRhatBelow))
      reasons.push_back("R-hat " + Against(*rhat, kRhatBelow, 3) + " is not below " + Shortest(kRhatBelow));
  }
  for (const RunFigures& run : runs) AddRunReasons(run, runs.size() > 1 ? " of " + run.Name : "", reasons);
  return FromReasons(std::move(reasons));
}

std::string VerdictRule() {
  return "A run has converged when the bulk-ESS and the tail-ESS of its likelihood trace are above " +
         Shortest(kBulkEssAbove) + "; runs together, when besides R-hat across them is below " + Shortest(kRhatBelow) +
         ".";
}

std::string CalibrationNote(const RunFigures& run) {
  if (!AssumesTooMany(run)) return "";
  const auto [assumed, supported] = Apart(run.TestSamples, *run.BulkEss);
  return "the test assumes " + Samples(assumed) + ", the trace supports " + supported + ": " +
         (run.EssTest ? "read Sig (ESS)" : "read its Sig columns with caution");
}

std::string CalibrationNotes(std::span<const RunFigures> runs) {
  std::vector<std::string> notes;
  for (const RunFigures& run : runs) {
    if (const std::string note = CalibrationNote(run); !note.empty()) notes.push_back(run.Name + ": " + note);
  }
  return Joined(notes, "; ");
}

std::string VerdictLines(const Verdict& verdict, const std::string& calibration) {
  return "convergence: " + verdict.Text() + (calibration.empty() ? "" : "\ncalibration: " + calibration);
}

std::vector<std::string> TraceFailures(double lhR2, const RunFigures& run) {
  std::vector<std::string> failures;
  if (lhR2 >= kLhR2NearOne) {
    // Told from 1 as well: 0.9999 is not "1.00".
    std::string failure = "the likelihood trace's LhR2 is " + Against(lhR2, 1.0, 2) + ", at or above " +
                          Shortest(kLhR2NearOne) + ", so the significance tests rest on about no samples";
    if (std::isfinite(run.TestSamples)) failure += " (" + Samples(Against(run.TestSamples, 0, 0)) + ")";
    failures.push_back(failure);
  }
  if (run.BulkEss && !(*run.BulkEss > kBulkEssAbove)) {
    failures.push_back("the likelihood trace's bulk-ESS is " + Against(*run.BulkEss, kBulkEssAbove, 0) +
                       ", not above " + Shortest(kBulkEssAbove) + ", so the run has not converged: run it longer");
  }
  return failures;
}

}  // namespace morlan
