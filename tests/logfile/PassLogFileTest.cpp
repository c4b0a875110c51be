/*
 * Writes small logs to disk, reads them back with PassLogFile and checks either the resulting
 * record or the exact error text. The texts are built from line constants with the settings first
 * and the likelihood table last, because lines after the table's header are read as rows. Read and
 * ReadError both go through WriteLog, so a second call within one test overwrites the log of the
 * first. The last tests feed whole traces through the same route to check the lag-one r² derived
 * from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logfile/PassLogFile.h"
#include "tests/support/TestSupport.h"
#include "text/TextInput.h"

using namespace morlan;

namespace {

// The leading spaces matter: the same text starting at the first column is not taken for a prior
// line, as the completeness cases show.
const std::string kLandPrior = "  VR_LS_BL - gamma 2 3\n";
const std::string kLandThreshold = "RJ Local LandscapeBL: True Threshold 0.5\n";
const std::string kNodePrior = "  VRNode - exp 1\n";
const std::string kNodeThreshold = "RJ Local Node: True Threshold 0.25\n";
const std::string kHeader = "Iteration\tLh\n";
// Lines 1 to 5 of a complete log; its table rows start on line 6.
const std::string kSettings = kLandPrior + kLandThreshold + kNodePrior + kNodeThreshold + kHeader;
const std::string kRows = "1\t1\n2\t3\n3\t2\n4\t5\n5\t4\n";

// A file name of the running test's own in a folder of the process's own, so tests run in
// parallel never share a file and none is left behind.
std::string LogPath() {
  static const test::ScratchDir dir("logfile-test");
  // GoogleTest returns a null pointer here when no test is running, so LogPath may be called only
  // from inside a test.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return (dir.Path() / (std::string(info->test_suite_name()) + "_" + info->name() + ".log")).string();
}

std::string WriteLog(const std::string& text) {
  std::string path = LogPath();
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the reader opens it. Binary mode keeps the bytes as given, which the line-end cases depend on.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

PassLogFile Read(const std::string& text) { return PassLogFile(WriteLog(text)); }

std::string ReadError(const std::string& text) {
  return test::ErrorOf([&] { Read(text); });
}

// The first field is 7 in each row, which does no harm because only the second one is read.
// Seventeen significant digits let a finite double come back from text unchanged, so tests can
// compare traces exactly.
std::string Lines(const std::vector<double>& values) {
  std::ostringstream rows;
  rows.precision(17);
  for (double v : values) rows << "7\t" << v << "\n";
  return rows.str();
}

TEST(PassLogFileTest, ReadsTheFiveItemsOfARunLog) {
  const std::string path = std::string(MORLAN_TEST_DATA) + "/logfile/run1.log";
  PassLogFile log(path);
  EXPECT_EQ(log.FlieName, path);
  // ASSERT ends the test on a null prior, where EXPECT would go on to the dereference below.
  ASSERT_NE(log.LandPrior, nullptr);
  EXPECT_EQ(log.LandPrior->Name(), "gamma");
  EXPECT_EQ(log.LandPrior->Paramters, (std::vector<double>{1.1, 1}));
  ASSERT_NE(log.NodePrior, nullptr);
  EXPECT_EQ(log.NodePrior->Name(), "sgamma");
  EXPECT_EQ(log.NodePrior->Paramters, (std::vector<double>{1.1, 100}));
  EXPECT_EQ(log.LandThreshold, 0.0002);
  EXPECT_EQ(log.NodeThreshold, 0.0001);
  EXPECT_EQ(log.Lh, (std::vector<double>{-100, -98, -99, -96, -97}));
  // The trace is 1, 3, 2, 5, 4 moved down by 101, which does not change a correlation. About their
  // means, the pairs (1,3), (3,2), (2,5), (5,4) have a product sum of 0.5 and square sums of 8.75
  // and 5, so r² is 0.25 / 43.75 = 1/175.
  EXPECT_NEAR(log.LhR2, 1.0 / 175, 1e-15);
}

TEST(PassLogFileTest, CompletenessCheckNamesTheFirstMissingItem) {
  struct Case {
    std::string text;
    // For "Lh" it is the header line that is missing; a header without rows makes a complete log
    // with an empty trace.
    std::string item;
  };
  const std::vector<Case> cases = {
      {"", "Landscape Threshold"},
      // Each threshold is tested before its prior.
      {kLandPrior + kNodePrior + kNodeThreshold + kHeader, "Landscape Threshold"},
      {kNodePrior + kLandThreshold + kHeader, "Landscape Prior"},
      {kLandPrior + kLandThreshold + kNodeThreshold + kHeader, "Node Prior"},
      {kLandPrior + kLandThreshold + kNodePrior + kHeader, "Node Threshold"},
      {kLandPrior + kLandThreshold + kNodePrior + kNodeThreshold, "Lh"},
      {kLandPrior + kLandThreshold + kNodePrior + kNodeThreshold + " Iteration\tLh\n", "Lh"},
      {kLandPrior + kLandThreshold + kNodePrior + kNodeThreshold + "Iteration Lh\n", "Lh"},
      // A prior line at the first column is not one.
      {"VR_LS_BL - gamma 2 3\n" + kLandThreshold + kNodePrior + kNodeThreshold + kHeader, "Landscape Prior"},
      {kLandPrior + kLandThreshold + "VRNode - exp 1\n" + kNodeThreshold + kHeader, "Node Prior"},
      // A TAB after "True Threshold" hides the landscape line but not the node line.
      {kLandPrior + "RJ Local LandscapeBL: True Threshold\t0.5\n" + kNodePrior + kNodeThreshold + kHeader,
       "Landscape Threshold"},
      // Nothing after the hyphen: no prior line.
      {"  VR_LS_BL - \n" + kLandThreshold + kNodePrior + kNodeThreshold + kHeader, "Landscape Prior"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadError(c.text), c.item + " could not be found in log flie " + LogPath()) << c.text;
  }
}

TEST(PassLogFileTest, FailuresNameTheFileAndLine) {
  struct Case {
    std::string text;
    std::string message;  // after the file name
  };
  // Several of these logs are also incomplete, yet the message is about the faulty line, so lines
  // are judged as they are read and completeness only afterwards. Parameters are split at single
  // spaces, so two spaces between 2 and 3 leave an empty field, which fails. The landscape line
  // takes the space after "True Threshold" as part of its label and the node line does not, hence
  // the leading space in the quoted node values.
  const std::vector<Case> cases = {
      {"  VR_LS_BL - gamma 2  3\n", ":1: a prior parameter must be a real number, found \"\""},
      {"  VR_LS_BL -  gamma 2 3\n", ":1: a prior parameter must be a real number, found \"gamma\""},
      {"  VR_LS_BL - gamma 2,5 3\n", ":1: a prior parameter must be a real number, found \"2,5\""},
      // The parameters are read before the name is looked at.
      {"\n  VRNode - nosuch 1 x\n", ":2: a prior parameter must be a real number, found \"x\""},
      // A faulty line fails even when a later one would replace it.
      {"  VR_LS_BL - gamma 2 x\n" + kSettings + kRows, ":1: a prior parameter must be a real number, found \"x\""},
      {"  VR_LS_BL - Gamma 2\n", ":1: the gamma prior takes 2 parameters, found 1: gamma prior (2.0)"},
      {"  VRNode - exp 1 2\n", ":1: the exp prior takes 1 parameter, found 2: exp prior (1.0, 2.0)"},
      {kLandPrior + "RJ Local LandscapeBL: True Threshold 0.5 per branch\n",
       ":2: the landscape threshold must be a real number, found \"0.5 per branch\""},
      {"RJ Local Node: True Threshold 0.25 0.5\n", ":1: the node threshold must be a real number, found \" 0.25 0.5\""},
      {"RJ Local Node: True Threshold  \n", ":1: the node threshold must be a real number, found \"  \""},
      {kSettings + "1\t1\n2 3\n", ":7: a row of the likelihood table needs its Lh value after a TAB, found \"2 3\""},
      {kSettings + kRows + "\n", ":11: a row of the likelihood table needs its Lh value after a TAB, found \"\""},
      {kSettings + "1\t-1.5e3\n2\tn/a\t3\n",
       ":7: the Lh value (second field of the row) must be a real number, found \"n/a\""},
      {kSettings + "1\t\t3\n", ":6: the Lh value (second field of the row) must be a real number, found \"\""},
      // Lines after the header are rows, whatever they look like.
      {kSettings + kRows + kLandPrior,
       ":11: a row of the likelihood table needs its Lh value after a TAB, found \"  VR_LS_BL - gamma 2 3\""},
      {kSettings + kLandThreshold,
       ":6: a row of the likelihood table needs its Lh value after a TAB, found \"RJ Local LandscapeBL: True Threshold 0.5\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadError(c.text), LogPath() + c.message) << c.text;
}

TEST(PassLogFileTest, FailsOnInvalidUtf8AndOnAMissingFile) {
  EXPECT_EQ(ReadError(kSettings + "1\t2\n2\t\xC3\x28\n"),
            LogPath() + ":7: invalid UTF-8 (byte 0xC3); the file must be UTF-8 text");
  EXPECT_EQ(ReadError("Comment \xFF\n" + kSettings + kRows),
            LogPath() + ":1: invalid UTF-8 (byte 0xFF); the file must be UTF-8 text");
  const std::string missing = "/nonexistent/run.log";
  // The braces are needed: with parentheses the statement would declare a variable called missing
  // instead of opening the file.
  EXPECT_EQ(test::ErrorOf([&] { PassLogFile{missing}; }), missing + ": cannot open: No such file or directory");
}

TEST(PassLogFileTest, PriorDescriptions) {
  struct Case {
    std::string line;
    std::string family;  // empty: the prior holds no distribution
    std::vector<double> params;
  };
  // An unknown family still counts as a prior line, so the log is complete but its prior is null.
  // A TAB does not separate fields: the name in that case is "gamma\t2", which is no known family.
  // Names are matched in either case and stored in lower case.
  const std::vector<Case> cases = {
      {"  VR_LS_BL - gamma 2 3", "gamma", {2, 3}},
      {"  VR_LS_BL - GAMMA 2 3", "gamma", {2, 3}},
      {"  VR_LS_BL - LogNormal -1 0.5", "lognormal", {-1, 0.5}},
      {"  VR_LS_BL - gamma 2 3   ", "gamma", {2, 3}},
      {"  VR_LS_BL - gamma 2 3\t", "gamma", {2, 3}},
      {"  VR_LS_BL - gamma 2 3 \t\u3000", "gamma", {2, 3}},
      {"  VR_LS_BL - uniform -inf INF", "uniform", {-INFINITY, INFINITY}},
      {"  VR_LS_BL - nosuch 1 2 3", "", {}},
      {"  VR_LS_BL - gamma\t2 3", "", {}},
      {"  VR_LS_BL -    ", "", {}},
      {"\u3000VR_LS_BL - weibull 1 2", "weibull", {1, 2}},
      {"\u00A0\u2003VR_LS_BL - chi 3", "chi", {3}},
  };
  for (const auto& c : cases) {
    PassLogFile log = Read(c.line + "\n" + kLandThreshold + kNodePrior + kNodeThreshold + kHeader);
    if (c.family.empty()) {
      EXPECT_EQ(log.LandPrior, nullptr) << c.line;
    } else {
      ASSERT_NE(log.LandPrior, nullptr) << c.line;
      EXPECT_EQ(log.LandPrior->Name(), c.family) << c.line;
      EXPECT_EQ(log.LandPrior->Paramters, c.params) << c.line;
    }
  }
}

TEST(PassLogFileTest, TheLastLineBeforeTheHeaderCounts) {
  PassLogFile known = Read("  VR_LS_BL - nosuch 1\n  VR_LS_BL - weibull 1 2\n" + kSettings);
  ASSERT_NE(known.LandPrior, nullptr);
  EXPECT_EQ(known.LandPrior->Name(), "gamma");

  // An unknown family replaces a known one too: after "exp 2" the "nosuch" line leaves the node
  // prior null instead of keeping the earlier value.
  PassLogFile laterKnown = Read(kLandThreshold + kNodeThreshold + "  VR_LS_BL - nosuch 1\n  VR_LS_BL - weibull 1 2\n" +
                                "  VRNode - exp 2\n  VRNode - nosuch\n" + kHeader);
  ASSERT_NE(laterKnown.LandPrior, nullptr);
  EXPECT_EQ(laterKnown.LandPrior->Name(), "weibull");
  EXPECT_EQ(laterKnown.NodePrior, nullptr);

  // kSettings ends with the header, so this cuts it off again. The new thresholds must stand
  // before the header, since behind it they would fail as table rows.
  PassLogFile thresholds = Read(kSettings.substr(0, kSettings.size() - kHeader.size()) +
                                "RJ Local LandscapeBL: True Threshold 7\nRJ Local Node: True Threshold 8\n" + kHeader);
  EXPECT_EQ(thresholds.LandThreshold, 7);
  EXPECT_EQ(thresholds.NodeThreshold, 8);
}

TEST(PassLogFileTest, ThresholdLines) {
  struct Case {
    std::string land;
    std::string node;
    double landValue;
    double nodeValue;
  };
  // The node label may be followed directly by its number, so "True Threshold3" gives 3. Blanks
  // before the label and after the colon may be TABs or Unicode spaces, and an infinite threshold
  // is accepted.
  const std::vector<Case> cases = {
      {"RJ Local LandscapeBL: True Threshold 0.5", "RJ Local Node: True Threshold 0.25", 0.5, 0.25},
      {"   RJ Local LandscapeBL:\t\tTrue Threshold    1e-3  ", "\tRJ Local Node:  True Threshold\t2", 1e-3, 2},
      {"RJ Local LandscapeBL: True Threshold -inf", "RJ Local Node: True Threshold3", -INFINITY, 3},
      {"\u3000RJ Local LandscapeBL:\u00A0True Threshold 4", "\u2028RJ Local Node:\u3000True Threshold\u20095", 4, 5},
  };
  for (const auto& c : cases) {
    PassLogFile log = Read(kLandPrior + c.land + "\n" + kNodePrior + c.node + "\n" + kHeader);
    EXPECT_EQ(log.LandThreshold, c.landValue) << c.land;
    EXPECT_EQ(log.NodeThreshold, c.nodeValue) << c.node;
  }
}

TEST(PassLogFileTest, TableRowsGiveTheirSecondField) {
  // The value is the text between the first and second TAB without the blanks around it, so the
  // third row gives 400. The first field may be text or empty.
  PassLogFile log = Read(kSettings + "first\t1.5\tx\ty\n\t-2 \n3\t  4e2\t\n4\tnan\n5\t6\r\n");
  ASSERT_EQ(log.Lh.size(), 5u);
  EXPECT_EQ(log.Lh[0], 1.5);
  EXPECT_EQ(log.Lh[1], -2);
  EXPECT_EQ(log.Lh[2], 400);
  EXPECT_TRUE(std::isnan(log.Lh[3]));
  EXPECT_EQ(log.Lh[4], 6);
}

TEST(PassLogFileTest, AHeaderOnTheLastLineGivesAnEmptyTrace) {
  for (const std::string& text : {kSettings, kSettings.substr(0, kSettings.size() - 1)}) {
    PassLogFile log = Read(text);
    EXPECT_TRUE(log.Lh.empty());
    EXPECT_TRUE(std::isnan(log.LhR2));
  }
}

TEST(PassLogFileTest, LineEndsDoNotChangeTheRecord) {
  const std::string lf = kSettings + kRows;
  PassLogFile reference = Read(lf);
  for (const char* end : {"\r\n", "\r"}) {
    std::string text;
    for (char c : lf) text += c == '\n' ? end : std::string(1, c);
    PassLogFile log = Read(text);
    EXPECT_EQ(log.LandPrior->Paramters, reference.LandPrior->Paramters);
    EXPECT_EQ(log.NodePrior->Paramters, reference.NodePrior->Paramters);
    EXPECT_EQ(log.LandThreshold, reference.LandThreshold);
    EXPECT_EQ(log.NodeThreshold, reference.NodeThreshold);
    EXPECT_EQ(log.Lh, reference.Lh);
    EXPECT_EQ(log.LhR2, reference.LhR2);
  }
}

TEST(PassLogFileTest, LagOneCorrelationOfTheTrace) {
  struct Case {
    std::vector<double> lh;
    double r2;  // NaN: undefined
  };
  const double nan = NAN;
  const double odd = -1234.5678;
  // The correlation is taken over neighbouring values, so n values give n - 1 pairs. The two pairs
  // of {1, 2, 3} lie on a line, which gives 1, while the single pair of {7, 8} has no spread,
  // which gives NaN. {5, 5, 5, 7} has constant first members and {7, 5, 5, 5} constant second
  // ones, so r is undefined there too. The alternating trace has r = -1, which squares to 1.
  const std::vector<Case> cases = {
      {{1, 2, 3, 4, 5}, 1},
      {{1, 2, 1, 2, 1}, 1},
      {{1, 3, 2, 5, 4}, 1.0 / 175},
      {{1, 2, 3}, 1},
      {{}, nan},
      {{7}, nan},
      {{7, 8}, nan},
      {{5, 5, 5, 5}, nan},
      // Ten equal values whose sum over ten is not exactly the value: still no correlation.
      {std::vector<double>(11, odd), nan},
      {{5, 5, 5, 7}, nan},
      {{7, 5, 5, 5}, nan},
      {{-3, INFINITY, -2, -4}, nan},
  };
  for (const auto& c : cases) {
    PassLogFile log = Read(kSettings + Lines(c.lh));
    ASSERT_EQ(log.Lh, c.lh);
    if (std::isnan(c.r2)) {
      EXPECT_TRUE(std::isnan(log.LhR2)) << Lines(c.lh) << log.LhR2;
    } else {
      EXPECT_NEAR(log.LhR2, c.r2, 1e-15) << Lines(c.lh);
      // The tolerance above would let a value slightly over 1 through, which no squared
      // correlation can be.
      EXPECT_LE(log.LhR2, 1.0);
    }
  }
}

// The double nearest to the exact r², bit for bit, where plain sums lose the last digits.
TEST(PassLogFileTest, LagOneCorrelationIsExactForNearlyDeterministicTraces) {
  struct Case {
    std::vector<double> lh;
    double r2;
  };
  const std::vector<Case> cases = {
      // Exactly linear with non-integer values: plain sums give 0.9999999999999998 here ...
      {{-2.2, -2.7, -3.2, -3.7, -4.2, -4.7, -5.2, -5.7}, 1.0},
      // ... and compensated sums centred on rounded means here and in the alternating trace.
      {{2.2, -0.2999999999999998, -2.8, -5.3}, 1.0},
      {{0.1, 0.7, 0.1, 0.7, 0.1, 0.7}, 1.0},
      // Nearly linear: plain sums miss by four and five units in the last place.
      {{-663.5, -661.999999, -660.5, -659.0}, 0.9999999999996667},
      {{-1981.1, -1979.6, -1978.1, -1976.59999, -1975.1}, 0.999999999984},
      // Squared deviations beyond the double range: r is still exactly -1.
      {{1e200, -1e200, 1e200, -1e200, 1e200}, 1.0},
  };
  for (const auto& c : cases) {
    PassLogFile log = Read(kSettings + Lines(c.lh));
    ASSERT_EQ(log.Lh, c.lh);
    std::ostringstream found;
    // The stream's default of six digits would print 0.9999999999996667 as 1 and hide the
    // difference.
    found.precision(17);
    found << log.LhR2;
    EXPECT_EQ(log.LhR2, c.r2) << Lines(c.lh) << "gives " << found.str();
  }
}

}  // namespace
