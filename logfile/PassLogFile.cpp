#include "logfile/PassLogFile.h"

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "logfile/LinePattern.h"
#include "text/TextInput.h"
#include "text/Warnings.h"

namespace morlan {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fields between single blanks: two blanks in a row make an empty field, TABs do not split.
std::vector<std::string_view> SplitAtBlanks(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t blank; (blank = text.find(' ')) != std::string_view::npos; text.remove_prefix(blank + 1)) {
    fields.push_back(text.substr(0, blank));
  }
  fields.push_back(text);
  return fields;
}

// The family word of a prior description as the file spells it, for messages about the prior.
std::string FamilyWord(std::string_view description) {
  return std::string(SplitAtBlanks(TrimTrailingSpace(description)).front());
}

// The second TAB-separated field of a table row, found without splitting the rest of the row.
std::optional<std::string_view> SecondField(std::string_view row) {
  std::size_t tab = row.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  row.remove_prefix(tab + 1);
  return row.substr(0, row.find('\t'));
}

std::optional<std::int64_t> RowIteration(std::string_view row) {
  std::int64_t iteration = 0;
  if (ParseWhole(row.substr(0, row.find('\t')), iteration) != WholeText::Ok) return std::nullopt;
  return iteration;
}

bool AllEqual(std::span<const double> values) {
  for (double v : values) {
    if (v != values.front()) return false;
  }
  return true;
}

double Mean(std::span<const double> values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// Pearson r of each value with its successor, each series centred on its own mean, clipped
// and squared. Undefined (NaN) for fewer than three values or a constant series; the mean of
// equal values need not be exact, so constancy is tested rather than left to the arithmetic.
double LagOneR2(const std::vector<double>& lh) {
  if (lh.size() < 3) return kNaN;
  std::span<const double> a(lh.data(), lh.size() - 1);
  std::span<const double> b(lh.data() + 1, lh.size() - 1);
  if (AllEqual(a) || AllEqual(b)) return kNaN;
  const double meanA = Mean(a), meanB = Mean(b);
  double sumAB = 0.0, sumAA = 0.0, sumBB = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double da = a[i] - meanA, db = b[i] - meanB;
    sumAB += da * db;
    sumAA += da * da;
    sumBB += db * db;
  }
  double r = sumAB / std::sqrt(sumAA * sumBB);
  if (r > 1.0) r = 1.0;
  if (r < -1.0) r = -1.0;
  return r * r;
}

}  // namespace

PassLogFile::PassLogFile(std::string FileName) : PassLogFile(InputText::ReadFile(std::move(FileName))) {}

PassLogFile::PassLogFile(const InputText& input, std::optional<std::int64_t> keepFrom) : FlieName(input.Name()) {
  pass_file(input.Text(), keepFrom);
  check_info();
  post_process();
}

void PassLogFile::pass_file(std::string_view text, std::optional<std::int64_t> keepFrom) {
  LineReader lines(text);
  std::string_view line;
  // The patterns exclude one another, so testing each in turn sets at most one item a line.
  // A prior or threshold line sets its item and marks it present, replacing an earlier line's.
  auto setPrior = [&](std::string_view capture, std::unique_ptr<Distribution>& prior, std::string& word,
                      bool& present) {
    prior = pass_prior(capture, {FlieName, lines.LineNumber()});
    word = FamilyWord(capture);
    present = true;
  };
  auto setThreshold = [&](std::string_view capture, double& threshold, const char* what, bool& present) {
    threshold = ReadReal(capture, {FlieName, lines.LineNumber()}, what);
    present = true;
  };
  while (lines.Next(line)) {
    if (auto capture = MatchLine(LAND_PRIOR_STR, line)) setPrior(*capture, LandPrior, LandPriorName, hasLandPrior_);
    if (auto capture = MatchLine(LAND_THRESHOLD_STR, line)) {
      setThreshold(*capture, LandThreshold, "the landscape threshold", hasLandThreshold_);
    }
    if (auto capture = MatchLine(NODE_PRIOR_STR, line)) setPrior(*capture, NodePrior, NodePriorName, hasNodePrior_);
    if (auto capture = MatchLine(NODE_THRESHOLD_STR, line)) {
      setThreshold(*capture, NodeThreshold, "the node threshold", hasNodeThreshold_);
    }
    if (MatchLine(HEADER_STR, line)) {
      HeaderLine = lines.LineNumber();
      pass_lh(lines, keepFrom);
      hasLh_ = true;
      return;
    }
  }
}

std::unique_ptr<Distribution> PassLogFile::pass_prior(std::string_view description, const Place& where) const {
  const std::vector<std::string_view> fields = SplitAtBlanks(TrimTrailingSpace(description));
  std::vector<double> parameters;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    parameters.push_back(ReadReal(fields[i], where, "a prior parameter"));
  }
  // A wrong parameter count is the family's error; the line it came from is added here.
  try {
    return CreateDistribution(fields.front(), std::move(parameters));
  } catch (const Error& e) {
    throw Error(where.Text() + ": " + e.what());
  }
}

void PassLogFile::pass_lh(LineReader& rows, std::optional<std::int64_t> keepFrom) {
  std::string_view row;
  while (rows.Next(row)) {
    const std::optional<std::string_view> field = SecondField(row);
    if (!field) {
      throw Error(Place{FlieName, rows.LineNumber()}.Text() +
                  ": a row of the likelihood table needs its Lh value after a TAB, found " + Quoted(row));
    }
    const std::optional<std::int64_t> iteration = RowIteration(row);
    if (keepFrom) {
      if (!iteration) {
        throw Error(Place{FlieName, rows.LineNumber()}.Text() + ": with a burn-in, the iteration (first field) " +
                    "must be a whole number, found " + Quoted(row.substr(0, row.find('\t'))));
      }
      if (*iteration < *keepFrom) {
        ++DroppedRows;
        continue;
      }
    }
    // The row's place is spelled out only for the message of a value that fails.
    const std::optional<double> value = ParseReal(*field);
    Lh.push_back(value ? *value
                       : ReadReal(*field, {FlieName, rows.LineNumber()}, "the Lh value (second field of the row)"));
    LhIteration.push_back(iteration);
    LhLine.push_back(rows.LineNumber());
  }
}

void PassLogFile::check_info() const {
  // Each threshold is tested before its prior.
  const std::pair<bool, const char*> items[] = {
      {hasLandThreshold_, "Landscape Threshold"},
      {hasLandPrior_, "Landscape Prior"},
      {hasNodeThreshold_, "Node Threshold"},
      {hasNodePrior_, "Node Prior"},
      {hasLh_, "Lh"},
  };
  for (const auto& [present, item] : items) {
    if (!present) throw Error(std::string(item) + " could not be found in log flie " + FlieName);
  }
}

void PassLogFile::post_process() { LhR2 = LagOneR2(Lh); }

void CheckLhTrace(const PassLogFile& log, Warnings& warnings) {
  const Place header{log.FlieName, log.HeaderLine};
  const std::string consequence =
      ", so LhR2 is NaN and no node can be significant unless present in every sample";
  if (log.Lh.size() < 3) {
    warnings.Add("likelihood table", header,
                 "the likelihood table has " + std::to_string(log.Lh.size()) + " row" + (log.Lh.size() == 1 ? "" : "s") +
                     (log.DroppedRows > 0 ? " after the burn-in" : "") + "; fewer than three" + consequence);
  } else if (std::isnan(log.LhR2)) {
    warnings.Add("likelihood table", header,
                 "the likelihood table's " + std::to_string(log.Lh.size()) +
                     " Lh values have no lag-1 correlation (all are equal, or all but the first or the last, or one "
                     "is not finite)" + consequence);
  }
}

}  // namespace morlan
