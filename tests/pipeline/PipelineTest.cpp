// The post-processor on the two bundled runs, then the merger on its two reports: the merged
// counts must be what the reports' own Sig columns say, clade by clade, so the titles the two
// programs share cannot drift apart unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
