// The study page: the analysis page's tree and modules over the drawn tree's data, and beside it
// the study's own data (the analyses, the matrix's clades and their cells), both embedded as JSON.
#include <ostream>

#include "study/Study.h"
#include "study/StudyPageTemplate.h"

namespace morlan {

namespace {

constexpr std::string_view VIEW_MARK = "/*MORLAN_VIEW_DATA*/";
constexpr std::string_view STUDY_MARK = "/*MORLAN_STUDY_DATA*/";

void AppendField(std::string& out, std::string_view key, std::string_view text) {
  out += ",\"";
  out += key;
  out += "\":";
  AppendString(out, text);
}

void AppendCount(std::string& out, std::string_view key, std::size_t value) {
  out += ",\"";
  out += key;
  out += "\":" + std::to_string(value);
}

void AppendAnalyses(std::string& out, const Study& study) {
  out += "\"analyses\":[";
  for (const StudyAnalysis& a : study.Analyses) {
    if (out.back() != '[') out += ",\n";
    out += "{\"name\":";
    AppendString(out, a.Name);
    AppendField(out, "page", a.Page);
    AppendField(out, "tree", a.TreeFile);
    AppendField(out, "verdict", a.Verdict);
    AppendField(out, "calibration", a.Calibration);
    AppendCount(out, "runs", a.Runs);
    AppendCount(out, "samples", static_cast<std::size_t>(a.Samples));
    AppendCount(out, "warnings", a.Warnings);
    AppendCount(out, "beta", a.BetaClades);
    AppendCount(out, "faster", a.FasterClades);
    AppendCount(out, "slower", a.SlowerClades);
    out += '}';
  }
  out += "],\n";
}

// Each matrix clade, with its node on the drawn tree (-1: not in it), and its cells: four values an
// analysis (beta's and scale factor's runs significant, their means), all null where the analysis's
// tree lacks the clade.
void AppendMatrix(std::string& out, const Study& study) {
  std::vector<std::int64_t> nodeOf(study.Clades.size(), -1);
  for (std::size_t node = 0; node < study.CladeOfNode.size(); ++node)
    nodeOf[study.CladeOfNode[node]] = static_cast<std::int64_t>(node);
  std::string cells = "\"cells\":[";
  out += "\"clades\":[";
  for (std::size_t clade : MatrixClades(study)) {
    if (out.back() != '[') out += ",\n", cells += ",\n";
    const StudyClade& c = study.Clades[clade];
    out += "{\"key\":";
    AppendString(out, c.Key);
    AppendField(out, "label", c.Label);
    AppendCount(out, "taxa", static_cast<std::size_t>(c.Taxa));
    out += ",\"node\":" + std::to_string(nodeOf[clade]) + '}';
    cells += '[';
    for (const StudyAnalysis& a : study.Analyses) {
      if (cells.back() != '[') cells += ',';
      const CladeValues& v = a.Values[clade];
      if (!v.InTree) {
        cells += "null,null,null,null";
        continue;
      }
      cells += std::to_string(v.BetaRuns) + ',' + std::to_string(v.ScalarRuns) + ',';
      AppendNumber(cells, v.BetaMean, 4);
      cells += ',';
      AppendNumber(cells, v.ScalarMean, 4);
    }
    cells += ']';
  }
  out += "],\n" + cells + "]";
}

std::string StudyData(const Study& study) {
  std::string out = "{";
  AppendAnalyses(out, study);
  AppendMatrix(out, study);
  return out + "}";
}

}  // namespace

void WriteStudyPage(const Study& study, std::ostream& out) {
  const std::string_view page = STUDY_PAGE_TEMPLATE;
  const std::size_t view = page.find(VIEW_MARK), mark = page.find(STUDY_MARK);
  out << page.substr(0, view) << PageData(*study.Drawn, Diagnose(*study.Drawn, {}))
      << page.substr(view + VIEW_MARK.size(), mark - view - VIEW_MARK.size()) << StudyData(study)
      << page.substr(mark + STUDY_MARK.size());
}

}  // namespace morlan
