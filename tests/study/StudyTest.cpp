// The matrix and the comparison on a hand-built study: four clades, two analyses whose trees share
// all but one clade, values chosen so that every case of the comparison shows.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "study/Study.h"

namespace {

using morlan::CladeValues;
using morlan::SignificantIn;

CladeValues Values(int betaRuns, int scalarRuns, double betaMean, double scalarMean) {
  CladeValues v;
  v.BetaRuns = betaRuns, v.ScalarRuns = scalarRuns, v.BetaMean = betaMean, v.ScalarMean = scalarMean;
  v.InTree = true;
  return v;
}

// Clade 0: significant in both (scale factors 4 and 1: log2 ratio 2); clade 1: in the first alone
// (betas 0.5 and -0.5); clade 2: in neither; clade 3: in the second alone, absent from the first's
// tree (no difference to rank).
morlan::Study PairOfAnalyses() {
  morlan::Study study;
  study.Clades = {
      {"k0", "A … D (4 taxa)", 4}, {"k1", "A … B (2 taxa)", 2}, {"k2", "C", 1}, {"k3", "B … C (2 taxa)", 2}};
  morlan::StudyAnalysis first, second;
  first.Name = "body_size", first.Runs = 2;
  first.Values = {Values(0, 2, 0.0, 4.0), Values(1, 0, 0.5, 1.0), Values(0, 0, 0.1, 1.1), CladeValues{}};
  second.Name = "diet", second.Runs = 4;
  second.Values = {Values(0, 1, 0.0, 1.0), Values(0, 0, -0.5, 1.5), Values(0, 0, 0.1, 1.1), Values(3, 0, 0.2, 1.0)};
  study.Analyses = {first, second};
  return study;
}

std::string CsvText(const morlan::CsvTable& table) {
  std::ostringstream out;
  morlan::WriteCsvTable(table, out, "\n");
  return out.str();
}

TEST(StudyMatrix, TheCladesSignificantInSomeAnalysisAndHowManyShareThem) {
  const morlan::Study study = PairOfAnalyses();
  EXPECT_EQ(morlan::MatrixClades(study), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(morlan::SharedBy(study, 0), 2U);
  EXPECT_EQ(morlan::SharedBy(study, 1), 1U);
  EXPECT_EQ(morlan::SharedBy(study, 2), 0U);
}

TEST(StudyMatrix, TidyTableHasARowPerCladeAndAnalysisAndLeavesAbsentCladesEmpty) {
  EXPECT_EQ(
      CsvText(morlan::MakeStudyTable(PairOfAnalyses())),
      "analysis,md5,n_taxa,label,analyses,runs,beta_sig_runs,scalar_sig_runs,beta_mean,scalar_mean,beta_pp,scalar_pp\n"
      "body_size,k0,4,A … D (4 taxa),2,2,0,2,0.0,4.0,0.0,0.0\n"
      "diet,k0,4,A … D (4 taxa),2,4,0,1,0.0,1.0,0.0,0.0\n"
      "body_size,k1,2,A … B (2 taxa),1,2,1,0,0.5,1.0,0.0,0.0\n"
      "diet,k1,2,A … B (2 taxa),1,4,0,0,-0.5,1.5,0.0,0.0\n"
      "body_size,k3,2,B … C (2 taxa),1,2,,,,,,\n"
      "diet,k3,2,B … C (2 taxa),1,4,3,0,0.2,1.0,0.0,0.0\n");
}

TEST(StudyComparison, BothThenEachAloneWithTheDifferencesRanked) {
  const morlan::Study study = PairOfAnalyses();
  const std::vector<morlan::Difference> rows = morlan::CompareAnalyses(study, 0, 1);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].Clade, 0U);
  EXPECT_EQ(rows[0].In, SignificantIn::Both);
  EXPECT_DOUBLE_EQ(rows[0].ScalarLog2Ratio, 2.0);
  EXPECT_EQ(rows[1].Clade, 1U);
  EXPECT_EQ(rows[1].In, SignificantIn::First);
  EXPECT_DOUBLE_EQ(rows[1].BetaDifference, 1.0);
  EXPECT_EQ(rows[2].Clade, 3U);
  EXPECT_EQ(rows[2].In, SignificantIn::Second);
  EXPECT_TRUE(std::isnan(rows[2].ScalarLog2Ratio));
  // |log2 ratio|: 2 for clade 0, log2(1/1.5) for clade 1; |beta difference|: 0 and 1.
  EXPECT_EQ(rows[0].ScalarRank, 1U);
  EXPECT_EQ(rows[1].ScalarRank, 2U);
  EXPECT_EQ(rows[0].BetaRank, 2U);
  EXPECT_EQ(rows[1].BetaRank, 1U);
  EXPECT_EQ(rows[2].ScalarRank, 0U);
  EXPECT_EQ(rows[2].BetaRank, 0U);
  // The other way round, the same clades with the roles swapped.
  const std::vector<morlan::Difference> back = morlan::CompareAnalyses(study, 1, 0);
  ASSERT_EQ(back.size(), 3U);
  EXPECT_EQ(back[1].Clade, 3U);
  EXPECT_EQ(back[1].In, SignificantIn::First);
  EXPECT_DOUBLE_EQ(back[0].ScalarLog2Ratio, -2.0);
}

TEST(StudyComparison, TableNamesBothAnalysesAndLeavesUnknownRanksEmpty) {
  const std::string text = CsvText(morlan::MakeComparisonTable(PairOfAnalyses(), 0, 1));
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "md5,n_taxa,label,significant_in,first,second,first_beta_sig_runs,second_beta_sig_runs,"
            "first_scalar_sig_runs,second_scalar_sig_runs,first_scalar_mean,second_scalar_mean,scalar_log2_ratio,"
            "scalar_rank,first_beta_mean,second_beta_mean,beta_difference,beta_rank");
  EXPECT_NE(text.find("\nk0,4,A … D (4 taxa),both,body_size,diet,0,0,2,1,4.0,1.0,2.0,1,0.0,0.0,0.0,2\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nk3,2,B … C (2 taxa),second,body_size,diet,0,3,0,0,,1.0,,,,0.2,,\n"), std::string::npos)
      << text;
}

}  // namespace
