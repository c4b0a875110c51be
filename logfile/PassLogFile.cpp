#include "logfile/PassLogFile.h"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "base/Warnings.h"
#include "logfile/LinePattern.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first field of text split at single blanks (two blanks in a row make an empty field, TABs
// do not split), and the text after its blank, if any.
std::pair<std::string_view, std::optional<std::string_view>> SplitFirstField(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, std::nullopt};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

// The family word of a prior description as the file spells it, for messages about the prior.
std::string FamilyWord(std::string_view description) {
  return std::string(SplitFirstField(TrimTrailingSpace(description)).first);
}

// The first two TAB-separated fields of a table row, found without splitting the rest of the
// row; no second field when the row has no TAB.
struct RowStart {
  std::string_view First;
  std::optional<std::string_view> Second;
};

RowStart SplitRowStart(std::string_view row) {
  const std::size_t tab = row.find('\t');
  if (tab == std::string_view::npos) return {row, std::nullopt};
  const std::string_view rest = row.substr(tab + 1);
  return {row.substr(0, tab), rest.substr(0, rest.find('\t'))};
}

std::optional<std::int64_t> RowIteration(std::string_view first) {
  std::int64_t iteration = 0;
  if (ParseWhole(first, iteration) != WholeText::Ok) return std::nullopt;
  return iteration;
}

// A finite value as an integer: its multiple of 2^unit, where 2^unit is the smallest last
// mantissa bit of the trace.
mpz_class ScaledToUnit(double x, int unit) {
  mpz_class scaled;
  if (x == 0.0) return scaled;
  int exponent = 0;
  const double fraction = std::frexp(x, &exponent);
  scaled = static_cast<long>(std::ldexp(fraction, 53));  // exact: below 2^53 in size
  mpz_mul_2exp(scaled.get_mpz_t(), scaled.get_mpz_t(), static_cast<mp_bitcnt_t>(exponent - 53 - unit));
  return scaled;
}

int SmallestUnitExponent(const std::vector<double>& values) {
  int unit = std::numeric_limits<int>::max();
  for (double v : values) {
    if (v == 0.0) continue;
    int exponent = 0;
    std::frexp(v, &exponent);
    unit = std::min(unit, exponent - 53);
  }
  return unit;
}

// Sums over the pairs of each value (a) with its successor (b), exact in integers.
struct PairSums {
  mpz_class A, B, AA, BB, AB;
  void Add(const mpz_class& a, const mpz_class& b) {
    A += a;
    B += b;
    AA += a * a;
    BB += b * b;
    AB += a * b;
  }
};

// The double nearest to p / q for 0 <= p <= q and q > 0, a tie going to the even one.
double NearestQuotient(const mpz_class& p, const mpz_class& q) {
  if (p == 0) return 0.0;
  // Scaled so that the quotient has 55 or 56 bits: 53 to keep, one to round by, and more.
  const auto shift = static_cast<mp_bitcnt_t>(55 + mpz_sizeinbase(q.get_mpz_t(), 2) - mpz_sizeinbase(p.get_mpz_t(), 2));
  const mpz_class scaled = p << shift;
  mpz_class quotient, remainder;
  mpz_tdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), scaled.get_mpz_t(), q.get_mpz_t());
  const mp_bitcnt_t dropped = mpz_sizeinbase(quotient.get_mpz_t(), 2) - 53;
  mpz_class kept = quotient >> dropped;
  const bool half = mpz_tstbit(quotient.get_mpz_t(), dropped - 1) != 0;
  const bool beyondHalf = remainder != 0 || mpz_scan1(quotient.get_mpz_t(), 0) < dropped - 1;
  if (half && (beyondHalf || mpz_odd_p(kept.get_mpz_t()))) ++kept;
  return std::ldexp(kept.get_d(), static_cast<int>(dropped) - static_cast<int>(shift));
}

// Pearson r of each value with its successor, each series centred on its own mean, squared.
// The sums are exact, in integers, and r² = Sab² / (Saa Sbb) is rounded once, so a
// near-deterministic trace keeps its digits and an exactly linear one gives exactly 1 (the
// exact r needs no clipping). NaN for fewer than three values, a constant series (0/0) or a
// value that is not finite (the plain formula meets inf - inf there).
double LagOneR2(const std::vector<double>& lh) {
  if (lh.size() < 3 || !std::all_of(lh.begin(), lh.end(), [](double v) { return std::isfinite(v); })) return kNaN;
  const int unit = SmallestUnitExponent(lh);
  PairSums sums;
  mpz_class a = ScaledToUnit(lh.front(), unit);
  for (std::size_t i = 1; i < lh.size(); ++i) {
    mpz_class b = ScaledToUnit(lh[i], unit);
    sums.Add(a, b);
    a.swap(b);
  }
  // n Sxy - Sx Sy is n times the co-moment Σ(x - x̄)(y - ȳ); the factor n cancels in r.
  const mpz_class n = static_cast<unsigned long>(lh.size() - 1);
  const mpz_class ab = n * sums.AB - sums.A * sums.B;
  const mpz_class spread = (n * sums.AA - sums.A * sums.A) * (n * sums.BB - sums.B * sums.B);
  if (spread == 0) return kNaN;
  return NearestQuotient(ab * ab, spread);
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
                      std::size_t& lineNumber, bool& present) {
    prior = pass_prior(capture, {FlieName, lines.LineNumber()});
    word = FamilyWord(capture);
    lineNumber = lines.LineNumber();
    present = true;
  };
  auto setThreshold = [&](std::string_view capture, double& threshold, const char* what, bool& present) {
    threshold = ReadReal(capture, {FlieName, lines.LineNumber()}, what);
    present = true;
  };
  while (lines.Next(line)) {
    if (auto capture = MatchLine(LAND_PRIOR_STR, line)) {
      setPrior(*capture, LandPrior, LandPriorName, LandPriorLine, hasLandPrior_);
    }
    if (auto capture = MatchLine(LAND_THRESHOLD_STR, line)) {
      setThreshold(*capture, LandThreshold, "the landscape threshold", hasLandThreshold_);
    }
    if (auto capture = MatchLine(NODE_PRIOR_STR, line)) {
      setPrior(*capture, NodePrior, NodePriorName, NodePriorLine, hasNodePrior_);
    }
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
  auto [family, rest] = SplitFirstField(TrimTrailingSpace(description));
  // Each field is read as it is split off, so a line of blanks fails at its first empty field
  // instead of first becoming a list of millions of fields.
  std::vector<double> parameters;
  while (rest) {
    auto [field, after] = SplitFirstField(*rest);
    parameters.push_back(ReadReal(field, where, "a prior parameter"));
    rest = after;
  }
  // A wrong parameter count is the family's error; the line it came from is added here.
  try {
    return CreateDistribution(family, std::move(parameters));
  } catch (const Error& e) {
    throw Error(where.Text() + ": " + e.what());
  }
}

void PassLogFile::pass_lh(LineReader& rows, std::optional<std::int64_t> keepFrom) {
  std::string_view row;
  while (rows.Next(row)) {
    const auto [first, field] = SplitRowStart(row);
    if (!field) {
      throw Error(Place{FlieName, rows.LineNumber()}.Text() +
                  ": a row of the likelihood table needs its Lh value after a TAB, found " + Quoted(row));
    }
    const std::optional<std::int64_t> iteration = RowIteration(first);
    if (keepFrom) {
      if (!iteration) {
        throw Error(Place{FlieName, rows.LineNumber()}.Text() + ": with a burn-in, the iteration (first field) " +
                    "must be a whole number, found " + Quoted(first));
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
  const std::string consequence = ", so LhR2 is NaN and no node can be significant unless present in every sample";
  if (log.Lh.size() < 3) {
    warnings.Add("likelihood table", header,
                 "the likelihood table has " + Count(log.Lh.size(), "row", "rows") +
                     (log.DroppedRows > 0 ? " after the burn-in" : "") + "; fewer than three" + consequence);
  } else if (std::isnan(log.LhR2)) {
    warnings.Add("likelihood table", header,
                 "the likelihood table's " + Count(log.Lh.size(), "Lh value", "Lh values") +
                     " have no lag-1 correlation (all are equal, or all but the first or the last, or one "
                     "is not finite)" +
                     consequence);
  }
}

}  // namespace morlan
