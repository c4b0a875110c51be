/*
 * Checks the exact wording and the limits of the advice given on a run's likelihood trace. Each
 * table pairs figures with the text they must give, and the functions are called directly, without
 * reading files. Verdicts on one or several runs, calibration notes and trace failures are tested
 * separately, then the lines that join a verdict to its note. Many rows lie on or just beside a
 * limit, because a printed figure must not seem to fall on the other side of it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "convergence/Convergence.h"

using namespace morlan;

namespace {

// Two ways for a figure to be missing: not given at all, or computed as not a number. A verdict
// must call both "not defined".
const auto none = std::nullopt;
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(JudgeRun, ConvergedOnlyWhenBothEssAreAboveTheirThresholdAndNeverRoundsAcrossIt) {
  struct Case {
    std::optional<double> bulk, tail;
    std::string verdict;
  };
  // The limit is strict, so exactly 100 fails. Figures are rounded for print only as far as they
  // stay on their side: 58.4 prints as 58, but 99.96 keeps its decimals, since 100 would look like
  // the limit itself. Where both figures are undefined, the causes in brackets follow the first
  // only.
  const std::vector<Case> cases = {
      {100.5, 100.5, "converged"},
      // The calibration of the tests is another question: a test that assumes more samples than the
      // bulk-ESS does not touch the verdict.
      {345.7, 332.0, "converged"},
      {100.0, 500.0, "not converged: bulk-ESS 100 is not above 100"},
      {99.96, 500.0, "not converged: bulk-ESS 99.96 is not above 100"},
      {500.0, 58.4, "not converged: tail-ESS 58 is not above 100"},
      {7.25, 3.0, "not converged: bulk-ESS 7.2 is not above 100; tail-ESS 3 is not above 100"},
      {none, 500.0, "not converged: bulk-ESS is not defined (the trace is too short, constant or not a number)"},
      {nan, none,
       "not converged: bulk-ESS is not defined (the trace is too short, constant or not a number); tail-ESS is not "
       "defined"},
  };
  for (const Case& c : cases) {
    // The 900 samples assumed by the tests exceed the bulk-ESS in every row, so a verdict that
    // took them into account would fail here. The name "r" must not appear in the text, as there
    // is only one run.
    const Verdict verdict = JudgeRun({"r", c.bulk, c.tail, 900.0});
    EXPECT_EQ(verdict.Text(), c.verdict);
    EXPECT_EQ(verdict.Converged, c.verdict == "converged") << c.verdict;
  }
}

TEST(JudgeRuns, AddsRhatForSeveralRunsAndNamesTheRunOfEachReason) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> rhat;
    std::vector<RunFigures> runs;  // name, bulk-ESS, tail-ESS, the samples the tests assume
    std::string verdict;
  };
  // R-hat's reason comes first, then the runs' in the order given. R-hat is compared unrounded:
  // 1.00999 passes although three decimals would print it as 1.010, while 1.01 itself fails. In
  // the row with three runs, b passes and is not named, and c fails at exactly 100.
  const std::vector<Case> cases = {
      {1.004, {{"run1", 820.0, 700.0, 1500.0}, {"run2", 415.3, 300.0, 415.3}}, "converged"},
      {1.00999, {{"a", 100.2, 100.2, 90.0}, {"b", 200.0, 200.0, 90.0}}, "converged"},
      {1.01, {{"a", 500.0, 500.0}, {"b", 500.0, 500.0}}, "not converged: R-hat 1.010 is not below 1.01"},
      {1.0523,
       {{"a", 58.9, 200.0}, {"b", 250.0, 200.0}, {"c", 100.0, 200.0}},
       "not converged: R-hat 1.052 is not below 1.01; bulk-ESS 59 of a is not above 100; bulk-ESS 100 of c is not "
       "above 100"},
      {none,
       {{"a", 120.0, none}, {"b", 300.0, 150.0}},
       "not converged: R-hat is not defined (the trace is too short, constant or not a number); tail-ESS of a is not "
       "defined"},
      {inf, {{"a", 300.0, 150.0}, {"b", 300.0, 150.0}}, "not converged: R-hat inf is not below 1.01"},
      // One run: R-hat, whatever is passed, is not read, and the run is not named.
      {1.5, {{"run1", 2130.0, 1870.0}}, "converged"},
      {none, {{"run1", 37.8, 160.2}}, "not converged: bulk-ESS 38 is not above 100"},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeRuns(c.rhat, c.runs).Text(), c.verdict);
}

TEST(CalibrationNote, PrintsTheTwoCountsApartAsTheyCompare) {
  struct Case {
    std::optional<double> bulk;
    double testSamples;
    bool essTest;
    std::string note;
  };
  // A note is due only when the tests assume more samples than the bulk-ESS. Whole numbers serve
  // for 706.55 and 345.67, but 100.36 and 100.34 would both print as 100, so they get a decimal.
  // The flag essTest picks the closing advice, and a count of 1 takes the singular "sample".
  const std::vector<Case> cases = {
      {345.67, 706.55, true, "the test assumes 707 independent samples, the trace supports 346: read Sig (ESS)"},
      // Rounded alike, they would read equal or reversed.
      {1.329, 1.718, true, "the test assumes 1.7 independent samples, the trace supports 1.3: read Sig (ESS)"},
      {100.34, 100.36, true, "the test assumes 100.4 independent samples, the trace supports 100.3: read Sig (ESS)"},
      {0.5, 1.0, false,
       "the test assumes 1 independent sample, the trace supports 0.5: read its Sig columns with caution"},
      {420.6, 1800.4, true, "the test assumes 1800 independent samples, the trace supports 421: read Sig (ESS)"},
      // No more than the trace supports, or nothing to compare: no note.
      {500.0, 500.0, true, ""},
      {500.0, 90.0, true, ""},
      {none, 900.0, true, ""},
      {300.0, nan, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalibrationNote({"r", c.bulk, 500.0, c.testSamples, c.essTest}), c.note) << c.testSamples;
  }
  // Run b assumes 600 samples and has 900, so it adds nothing, and the notes of a and c are joined
  // directly.
  const std::vector<RunFigures> runs = {
      {"a", 345.67, 500.0, 706.55}, {"b", 900.0, 800.0, 600.0}, {"c", 99.0, 500.0, 120.0}};
  EXPECT_EQ(CalibrationNotes(runs),
            "a: the test assumes 707 independent samples, the trace supports 346: read Sig (ESS); c: the test assumes "
            "120 independent samples, the trace supports 99: read Sig (ESS)");
}

TEST(TraceFailures, LhR2NearOneAndALowBulkEssEachGiveOne) {
  struct Case {
    double lhR2;
    std::optional<double> bulk;
    double testSamples;
    std::vector<std::string> failures;
  };
  const std::string nearOne = "at or above 0.99, so the significance tests rest on about no samples";
  const std::string low = ", not above 100, so the run has not converged: run it longer";
  // The LhR2 limit includes 0.99 itself, and 0.98999 must not be rounded up to it. Unlike in a
  // verdict, an undefined figure gives no failure here: NaN for LhR2 or no bulk-ESS is passed
  // over. When both fail, LhR2 comes first.
  const std::vector<Case> cases = {
      {0.29, 345.0, 706.0, {}},
      {0.98999, 300.0, 10.0, {}},
      {nan, 50.0, nan, {"the likelihood trace's bulk-ESS is 50" + low}},
      {0.5, none, 500.0, {}},
      {0.99, 300.0, 10.0, {"the likelihood trace's LhR2 is 0.99, " + nearOne + " (10 independent samples)"}},
      {0.9999,
       99.96,
       0.1,
       {"the likelihood trace's LhR2 is 0.9999, " + nearOne + " (0.1 independent samples)",
        "the likelihood trace's bulk-ESS is 99.96" + low}},
      {1.0,
       2.0,
       0.0,
       {"the likelihood trace's LhR2 is 1.00, " + nearOne + " (0 independent samples)",
        "the likelihood trace's bulk-ESS is 2" + low}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TraceFailures(c.lhR2, {"r", c.bulk, 500.0, c.testSamples}), c.failures) << c.lhR2;
  }
}

TEST(VerdictLines, VerdictThenTheCalibrationNoteWhereThereIsOne) {
  Verdict converged{true, {}};
  EXPECT_EQ(VerdictLines(converged, ""), "convergence: converged");
  // The calibration line appears only when the note is not empty, and no newline follows the last
  // line.
  EXPECT_EQ(VerdictLines({false, {"bulk-ESS 50 is not above 100"}}, "a: note"),
            "convergence: not converged: bulk-ESS 50 is not above 100\ncalibration: a: note");
  // The rule states the limits in words, so a change to a threshold must show up here as well as
  // in the tables above.
  EXPECT_EQ(VerdictRule(),
            "A run has converged when the bulk-ESS and the tail-ESS of its likelihood trace are above 100; runs "
            "together, when besides R-hat across them is below 1.01.");
}

}  // namespace
