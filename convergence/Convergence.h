// Convergence diagnostics of MCMC traces: rank-normalised bulk-ESS and tail-ESS and rank-normalised
// split R-hat (Vehtari, Gelman, Simpson, Carpenter and Buerkner 2021), computed step for step as
// R's posterior package computes them, and plain advice from them.
//
// A chain is one run's trace in sample order; give one chain for a per-run ESS. Every chain is split
// into its first and second half (the middle draw of an odd length is left out), draws are replaced
// by the normal quantiles of their fractional ranks over all chains, tail-ESS is the lesser ESS of
// the indicators of the 5% and 95% quantiles, and R-hat is the larger of the bulk R-hat and the
// R-hat of the draws folded around their median. Autocovariances go through an FFT.
//
// Chains of unequal length: all three use the last n draws of every chain, n the shortest length,
// so the draws left out are the earliest ones, those nearest the burn-in.
//
// Not defined (std::nullopt), as posterior returns NA: no chain or an empty one, a NaN anywhere,
// fewer than 3 draws per half chain for an ESS, a constant trace (all draws within 2.2e-16 of each
// other; for tail-ESS also a quantile indicator that is constant), and, for R-hat, half chains of
// one draw or folded draws that are all equal. As in posterior, an infinite draw leaves bulk-ESS
// and R-hat defined (ranks order it) but not tail-ESS. One departure: with several chains of 2 or 3
// draws, posterior's split turns the draws into a matrix of another shape and returns numbers;
// here those are not defined. R-hat is +inf when every half chain is constant but they differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morlan {

std::optional<double> EssBulk(std::span<const std::vector<double>> chains);
std::optional<double> EssTail(std::span<const std::vector<double>> chains);
std::optional<double> Rhat(std::span<const std::vector<double>> chains);

// EssBulk of one chain of n draws that are 1 at the ascending, distinct positions `presentAt`
// (each below n) and 0 elsewhere: a parameter's presence on a node, as SampleSeries::Positions()
// holds it. Each lag the ESS reads costs the lesser of the ones and the n / 128 64-bit words of a
// half; a series that needs so many lags that the FFT would cost less goes to the FFT.
std::optional<double> PresenceEss(std::span<const std::uint32_t> presentAt, std::size_t n);

// The thresholds the paper recommends: R-hat below 1.01 and bulk-ESS above 100 for every chain;
// tail-ESS is held to the same 100.
inline constexpr double kRhatBelow = 1.01;
inline constexpr double kBulkEssAbove = 100;
inline constexpr double kTailEssAbove = kBulkEssAbove;
// LhR2 at or above this leaves the significance tests about no independent samples: at most one
// in a hundred of the samples kept.
inline constexpr double kLhR2NearOne = 0.99;

// What one run's likelihood trace says, as the verdicts read it.
struct RunFigures {
  std::string Name;
  std::optional<double> BulkEss;
  std::optional<double> TailEss;
  // The independent samples the run's significance tests assume (S x (1 - LhR2)); NaN when unknown.
  double TestSamples = std::numeric_limits<double>::quiet_NaN();
  // Whether the run's test over each clade's own ESS is at hand (the run has a record).
  bool EssTest = true;
};

// Did the chain converge: "converged", or "not converged" with every reason, each naming the
// figure and the threshold it misses ("bulk-ESS 58 is not above 100"). Numbers are printed so that
// no rounding puts them on the other side of their threshold.
struct Verdict {
  bool Converged = false;
  std::vector<std::string> Reasons;  // empty when converged
  std::string Text() const;          // "converged" or "not converged: REASON; REASON"
};
// A run's own: its bulk-ESS and tail-ESS above 100. R-hat, a figure of several runs, is not read.
Verdict JudgeRun(const RunFigures& run);
// The runs': every run's own (its reasons naming it), and for two runs or more R-hat below 1.01.
Verdict JudgeRuns(std::optional<double> rhat, std::span<const RunFigures> runs);
// What a reader is told of the verdicts' rule, with the thresholds above.
std::string VerdictRule();

// Apart from convergence: whether the run's significance tests assume more independent samples
// than its trace's bulk-ESS supports. Then "the test assumes 706 independent samples, the trace
// supports 345: read Sig (ESS)" (without the ESS test: "read its Sig columns with caution"), else "".
std::string CalibrationNote(const RunFigures& run);
// The notes of the runs that have one, each after its run's name and a colon, joined by "; ".
std::string CalibrationNotes(std::span<const RunFigures> runs);

// The lines a program's summary ends with: "convergence: VERDICT", then "calibration: NOTES"
// where there are any.
std::string VerdictLines(const Verdict& verdict, const std::string& calibration);

// What fails in a run's own likelihood trace, one text each, for the post-processor's warnings:
// LhR2 at or above kLhR2NearOne, a bulk-ESS not above 100. An undefined LhR2 or bulk-ESS (a trace
// too short or constant) is left to the log's own checks.
std::vector<std::string> TraceFailures(double lhR2, const RunFigures& run);

}  // namespace morlan
