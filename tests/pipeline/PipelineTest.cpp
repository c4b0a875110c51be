// The post-processor on the two bundled runs, then the merger on its two reports: the merged
// counts must be what the reports' own Sig columns say, clade by clade, so the titles the two
// programs share cannot drift apart unseen. Then MorlanView: every output that states a run's
// convergence verdict and calibration note states the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "columns/ReportColumns.h"
#include "csv/ParsedTable.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace columns = morlan::columns;
using morlan::test::RunProgram;

std::int64_t Whole(const morlan::ParsedTable& table, std::size_t row, std::string_view column) {
  return std::get<std::int64_t>(table.At(row, table.ColumnIndex(column)));
}

TEST(PipelineTest, MergedCountsAreTheReportsSigColumns) {
  const morlan::test::ScratchDir dir("pipeline-test");
  for (const char* name : {"tree.nex", "run1.txt", "run1.log", "run2.txt", "run2.log"}) {
    fs::copy_file(fs::path(MORLAN_EXAMPLES) / name, dir.Path() / name);
  }
  for (const char* run : {"run1", "run2"}) {
    const auto result = RunProgram(MORLAN_POST_PROCESSOR,
                                   {"tree.nex", run + std::string(".txt"), run + std::string(".log")}, dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;
  }
  const auto merged = RunProgram(MERGE_MORLAN, {"run1.txt.csv", "run2.txt.csv"}, dir.Path());
  ASSERT_EQ(merged.Status, 0) << merged.Err;

  morlan::ParsedTable first = morlan::ReadCsvTable((dir.Path() / "run1.txt.csv").string());
  morlan::ParsedTable second = morlan::ReadCsvTable((dir.Path() / "run2.txt.csv").string());
  const morlan::ParsedTable out = morlan::ReadCsvTable((dir.Path() / "out.csv").string());
  second.KeyBy(columns::MD5_SUM);
  ASSERT_EQ(out.RowCount(), first.RowCount());
  std::int64_t significant = 0;
  for (std::size_t row = 0; row < out.RowCount(); ++row) {
    const std::string_view key = first.Text(row, first.ColumnIndex(columns::MD5_SUM));
    ASSERT_EQ(out.Text(row, 0), key);
    const std::size_t other = second.FindRow(key).value();
    const std::int64_t betas = Whole(first, row, columns::BETA_SIG) + Whole(second, other, columns::BETA_SIG);
    const std::int64_t scalars = Whole(first, row, columns::SCALAR_SIG) + Whole(second, other, columns::SCALAR_SIG);
    EXPECT_EQ(Whole(out, row, "No Sig Beta"), betas) << key;
    EXPECT_EQ(Whole(out, row, "No Sig Nodes"), scalars) << key;
    significant += betas + scalars;
  }
  // The example plants rate shifts, so the comparison is not over zeros alone.
  EXPECT_GT(significant, 0);
}

// What a program's summary says after "KEY: " on a line of its own; "" where it says nothing.
std::string Said(const std::string& err, const std::string& key) {
  const std::size_t at = err.find("\n" + key + ": ");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 3;
  return err.substr(from, err.find('\n', from) - from);
}

std::string TextCell(const morlan::ParsedTable& table, std::size_t row, std::string_view column) {
  const morlan::Cell cell = table.At(row, table.ColumnIndex(column));
  return std::holds_alternative<std::string>(cell) ? std::get<std::string>(cell) : "";
}

nlohmann::json PageData(const fs::path& page) {
  const std::string html = morlan::test::ReadText(page);
  const std::size_t from = html.find('>', html.find("id=\"data\"")) + 1;
  return nlohmann::json::parse(html.substr(from, html.find("</script>", from) - from));
}

// Each run's verdict and calibration note as its summary line, its record, the diagnostics CSV and
// the page give them, and the runs' as MorlanView's summary, the CSV and the page's header give them
// (the workflow's summary.csv takes the CSV's, checked by its own test).
TEST(PipelineTest, VerdictsAndCalibrationNotesAgreeInEveryOutput) {
  const struct {
    std::vector<std::string> Options;
    bool Converged;
  } cases[] = {{{}, true}, {{"--burnin", "95%"}, false}};
  for (const auto& c : cases) {
    const morlan::test::ScratchDir dir("pipeline-verdicts");
    for (const char* name : {"tree.nex", "run1.txt", "run1.log", "run2.txt", "run2.log"}) {
      fs::copy_file(fs::path(MORLAN_EXAMPLES) / name, dir.Path() / name);
    }
    std::vector<std::pair<std::string, std::string>> own;  // verdict, note
    for (const char* run : {"run1", "run2"}) {
      std::vector<std::string> arguments = c.Options;
      arguments.insert(arguments.end(), {"tree.nex", run + std::string(".txt"), run + std::string(".log")});
      const auto result = RunProgram(MORLAN_POST_PROCESSOR, arguments, dir.Path());
      ASSERT_EQ(result.Status, 0) << result.Err;
      own.emplace_back(Said(result.Err, "convergence"), Said(result.Err, "calibration"));
      const auto record =
          nlohmann::json::parse(morlan::test::ReadText(dir.Path() / (run + std::string(".txt.csv.json"))));
      EXPECT_EQ(record["trace"]["verdict"], own.back().first);
      EXPECT_EQ(record["trace"]["calibration"], own.back().second);
      EXPECT_EQ(record["trace"]["converged"], c.Converged);
      // The bundled example: converged, yet its tests assume more samples than its trace supports.
      EXPECT_EQ(own.back().first == "converged", c.Converged) << own.back().first;
      EXPECT_NE(own.back().second, "");
    }
    const auto view = RunProgram(MORLAN_VIEW, {"tree.nex", "run1.txt.csv", "run2.txt.csv"}, dir.Path());
    ASSERT_EQ(view.Status, 0) << view.Err;
    const morlan::ParsedTable diagnostics = morlan::ReadCsvTable((dir.Path() / "morlan-view-diagnostics.csv").string());
    const nlohmann::json page = PageData(dir.Path() / "morlan-view.html");
    std::size_t trace = 0, together = 0;
    for (std::size_t row = 0; row < diagnostics.RowCount(); ++row) {
      const std::string section = TextCell(diagnostics, row, "section");
      if (section == "trace") {
        ASSERT_LT(trace, own.size());
        EXPECT_EQ(TextCell(diagnostics, row, "verdict"), own[trace].first);
        EXPECT_EQ(TextCell(diagnostics, row, "calibration"), own[trace].second);
        EXPECT_EQ(page["traces"][trace]["verdict"], own[trace].first);
        EXPECT_EQ(page["traces"][trace]["calibration"], own[trace].second);
        EXPECT_EQ(page["runs"][trace]["converged"], c.Converged);
        ++trace;
      } else if (section == "runs") {
        ++together;
        EXPECT_EQ(TextCell(diagnostics, row, "verdict"), Said(view.Err, "convergence"));
        EXPECT_EQ(TextCell(diagnostics, row, "calibration"), Said(view.Err, "calibration"));
        EXPECT_EQ(page["verdict"], Said(view.Err, "convergence"));
        EXPECT_EQ(page["calibration"], Said(view.Err, "calibration"));
        EXPECT_EQ(page["verdict"] == "converged", c.Converged);
        EXPECT_EQ(page["calibration"], "run1.txt: " + own[0].second + "; run2.txt: " + own[1].second);
      }
    }
    EXPECT_EQ(trace, own.size());
    EXPECT_EQ(together, 1u);
  }
}

}  // namespace
