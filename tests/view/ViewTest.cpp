// The viewer's library: clade keys node by node, the join of a report to its tree, the tidy
// table and the annotated tree's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>

#include "burnin/BurnIn.h"
#include "clade/CladeKey.h"
#include "csv/CsvTable.h"
#include "csv/ParsedTable.h"
#include "tests/support/PercentBurnIn.h"
#include "tests/support/TestSupport.h"
#include "tree/NexusReader.h"
#include "view/View.h"

namespace fs = std::filesystem;

namespace morlan {
namespace {

const fs::path DATA = fs::path(MORLAN_TEST_DATA) / "report";

Tree ReadTree(std::string_view newick) { return std::move(ReadTrees(newick, "t.tre").at(0)); }

// Keys straight from each node's own name list, sorted: what the post-processor's report holds.
std::vector<std::string> KeysByBruteForce(const Tree& tree) {
  std::vector<std::string> keys;
  for (const Node& node : tree) {
    std::vector<std::string> names = node.GetTaxaList();
    std::sort(names.begin(), names.end());
    const std::vector<std::string_view> views(names.begin(), names.end());
    keys.push_back(GetMD5Sum(views));
  }
  return keys;
}

TEST(CladeKeys, EqualTheKeysOfEachNodesSortedNames) {
  // Code-point order (T10 before T9, Zea before abies), a polytomy, a ladder and a node of one child.
  for (std::string_view newick : {"((T9:1,T10:1):1,(Zea:1,abies:1,B:1):1,a:2);", "(((((e,d),c),b),a),f);",
                                  "(x,(y,(z,(w,v))));", "(A,B,C,D,E,F,G,H);", "((a,b));"}) {
    const Tree tree = ReadTree(newick);
    EXPECT_EQ(GetCladeKeys(tree), KeysByBruteForce(tree)) << newick;
  }
}

TEST(CladeKeys, EqualTheReportsMd5Sums) {
  const Trees trees((DATA / "tree.nex").string());
  auto report = ReadCsvTable((DATA / "expected-report.csv").string());
  const std::size_t md5 = report.ColumnIndex("Md5 Sum");
  const std::vector<std::string> keys = GetCladeKeys(trees.TreeList.at(0));
  ASSERT_EQ(keys.size(), report.RowCount());
  for (std::size_t row = 0; row < keys.size(); ++row) EXPECT_EQ(keys[row], report.Text(row, md5)) << row;
}

class ViewOfTheSmallRun : public ::testing::Test {
 protected:
  View view_ = LoadView((DATA / "tree.nex").string(), {(DATA / "expected-report.csv").string()});
};

TEST_F(ViewOfTheSmallRun, TidyTableHasOneRowPerCladeWithPlainTitles) {
  std::ostringstream out;
  WriteCsvTable(MakeTidyTable(view_), out, "\n");
  const std::string text = out.str();
  // Node 1 is the clade {A, B}: 2 of 4 samples have a beta, 1 of 4 a scale factor. Without a
  // record there is no ESS to test over.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1),
            "run,id,parent_id,md5,n_taxa,label,beta_pp,scalar_pp,beta_mean,scalar_mean,beta_z,scalar_z,beta_sig,"
            "scalar_sig,beta_z_ess,scalar_z_ess,beta_sig_ess,scalar_sig_ess,scalar_mean_present,scalar_median_present,"
            "scalar_hpd_low,scalar_hpd_high,beta_mean_present,beta_median_present,beta_hpd_low,beta_hpd_high\n"
            "expected-report,0,0,902fbdd2b1df0c4f70b4a5d23525e932,3,A \u2026 C (3 taxa),0.0,0.0,0.0,1.0,0.0,0.0,0,0,,,,"
            ",,,,,,,,\n"
            "expected-report,1,0,b86fc6b051f63d73de262d4c34e3a0a9,2,A \u2026 B (2 taxa),0.5,0.25,0.25,1.5,"
            "0.99713876380658,0.0,0,0,,,,,,,,,,,,\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

TEST_F(ViewOfTheSmallRun, AnnotatedTreeCarriesEveryNodesValuesAndNoTrailingComma) {
  std::ostringstream out;
  WriteAnnotatedTree(view_, out);
  const std::string text = out.str();
  EXPECT_NE(text.find("\tTRANSLATE\n\t\t1 A,\n\t\t2 B,\n\t\t3 C\n\t;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TREE small = [&R] ((1[&id=2,md5=\"7fc56270e7a70fa81a5935b72eacbe29\",n_taxa=1,label=\"A\","),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(",beta_sig=0,beta_sig_runs=0,scalar_sig=0,scalar_sig_runs=0];\nEND;\n"), std::string::npos)
      << text;
}

std::string WithoutComments(const std::string& line) {
  std::string text;
  int depth = 0;
  for (char c : line) {
    depth += c == '[' ? 1 : 0;
    if (depth == 0) text += c;
    depth -= c == ']' ? 1 : 0;
  }
  return text;
}

// The TREE lines of an annotated tree, and each with its lengths and tip numbers left out.
std::pair<std::vector<std::string>, std::vector<std::string>> TreeLines(const std::string& nexus) {
  std::pair<std::vector<std::string>, std::vector<std::string>> lines;
  std::istringstream in(nexus);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("\tTREE ")) continue;
    lines.first.push_back(line + "\n");
    std::string annotations;
    for (std::size_t open = line.find('['); open != std::string::npos; open = line.find('[', open + 1)) {
      annotations += line.substr(open, line.find(']', open) - open + 1);
    }
    lines.second.push_back(annotations);
  }
  return lines;
}

// The small run's "Mean Scalar" is 1.5 on {A, B} and on A, 1 elsewhere. A mean that is not a
// number draws the branch at its input length. A report made with --propagate holds each branch's
// effective factor (the product of the factors above it) in the same column, so the same
// multiplication applies: below a factor of 2 on {A, B}, A's 1.5 becomes 3 and B's 1 becomes 2.
TEST_F(ViewOfTheSmallRun, RateScaledTreeStretchesEveryBranchByItsMeanScalar) {
  const struct {
    const char* Name;
    std::vector<std::vector<double>> Scalars;  // per run, per node in preorder: root, {A, B}, A, B, C
    const char* Newick;
  } cases[] = {
      {"the report as is", {{1.0, 1.5, 1.5, 1.0, 1.0}}, "((A:1.5,B:2.0):1.5,C:3.0);\n"},
      {"the mean over two runs",
       {{1.0, 1.5, 1.5, 1.0, 1.0}, {1.0, 2.5, 0.5, 1.0, 1.0}},
       "((A:1.0,B:2.0):2.0,C:3.0);\n"},
      {"no number in any run", {{7.0, NAN, NAN, 1.0, 0.5}, {7.0, NAN, NAN, 1.0, 0.5}}, "((A:1.0,B:2.0):1.0,C:1.5);\n"},
      {"a report made with --propagate", {{1.0, 2.0, 3.0, 2.0, 1.0}}, "((A:3.0,B:4.0):2.0,C:3.0);\n"},
  };
  for (const auto& c : cases) {
    View view = LoadView((DATA / "tree.nex").string(), {(DATA / "expected-report.csv").string()});
    view.Runs.assign(c.Scalars.size(), RunReport(view_.Runs.front()));
    for (std::size_t r = 0; r < c.Scalars.size(); ++r) {
      for (std::size_t node = 0; node < view.TheTree.Size(); ++node)
        view.Runs[r].Nodes[node].ScalarMean = c.Scalars[r][node];
    }
    std::ostringstream newick;
    WriteRateScaledNewick(view, newick);
    EXPECT_EQ(newick.str(), c.Newick) << c.Name;
    // The NEXUS file's second tree: the same annotations as the first, the lengths of the Newick.
    std::ostringstream nexus;
    WriteAnnotatedTree(view, nexus);
    const auto [trees, lengths] = TreeLines(nexus.str());
    ASSERT_EQ(trees.size(), 2u) << nexus.str();
    EXPECT_EQ(trees[0].substr(0, trees[0].find(" = ")), "\tTREE small") << c.Name;
    EXPECT_EQ(trees[1].substr(0, trees[1].find(" = ")), "\tTREE rate.scaled") << c.Name;
    EXPECT_EQ(lengths[0], lengths[1]) << c.Name;  // the annotations alone
    std::string numbered = c.Newick;
    for (const auto& [name, number] : {std::pair{'A', '1'}, {'B', '2'}, {'C', '3'}})
      numbered[numbered.find(name)] = number;
    EXPECT_EQ(WithoutComments(trees[1]), "\tTREE rate.scaled =  " + numbered) << c.Name;
  }
}

std::vector<std::string> SplitAtCommas(const std::string& line) {
  std::vector<std::string> cells(1);
  for (char c : line) {
    if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// The small run's report with every row's "Sample Size" set to `samples` and node 1's "P == 0"
// and "P == 1" to `absent`.
std::string ReportWithShares(const std::string& absent, const std::string& samples) {
  std::istringstream in(test::ReadText(DATA / "expected-report.csv"));
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> titles = SplitAtCommas(line);
  const auto column = [&](const char* title) {
    return std::find(titles.begin(), titles.end(), title) - titles.begin();
  };
  std::string text = line + "\n";
  while (std::getline(in, line)) {
    std::vector<std::string> cells = SplitAtCommas(line);
    cells[column("Sample Size")] = samples;
    if (cells[column("ID")] == "1") cells[column("P == 0")] = cells[column("P == 1")] = absent;
    text += cells.front();
    for (std::size_t k = 1; k < cells.size(); ++k) text += "," + cells[k];
    text += "\n";
  }
  return text;
}

// A report's "P == 0" is a count over the samples written as a real; 1 - it has float artefacts
// (1 - 0.987 is 0.013000000000000012) that the tidy table's shares must not carry.
TEST(TidyTable, SharesAreCountsOverTheSamples) {
  const struct {
    const char* Absent;
    const char* Samples;
    const char* Present;
  } cases[] = {{"0.987", "1000", "0.013"}, {"0.9", "1000", "0.1"}, {"0.7", "10", "0.3"}};
  const test::ScratchDir dir("tidy-shares");
  for (const auto& c : cases) {
    const std::string report = dir.Write("shares.csv", ReportWithShares(c.Absent, c.Samples));
    const std::string tidy = (dir.Path() / "tidy.csv").string();
    WriteCsvTable(MakeTidyTable(LoadView((DATA / "tree.nex").string(), {report})), tidy);
    const ParsedTable table = ReadCsvTable(tidy);
    ASSERT_EQ(table.Text(1, table.ColumnIndex("id")), "1");
    EXPECT_EQ(table.Text(1, table.ColumnIndex("beta_pp")), c.Present) << "P == 0 of " << c.Absent;
    EXPECT_EQ(table.Text(1, table.ColumnIndex("scalar_pp")), c.Present) << "P == 1 of " << c.Absent;
  }
}

// Runs made by hand from the small run: node 1 ({A, B}) gets each run's share and significance.
struct AgreementCase {
  const char* Name;
  std::vector<double> Shares;
  std::vector<bool> Sig;
  Agreement Wanted;
  std::size_t Entering;  // clades in the average SD: node 1 and node 2, whose scalar share is 0.5
};

TEST_F(ViewOfTheSmallRun, AgreementOfTheRunsCladeByClade) {
  const std::vector<AgreementCase> cases = {
      {"runs that agree", {0.9, 0.9, 0.9}, {true, true, true}, {0.9, 0.9, 0.9, 0.0, 3, false}, 2},
      {"a run that drifted to another clade",
       {0.9, 0.9, 0.0},
       {true, true, false},
       {0.6, 0.0, 0.9, 0.51961524227066325, 2, true},
       2},
      {"a clade at 0.15 in one run only: it enters though its mean is 0.05",
       {0.15, 0.0, 0.0},
       {false, false, false},
       {0.05, 0.0, 0.15, 0.086602540378443865, 0, false},
       2},
      {"a clade present in one run only at 0.05",
       {0.05, 0.0, 0.0},
       {false, false, false},
       {0.05 / 3, 0.0, 0.05, 0.028867513459481291, 0, false},
       1},
  };
  for (const AgreementCase& c : cases) {
    View view = LoadView((DATA / "tree.nex").string(), {(DATA / "expected-report.csv").string()});
    view.Runs.assign(c.Shares.size(), RunReport(view_.Runs.front()));
    for (std::size_t r = 0; r < c.Shares.size(); ++r) {
      view.Runs[r].Name = "run" + std::to_string(r + 1);
      view.Runs[r].Nodes[1].ScalarPP = c.Shares[r];
      view.Runs[r].Nodes[1].ScalarSig = c.Sig[r];
    }
    const Diagnostics d = Diagnose(view, {});
    const Agreement& a = d.Scalar[1];
    EXPECT_DOUBLE_EQ(a.Mean, c.Wanted.Mean) << c.Name;
    EXPECT_DOUBLE_EQ(a.Min, c.Wanted.Min) << c.Name;
    EXPECT_DOUBLE_EQ(a.Max, c.Wanted.Max) << c.Name;
    EXPECT_NEAR(a.Sd, c.Wanted.Sd, 1e-12) << c.Name;
    EXPECT_EQ(a.SigRuns, c.Wanted.SigRuns) << c.Name;
    EXPECT_EQ(a.Split, c.Wanted.Split) << c.Name;
    // Node 2's scalar share is 0.5 in every run: it enters the average with an SD of 0.
    EXPECT_EQ(d.ScalarAverageSd.Clades, c.Entering) << c.Name;
    EXPECT_NEAR(*d.ScalarAverageSd.Value, c.Entering == 2 ? c.Wanted.Sd / 2 : 0.0, 1e-12) << c.Name;
    // Split clades lead the diagnostics table.
    EXPECT_EQ(NodesSplitFirst(d, view.TheTree.Size()).front(), c.Wanted.Split ? 1u : 0u) << c.Name;
    EXPECT_TRUE(d.Traces.empty() && !d.Rhat && !d.Runs && d.Calibration.empty()) << c.Name;
  }
}

// The small run's log with a likelihood table of `rows` rows, iterations 1, 2, ...
std::string LogOfRows(std::size_t rows) {
  const std::string log = test::ReadText(DATA / "run.log");
  std::string text = log.substr(0, log.find('\n', log.find("Iteration")) + 1);
  for (std::size_t row = 1; row <= rows; ++row) text += std::to_string(row) + "\t" + std::to_string(row % 7) + "\t0\n";
  return text;
}

// The report's test with a node's own ESS in place of S x (1 - LhR2), by hand: SD = sqrt(0.3 x
// 0.7 / n), Z = (0.3 - P) / SD.
TEST(TestOverEss, TheReportsTestOverTheNodesOwnEss) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double observed, expected;
    std::optional<double> ess;
    double z;
    std::optional<bool> sig;
  } cases[] = {
      {0.0, 0.1, 50.0, 0.0, false},                 // never present
      {1.0, 0.1, std::nullopt, 0.0, true},          // always present: no spread, as the report takes it
      {0.3, 0.1, std::nullopt, nan, std::nullopt},  // no ESS known
      {0.3, 0.1, 100.0, 4.364357804719848, true},
      {0.3, 0.25, 100.0, 1.0910894511799618, false},
      {0.3, 0.25, 900.0, 3.2732683535398852, true},  // the same shares over more independent samples
  };
  for (const auto& c : cases) {
    const EssTest test = TestOverEss(c.observed, c.expected, c.ess);
    if (std::isnan(c.z)) {
      EXPECT_TRUE(std::isnan(test.Z)) << c.observed;
    } else {
      EXPECT_NEAR(test.Z, c.z, 1e-12) << c.observed << " " << c.expected;
    }
    EXPECT_EQ(test.Significant, c.sig) << c.observed << " " << c.expected;
  }
}

// The record's ESS of each parameter's presence tests that parameter: every node's beta over 100
// independent samples, its scale factor over 900. Node 1's beta and node 2's scale factor are
// present in half the samples, where a quarter is expected.
TEST_F(ViewOfTheSmallRun, EachParameterIsTestedOverItsOwnPresenceEss) {
  RunRecord record;
  record.Nodes = view_.Runs[0].Nodes.size();
  record.PresenceEss = {{1, view_.Keys[1], 100.0, 900.0}, {2, view_.Keys[2], 100.0, 900.0}};
  ApplyRecords(view_, {record});
  const NodeValues& beta = view_.Runs[0].Nodes[1];
  const NodeValues& scalar = view_.Runs[0].Nodes[2];
  EXPECT_EQ(beta.BetaZEss, TestOverEss(0.5, 0.25, 100.0).Z);
  EXPECT_EQ(scalar.ScalarZEss, TestOverEss(0.5, 0.25, 900.0).Z);
  EXPECT_NE(TestOverEss(0.5, 0.25, 100.0).Z, TestOverEss(0.5, 0.25, 900.0).Z);
}

// P% of the table's rows rounded down, as the post-processor drops samples.
TEST(TraceBurnIn, APercentageDropsThatShareOfTheRowsRoundedDown) {
  const test::ScratchDir dir("trace-burn-in");
  std::ostringstream messages;
  Warnings warnings(messages, false);
  for (const test::PercentBurnIn& c : test::kPercentBurnIns) {
    const RunTrace trace =
        ReadTrace(dir.Write("run.log", LogOfRows(c.Count)), ParseBurnIn(std::string(c.Percent) + "%"), warnings);
    EXPECT_EQ(trace.BurnRows, c.Dropped) << c.Percent << "% of " << c.Count;
    EXPECT_EQ(trace.Kept().size(), c.Count - c.Dropped) << c.Percent << "% of " << c.Count;
  }
}

TEST_F(ViewOfTheSmallRun, OneReportHasNoAgreementRows) {
  const Diagnostics d = Diagnose(view_, {});
  EXPECT_TRUE(d.Beta.empty() && d.Scalar.empty());
  std::ostringstream out;
  WriteCsvTable(MakeDiagnosticsTable(view_, d), out, "\n");
  const std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// Each run's record closes its row of the diagnostics table (before the calibration note): its
// trace row with logs, a "run" row of its own without; a run without a record leaves those cells empty.
TEST_F(ViewOfTheSmallRun, DiagnosticsRowsCloseWithEachRunsRecord) {
  RunRecord record;
  record.BurnInGiven = "25%";
  record.Propagate = true;
  record.WarningsPerKind = {{"Lh differs", 7}, {"trees unused", 1}};
  record.VarRates.Sha256 = std::string(64, 'a');
  record.Log.Sha256 = std::string(64, 'b');
  View& view = view_;
  view.Runs.push_back(view.Runs.front());
  view.Runs[0].Name = "recorded";
  view.Runs[0].Record = record;
  // Whole numbers stay whole in columns that other rows leave empty.
  const std::string recorded = view.Runs[0].File + ".json,8,1,25%," + record.VarRates.Sha256 + "," + record.Log.Sha256;
  const test::ScratchDir dir("diagnostics-records");
  std::ostringstream messages;
  Warnings warnings(messages, false);
  const std::string log = dir.Write("run.log", LogOfRows(40));
  std::vector<RunTrace> traces = {ReadTrace(log, {}, warnings), ReadTrace(log, {}, warnings)};
  const struct {
    std::vector<RunTrace> Traces;
    std::string Section;
  } cases[] = {{{}, "run"}, {traces, "trace"}};
  for (const auto& c : cases) {
    std::ostringstream out;
    WriteCsvTable(MakeDiagnosticsTable(view, Diagnose(view, c.Traces)), out, "\n");
    std::istringstream lines(out.str());
    std::vector<std::string> rows;
    // Each row without its last cell, the trace's calibration note (a text in quotes, or empty).
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("run,") && !line.starts_with("trace,")) continue;
      rows.push_back(line.substr(0, line.ends_with('"') ? line.rfind(",\"") : line.rfind(',')));
    }
    ASSERT_EQ(rows.size(), 2u) << out.str();
    EXPECT_TRUE(rows[0].starts_with(c.Section + ",recorded,")) << rows[0];
    EXPECT_TRUE(rows[0].ends_with("," + recorded)) << rows[0];
    EXPECT_TRUE(rows[1].starts_with(c.Section + ",expected-report,")) << rows[1];
    EXPECT_TRUE(rows[1].ends_with(",,,,,,")) << rows[1];
  }
}

}  // namespace
}  // namespace morlan
