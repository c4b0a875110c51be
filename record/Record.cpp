#include "record/Record.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "burnin/BurnIn.h"
#include "digest/FileDigest.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

using Json = nlohmann::ordered_json;

// What a record says it is, so that any other JSON file beside a report is not taken for one.
constexpr const char* KIND = "node report record";
// 2: the report's content digest beside its size. 3: the shifts of each kept sample, and each
// node's parameters where present ("posterior").
constexpr int FORMAT = 3;
constexpr const char* PROGRAM = "MorlanPostProcessor";
// What any record may need beside its report's share: the program's fields, the warnings shown.
constexpr std::uint64_t kRecordAllowance = std::uint64_t{4} << 20;
// What the shifts' traces may need beside it: their four kinds at a million kept samples and
// counts of up to four base-36 digits.
constexpr std::uint64_t kShiftsAllowance = std::uint64_t{16} << 20;

template <typename T>
Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json FileJson(const FileFacts& file) {
  return {{"path", file.Path},
          {"path_from_report", file.PathFromReport},
          {"bytes", OrNull(file.Bytes)},
          {"sha256", file.Sha256.empty() ? Json(nullptr) : Json(file.Sha256)}};
}

Json StretchJson(const KeptStretch& stretch, const char* read, const char* kept) {
  return {{read, stretch.Read},
          {kept, stretch.Kept},
          {"first_iteration_kept", OrNull(stretch.First)},
          {"last_iteration_kept", OrNull(stretch.Last)}};
}

Json WarningsJson(const RunRecord& record) {
  Json shown = Json::array();
  for (const Warnings::Shown& warning : record.ShownWarnings) {
    shown.push_back({{"kind", warning.Kind},
                     {"file", warning.File.empty() ? Json(nullptr) : Json(warning.File)},
                     {"line", warning.Line == 0 ? Json(nullptr) : Json(warning.Line)},
                     {"text", warning.Text}});
  }
  Json perKind = Json::object();
  for (const auto& [kind, count] : record.WarningsPerKind) perKind[kind] = count;
  return {{"count", record.WarningCount()}, {"per_kind", perKind}, {"shown", shown}};
}

// A text as the JSON library writes it; a clade key (hex digits) needs no escaping.
void AppendJsonText(std::string& out, const std::string& text) {
  const bool plain =
      std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  if (!plain) {
    out += Json(text).dump();
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// A number as the JSON library writes it (its own shortest form), or null.
void AppendNumber(std::string& out, const std::optional<double>& number) {
  if (!number || !std::isfinite(*number)) {
    out += "null";
    return;
  }
  std::array<char, 64> digits{};
  out.append(digits.data(), nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), *number));
}

// A node's entry is about 130 bytes: the record's text is made in one buffer of about its size,
// since copying or growing 13 MB (100,000 nodes) costs its page faults again.
constexpr std::size_t ESS_ENTRY_BYTES = 160;
// A node's "posterior" entry holds at most two summaries and histograms.
constexpr std::size_t POSTERIOR_ENTRY_BYTES = 400;

// The "presence_ess" array as dump(1) lays it out at the record's second level, written
// directly: as the JSON library's values, 100,000 nodes took a tenth of a run's time.
void AppendEssText(std::string& out, const std::vector<NodeEss>& nodes) {
  if (nodes.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodeEss& node = nodes[i];
    out += i == 0 ? "\n  {\n   \"node\": " : ",\n  {\n   \"node\": ";
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, node.Node).ptr);
    out += ",\n   \"key\": ";
    AppendJsonText(out, node.Key);
    out += ",\n   \"beta\": ";
    AppendNumber(out, node.Beta);
    out += ",\n   \"scalar\": ";
    AppendNumber(out, node.Scalar);
    out += "\n  }";
  }
  out += "\n ]";
}

// The "posterior" field, one line a node: its summaries in single precision (about seven
// significant digits, more than any chain resolves, written in their shortest form), so that a
// node costs little beyond its histogram.
void AppendSummaryNumber(std::string& out, double value) {
  const auto single = static_cast<float>(value);
  // Beyond single precision's range a value keeps its double's digits.
  if (!std::isnormal(single) && value != 0.0) {
    AppendNumber(out, value);
    return;
  }
  std::array<char, 32> digits{};
  out.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), single).ptr);
}

void AppendWhole(std::string& out, std::uint64_t value) {
  std::array<char, 24> digits{};
  out.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
}

// [n, mean, median, 2.5%, 25%, 75%, 97.5%, HPD low, HPD high, first bin, [counts]]: by place, as
// the schema names them, since names would double a node's entry.
void AppendSummary(std::string& out, const char* key, const PresentSummary& s) {
  out += ",\"";
  out += key;
  out += "\":[";
  AppendWhole(out, s.Present);
  for (const double value : {s.Mean, s.Median, s.Q025, s.Q25, s.Q75, s.Q975, s.HpdLow, s.HpdHigh}) {
    out += ',';
    AppendSummaryNumber(out, value);
  }
  out += ',';
  AppendWhole(out, s.FirstBin);
  out += ",[";
  for (std::size_t i = 0; i < s.Counts.size(); ++i) {
    if (i > 0) out += ',';
    AppendWhole(out, s.Counts[i]);
  }
  out += "]]";
}

void AppendBins(std::string& out, const char* key, const std::optional<ParameterBins>& bins) {
  out += "\n  \"";
  out += key;
  out += "\": ";
  if (!bins) {
    out += "null,";
    return;
  }
  out += bins->Log2 ? "{\"scale\": \"log2\", \"low\": " : "{\"scale\": \"linear\", \"low\": ";
  AppendNumber(out, bins->Low);
  out += ", \"high\": ";
  AppendNumber(out, bins->High);
  out += ", \"bins\": " + std::to_string(bins->Count) + "},";
}

// Closes the record's text with the "posterior" field.
void AppendPosterior(std::string& text, const Posteriors& posterior) {
  text.resize(text.size() - 2);  // the closing "\n}"
  text += ",\n \"posterior\": {";
  AppendBins(text, "beta_bins", posterior.BetaBins);
  AppendBins(text, "scalar_bins", posterior.ScalarBins);
  text += "\n  \"nodes\": [";
  for (std::size_t i = 0; i < posterior.Nodes.size(); ++i) {
    const NodePosterior& node = posterior.Nodes[i];
    text += i == 0 ? "\n   {\"node\":" : ",\n   {\"node\":";
    AppendWhole(text, node.Node);
    if (node.Beta) AppendSummary(text, "beta", *node.Beta);
    if (node.Scalar) AppendSummary(text, "scalar", *node.Scalar);
    text += '}';
  }
  text += posterior.Nodes.empty() ? "]\n }\n}" : "\n  ]\n }\n}";
}

Json TraceJson(const TraceVerdict& trace) {
  return {{"ess_bulk", OrNull(trace.EssBulk)},
          {"ess_tail", OrNull(trace.EssTail)},
          {"converged", trace.Converged},
          {"verdict", trace.Verdict},
          {"calibration", trace.Calibration}};
}

// A trace's counts are written in base 36, each in the same number of digits, so that a sample
// costs a byte or two where a JSON array would cost three or more, and Python reads a count back
// with int(digits, 36).
constexpr std::string_view BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kMostDigits = 7;  // 36^7 > 2^32

int DigitsFor(std::uint32_t largest) {
  int digits = 1;
  for (std::uint64_t reach = 36; reach <= largest; reach *= 36) ++digits;
  return digits;
}

std::string Base36Trace(const std::vector<std::uint32_t>& perSample, int digits) {
  std::string text(perSample.size() * static_cast<std::size_t>(digits), '0');
  for (std::size_t i = 0; i < perSample.size(); ++i) {
    std::uint32_t value = perSample[i];
    for (int d = digits - 1; d >= 0; --d, value /= 36) text[i * digits + d] = BASE36[value % 36];
  }
  return text;
}

Json ShiftsJson(const std::vector<CountTrace>& shifts) {
  Json json = Json::object();
  for (const CountTrace& kind : shifts) {
    const std::vector<std::uint64_t> distribution = CountDistribution(kind.PerSample);
    const int digits = DigitsFor(distribution.empty() ? 0 : static_cast<std::uint32_t>(distribution.size() - 1));
    json[kind.Kind] = {
        {"distribution", distribution}, {"digits", digits}, {"trace", Base36Trace(kind.PerSample, digits)}};
  }
  return json;
}

Json OptionsJson(const RunRecord& record) {
  return {
      {"burnin",
       {{"given", OrNull(record.BurnInGiven)},
        {"samples_dropped", record.SamplesDropped},
        {"log_kept_from_iteration", OrNull(record.LogKeptFrom)}}},
      {"thinning", {{"every", record.ThinEvery}, {"samples", OrNull(record.ThinSamples)}, {"stride", record.Stride}}},
      {"propagate", record.Propagate},
      {"taxa", record.Taxa}};
}

// Reading: every field is checked against the schema's rules as it is read, so a damaged or
// crafted record is an error that names the record, the field and the value found. Read into
// nlohmann's map-backed type: an input's keys are never looked up one after the other.
using ReadJson = nlohmann::json;

// A record is at most five levels deep; past this bound parsing stops before a deeper value
// is built.
constexpr int kDepthLimit = 8;

// A field of the record and where it stands: "options.thinning.every".
struct Field {
  const ReadJson& Value;
  std::string Path;
};

// What a message shows of a value found: a string quoted and cut, a number or literal as
// written, a container by its kind alone.
std::string Found(const ReadJson& value) {
  if (value.is_string()) return Quoted(value.get_ref<const std::string&>());
  if (value.is_object()) return "an object";
  if (value.is_array()) return "an array";
  return value.dump();
}

bool IsHex(const std::string& text, std::size_t digits) {
  return text.size() == digits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

class Reader {
 public:
  explicit Reader(const std::string& name) : name_(name) {}

  [[noreturn]] void Fail(const std::string& path, const std::string& expected, const std::string& found) const {
    throw Error(name_ + ": not a node report's record: " + (path.empty() ? "" : path + ": ") + "expected " + expected +
                ", found " + found);
  }
  [[noreturn]] void Fail(const Field& field, const std::string& expected) const {
    Fail(field.Path, expected, Found(field.Value));
  }

  Field At(const Field& object, const std::string& key) const {
    if (!object.Value.is_object()) Fail(object, "an object");
    const std::string path = object.Path.empty() ? key : object.Path + "." + key;
    const auto found = object.Value.find(key);
    if (found == object.Value.end()) Fail(path, "a field " + Quoted(key), "none");
    return {*found, path};
  }
  // Error at the first field of `object` that is none of `known`, as the schema allows no other.
  void Only(const Field& object, std::initializer_list<std::string_view> known) const {
    if (object.Value.size() <= known.size()) return;
    for (const auto& [key, value] : object.Value.items()) {
      if (std::find(known.begin(), known.end(), key) == known.end())
        Fail(object.Path, "only the fields the schema lists", "the field " + Quoted(key));
    }
  }
  Field Item(const Field& array, std::size_t i) const {
    return {array.Value[i], array.Path + "[" + std::to_string(i) + "]"};
  }
  const ReadJson& Array(const Field& field) const {
    if (!field.Value.is_array()) Fail(field, "an array");
    return field.Value;
  }

  std::string Text(const Field& field) const {
    if (!field.Value.is_string()) Fail(field, "a string");
    return field.Value.get<std::string>();
  }
  bool Bool(const Field& field) const {
    if (!field.Value.is_boolean()) Fail(field, "true or false");
    return field.Value.get<bool>();
  }
  std::uint64_t Count(const Field& field) const {
    if (!field.Value.is_number_unsigned()) Fail(field, "a whole number from 0 on");
    const auto value = field.Value.get<std::uint64_t>();
    if (value > kLargest) Fail(field, "a whole number from 0 to " + std::to_string(kLargest));
    return value;
  }
  std::int64_t Whole(const Field& field, std::int64_t least) const {
    const std::string expected = "a whole number from " + std::to_string(least) + " to " + std::to_string(kLargest);
    if (!field.Value.is_number_integer()) Fail(field, expected);
    const bool above = field.Value.is_number_unsigned() && field.Value.get<std::uint64_t>() > kLargest;
    if (above || field.Value.get<std::int64_t>() < least) Fail(field, expected);
    return field.Value.get<std::int64_t>();
  }
  double Real(const Field& field) const {
    if (!field.Value.is_number()) Fail(field, "a number");
    return field.Value.get<double>();
  }
  std::string Hex(const Field& field, std::size_t digits) const {
    if (!field.Value.is_string() || !IsHex(field.Value.get_ref<const std::string&>(), digits))
      Fail(field, std::to_string(digits) + " lower-case hex digits");
    return field.Value.get<std::string>();
  }
  // A field that may be null, read by `read` where it is not.
  template <typename Read>
  auto Maybe(const Field& field, Read read) const -> std::optional<decltype(read(field))> {
    if (field.Value.is_null()) return std::nullopt;
    return read(field);
  }

  // A file: its own fields, and the four a tree, VarRates file or log adds (`a` to `d`).
  FileFacts File(const Field& object, std::string_view a, std::string_view b, std::string_view c,
                 std::string_view d) const {
    Only(object, {"path", "path_from_report", "bytes", "sha256", a, b, c, d});
    return {Text(At(object, "path")), Text(At(object, "path_from_report")),
            Maybe(At(object, "bytes"), [this](const Field& f) { return Count(f); }),
            Maybe(At(object, "sha256"), [this](const Field& f) { return Hex(f, 64); }).value_or("")};
  }
  KeptStretch Stretch(const Field& object, const char* read, const char* kept) const {
    const KeptStretch stretch{Count(At(object, read)), Count(At(object, kept)),
                              Iteration(At(object, "first_iteration_kept")),
                              Iteration(At(object, "last_iteration_kept"))};
    if (stretch.Kept > stretch.Read) Fail(At(object, kept), "at most " + object.Path + "." + read);
    return stretch;
  }
  std::optional<std::int64_t> Iteration(const Field& field) const {
    return Maybe(field, [this](const Field& f) { return Whole(f, std::numeric_limits<std::int64_t>::min()); });
  }

 private:
  static constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::string& name_;
};

void ReadOptions(const Reader& in, const Field& options, RunRecord& record) {
  const Field burnIn = in.At(options, "burnin");
  in.Only(options, {"burnin", "thinning", "propagate", "taxa"});
  in.Only(burnIn, {"given", "samples_dropped", "log_kept_from_iteration"});
  record.BurnInGiven = in.Maybe(in.At(burnIn, "given"), [&](const Field& f) {
    std::string given = in.Text(f);
    try {
      ParseBurnIn(given);
    } catch (const Error&) {
      in.Fail(f, "a burn-in such as 5000 or 10%");
    }
    return given;
  });
  record.SamplesDropped = in.Count(in.At(burnIn, "samples_dropped"));
  record.LogKeptFrom = in.Iteration(in.At(burnIn, "log_kept_from_iteration"));
  const Field thinning = in.At(options, "thinning");
  in.Only(thinning, {"every", "samples", "stride"});
  record.ThinEvery = in.Whole(in.At(thinning, "every"), 1);
  record.ThinSamples = in.Maybe(in.At(thinning, "samples"), [&](const Field& f) { return in.Whole(f, 1); });
  record.Stride = in.Whole(in.At(thinning, "stride"), 1);
  record.Propagate = in.Bool(in.At(options, "propagate"));
  const Field taxa = in.At(options, "taxa");
  record.Taxa = in.Text(taxa);
  if (record.Taxa != "columns" && record.Taxa != "joined" && record.Taxa != "none")
    in.Fail(taxa, "\"columns\", \"joined\" or \"none\"");
}

void ReadInputs(const Reader& in, const Field& inputs, RunRecord& record) {
  in.Only(inputs, {"tree", "varrates", "log"});
  const Field tree = in.At(inputs, "tree");
  record.Tree = in.File(tree, "trees_in_file", "tree_used", "tips", "nodes");
  if (const Field used = in.At(tree, "tree_used"); used.Value != 1) in.Fail(used, "1");
  record.TreesInFile = in.Count(in.At(tree, "trees_in_file"));
  record.Tips = in.Count(in.At(tree, "tips"));
  if (const Field nodes = in.At(tree, "nodes"); in.Count(nodes) != record.Nodes)
    in.Fail(nodes, "report.nodes, " + std::to_string(record.Nodes));
  const Field varRates = in.At(inputs, "varrates");
  record.VarRates = in.File(varRates, "samples_read", "samples_kept", "first_iteration_kept", "last_iteration_kept");
  record.Samples = in.Stretch(varRates, "samples_read", "samples_kept");
  const Field log = in.At(inputs, "log");
  record.Log = in.File(log, "rows_read", "rows_kept", "first_iteration_kept", "last_iteration_kept");
  record.LogRows = in.Stretch(log, "rows_read", "rows_kept");
}

void ReadWarnings(const Reader& in, const Field& warnings, RunRecord& record) {
  in.Only(warnings, {"count", "per_kind", "shown"});
  const Field perKind = in.At(warnings, "per_kind");
  if (!perKind.Value.is_object()) in.Fail(perKind, "an object");
  for (const auto& [kind, count] : perKind.Value.items()) {
    const Field given{count, perKind.Path + "[" + Quoted(kind) + "]"};
    if (in.Count(given) == 0) in.Fail(given, "a whole number from 1 on");
    record.WarningsPerKind.emplace_hint(record.WarningsPerKind.end(), kind, in.Count(given));
  }
  if (const Field count = in.At(warnings, "count"); in.Count(count) != record.WarningCount())
    in.Fail(count, "the sum of warnings.per_kind, " + std::to_string(record.WarningCount()));
  const Field shown = in.At(warnings, "shown");
  for (std::size_t i = 0; i < in.Array(shown).size(); ++i) {
    const Field warning = in.Item(shown, i);
    in.Only(warning, {"kind", "file", "line", "text"});
    const auto line = in.Maybe(in.At(warning, "line"), [&](const Field& f) { return in.Whole(f, 1); });
    record.ShownWarnings.push_back(
        {in.Text(in.At(warning, "kind")),
         in.Maybe(in.At(warning, "file"), [&](const Field& f) { return in.Text(f); }).value_or(""),
         static_cast<std::size_t>(line.value_or(0)), in.Text(in.At(warning, "text"))});
  }
}

// An effective sample size of kept samples: above 0, and at most what the ESS estimate gives for
// the most strongly alternating chain, samples x log10(samples).
std::optional<double> EssOf(const Reader& in, const Field& field, std::size_t samples) {
  const double most = std::max(1.0, static_cast<double>(samples) * std::log10(static_cast<double>(samples)));
  return in.Maybe(field, [&](const Field& f) {
    const double ess = in.Real(f);
    if (!(ess > 0 && ess <= most * (1 + 1e-9))) {
      std::array<char, 32> mostText{};
      std::snprintf(mostText.data(), mostText.size(), "%.2f", most);
      in.Fail(f, std::string("an effective sample size above 0 and at most ") + mostText.data() + " (for " +
                     std::to_string(samples) + " samples kept)");
    }
    return ess;
  });
}

void ReadEss(const Reader& in, const Field& rows, RunRecord& record) {
  record.PresenceEss.reserve(in.Array(rows).size());
  for (std::size_t i = 0; i < rows.Value.size(); ++i) {
    const Field row = in.Item(rows, i);
    in.Only(row, {"node", "key", "beta", "scalar"});
    const Field node = in.At(row, "node");
    if (in.Count(node) >= record.Nodes) in.Fail(node, "a node ID below report.nodes, " + std::to_string(record.Nodes));
    record.PresenceEss.push_back({node.Value.get<std::size_t>(), in.Hex(in.At(row, "key"), 32),
                                  EssOf(in, in.At(row, "beta"), record.Samples.Kept),
                                  EssOf(in, in.At(row, "scalar"), record.Samples.Kept)});
  }
}

TraceVerdict ReadTrace(const Reader& in, const Field& trace) {
  in.Only(trace, {"ess_bulk", "ess_tail", "converged", "verdict", "calibration"});
  const auto ess = [&](const Field& f) {
    const double value = in.Real(f);
    if (!(value > 0)) in.Fail(f, "an effective sample size above 0");
    return value;
  };
  TraceVerdict verdict{in.Maybe(in.At(trace, "ess_bulk"), ess), in.Maybe(in.At(trace, "ess_tail"), ess),
                       in.Bool(in.At(trace, "converged")), in.Text(in.At(trace, "verdict")),
                       in.Text(in.At(trace, "calibration"))};
  if (verdict.Converged != (verdict.Verdict == "converged"))
    in.Fail(in.At(trace, "verdict"), verdict.Converged ? "\"converged\"" : "\"not converged: ...\"");
  return verdict;
}

// The distribution of one kind's counts: a whole number of samples per count from 0 on, as many
// samples as were kept, no count above the nodes, the last count found in some sample.
std::vector<std::uint64_t> ReadDistribution(const Reader& in, const Field& field, const RunRecord& record) {
  const ReadJson& array = in.Array(field);
  if (array.empty() || array.size() - 1 > record.Nodes) {
    in.Fail(field, "from 1 to " + std::to_string(record.Nodes + 1) + " counts (report.nodes + 1)");
  }
  std::vector<std::uint64_t> distribution;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < array.size(); ++k) {
    distribution.push_back(in.Count(in.Item(field, k)));
    total = distribution.back() > UINT64_MAX - total ? UINT64_MAX : total + distribution.back();
  }
  if (distribution.back() == 0) in.Fail(in.Item(field, array.size() - 1), "a count found in some sample, above 0");
  if (total != record.Samples.Kept) {
    in.Fail(field.Path, "samples summing to inputs.varrates.samples_kept, " + std::to_string(record.Samples.Kept),
            "a sum of " + std::to_string(total));
  }
  return distribution;
}

// One kind's trace: `digits` base-36 digits per kept sample, each count one the distribution holds
// and the counts as many times as it says.
std::vector<std::uint32_t> ReadCountTrace(const Reader& in, const Field& kind, const RunRecord& record) {
  in.Only(kind, {"distribution", "digits", "trace"});
  const std::vector<std::uint64_t> distribution = ReadDistribution(in, in.At(kind, "distribution"), record);
  const Field digitsField = in.At(kind, "digits");
  const std::int64_t digits = in.Whole(digitsField, 1);
  if (digits > kMostDigits) in.Fail(digitsField, "a whole number from 1 to " + std::to_string(kMostDigits));
  const Field traceField = in.At(kind, "trace");
  const std::string trace = in.Text(traceField);
  const auto width = static_cast<std::size_t>(digits);
  if (trace.size() % width != 0 || trace.size() / width != record.Samples.Kept) {
    in.Fail(traceField.Path,
            Count(width, "digit", "digits") + " for each of the " +
                Count(record.Samples.Kept, "sample kept", "samples kept"),
            Count(trace.size(), "character", "characters"));
  }
  std::vector<std::uint32_t> perSample(record.Samples.Kept);
  std::vector<std::uint64_t> found(distribution.size(), 0);
  for (std::size_t i = 0; i < perSample.size(); ++i) {
    std::uint64_t value = 0;
    for (std::size_t d = 0; d < width; ++d) {
      const std::size_t digit = BASE36.find(trace[i * width + d]);
      if (digit == std::string_view::npos) {
        in.Fail(traceField.Path, "base-36 digits (0-9, a-z)",
                "the character " + Quoted(trace.substr(i * width + d, 1)));
      }
      value = value * 36 + digit;
    }
    if (value >= distribution.size()) {
      in.Fail(traceField.Path, "counts up to " + std::to_string(distribution.size() - 1) + " (the distribution's)",
              "the count " + std::to_string(value) + " of sample " + std::to_string(i + 1));
    }
    perSample[i] = static_cast<std::uint32_t>(value);
    ++found[value];
  }
  if (found != distribution) in.Fail(traceField.Path, "the counts the distribution gives", "other counts");
  return perSample;
}

void ReadShifts(const Reader& in, const Field& shifts, RunRecord& record) {
  in.Only(shifts, {SHIFT_KINDS[0], SHIFT_KINDS[1], SHIFT_KINDS[2], SHIFT_KINDS[3]});
  for (std::string_view kind : SHIFT_KINDS) {
    record.Shifts.push_back({std::string(kind), ReadCountTrace(in, in.At(shifts, std::string(kind)), record)});
  }
}

ParameterBins ReadBins(const Reader& in, const Field& bins, bool log2) {
  in.Only(bins, {"scale", "low", "high", "bins"});
  if (const Field scale = in.At(bins, "scale"); in.Text(scale) != (log2 ? "log2" : "linear"))
    in.Fail(scale, log2 ? "\"log2\"" : "\"linear\"");
  const ParameterBins read{log2, in.Real(in.At(bins, "low")), in.Real(in.At(bins, "high")),
                           in.Count(in.At(bins, "bins"))};
  if (!(read.Low < read.High)) in.Fail(in.At(bins, "high"), "a number above low");
  if (read.Count == 0 || read.Count > 1024) in.Fail(in.At(bins, "bins"), "a whole number from 1 to 1024");
  return read;
}

// The places of a summary's fields (AppendSummary).
enum SummaryPlace : std::size_t { N, MEAN, MEDIAN, Q025, Q25, Q75, Q975, HPD_LOW, HPD_HIGH, FIRST_BIN, COUNTS, PLACES };

void ReadCounts(const Reader& in, const Field& counts, std::size_t room, PresentSummary& s) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < in.Array(counts).size(); ++i) {
    const Field count = in.Item(counts, i);
    if (in.Count(count) > s.Present - total)
      in.Fail(count, "counts adding up to at most n, " + std::to_string(s.Present));
    s.Counts.push_back(count.Value.get<std::uint32_t>());
    total += s.Counts.back();
  }
  if (s.FirstBin > room || s.Counts.size() > room - s.FirstBin)
    in.Fail(counts, "at most the run's " + std::to_string(room) + " bins from the first bin on");
}

PresentSummary ReadSummary(const Reader& in, const Field& summary, const std::optional<ParameterBins>& bins,
                           std::size_t samples) {
  if (in.Array(summary).size() != PLACES)
    in.Fail(summary, "[n, mean, median, four quantiles, the HPD interval's ends, first bin, [counts]]");
  const auto at = [&](SummaryPlace place) { return in.Item(summary, place); };
  PresentSummary s;
  s.Present = in.Count(at(N));
  if (s.Present == 0 || s.Present > samples)
    in.Fail(at(N), "a whole number from 1 to the samples kept, " + std::to_string(samples));
  s.Mean =
      in.Maybe(at(MEAN), [&](const Field& f) { return in.Real(f); }).value_or(std::numeric_limits<double>::quiet_NaN());
  s.Median = in.Real(at(MEDIAN));
  s.Q025 = in.Real(at(Q025)), s.Q25 = in.Real(at(Q25)), s.Q75 = in.Real(at(Q75)), s.Q975 = in.Real(at(Q975));
  s.HpdLow = in.Real(at(HPD_LOW)), s.HpdHigh = in.Real(at(HPD_HIGH));
  const std::array<double, 5> rising = {s.Q025, s.Q25, s.Median, s.Q75, s.Q975};
  if (!std::is_sorted(rising.begin(), rising.end())) in.Fail(summary, "quantiles rising through the median");
  if (!(s.HpdLow <= s.HpdHigh)) in.Fail(at(HPD_HIGH), "the HPD interval's high end, at least its low end");
  s.FirstBin = in.Count(at(FIRST_BIN));
  ReadCounts(in, at(COUNTS), bins ? bins->Count : 0, s);
  return s;
}

void ReadPosterior(const Reader& in, const Field& posterior, RunRecord& record) {
  in.Only(posterior, {"beta_bins", "scalar_bins", "nodes"});
  Posteriors read;
  read.BetaBins = in.Maybe(in.At(posterior, "beta_bins"), [&](const Field& f) { return ReadBins(in, f, false); });
  read.ScalarBins = in.Maybe(in.At(posterior, "scalar_bins"), [&](const Field& f) { return ReadBins(in, f, true); });
  const Field nodes = in.At(posterior, "nodes");
  read.Nodes.reserve(in.Array(nodes).size());
  for (std::size_t i = 0; i < nodes.Value.size(); ++i) {
    const Field entry = in.Item(nodes, i);
    in.Only(entry, {"node", "beta", "scalar"});
    const Field node = in.At(entry, "node");
    const std::size_t least = read.Nodes.empty() ? 0 : read.Nodes.back().Node + 1;
    if (const std::uint64_t id = in.Count(node); id < least || id >= record.Nodes) {
      in.Fail(node, "a node ID from " + std::to_string(least) + " (the nodes ascending) to below report.nodes, " +
                        std::to_string(record.Nodes));
    }
    NodePosterior& added = read.Nodes.emplace_back();
    added.Node = node.Value.get<std::size_t>();
    if (entry.Value.contains("beta"))
      added.Beta = ReadSummary(in, in.At(entry, "beta"), read.BetaBins, record.Samples.Kept);
    if (entry.Value.contains("scalar"))
      added.Scalar = ReadSummary(in, in.At(entry, "scalar"), read.ScalarBins, record.Samples.Kept);
  }
  record.Posterior = std::move(read);
}

void ReadReport(const Reader& in, const Field& report, int format, RunRecord& record) {
  if (format >= 2) {
    in.Only(report, {"path", "bytes", "xxh3_128", "nodes", "taxa_names_with_bar"});
  } else {
    in.Only(report, {"path", "bytes", "nodes", "taxa_names_with_bar"});
  }
  record.Report = in.Text(in.At(report, "path"));
  record.ReportBytes = in.Count(in.At(report, "bytes"));
  record.Nodes = in.Count(in.At(report, "nodes"));
  // Records of the first format hold no digest of their report: only its size is compared.
  if (format >= 2) record.ReportDigest = in.Hex(in.At(report, "xxh3_128"), 32);
}

// The whole text parsed, or an error naming the record: a value nested past the bound, a number
// beyond a double's range, or text that is not JSON.
// Whether arrays and objects nest deeper than `limit` in JSON text: found by one pass before
// parsing, so a deep record is refused before any value is built. (The parser's own callback
// would do it, but its bookkeeping rescans an array's items at the end of each object in it.)
bool NestedDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

ReadJson ParseBounded(const std::string& text, const std::string& name) {
  if (NestedDeeperThan(text, kDepthLimit)) {
    throw Error(name + ": not a node report's record: expected values nested at most " + std::to_string(kDepthLimit) +
                " deep, found deeper ones");
  }
  try {
    return ReadJson::parse(text);
  } catch (const ReadJson::parse_error& e) {
    throw Error(name + ":" + std::to_string(LineOfOffset(text, e.byte == 0 ? 0 : e.byte - 1)) +
                ": not a node report's record: expected JSON, found text that does not parse (at byte " +
                std::to_string(e.byte) + ")");
  } catch (const ReadJson::exception&) {
    // The one other fault the parser reports: a number such as 1e999.
    throw Error(name + ": not a node report's record: expected numbers a double can hold, found a larger one");
  }
}

// The size of `path` where it is a regular file.
std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

std::size_t RunRecord::WarningCount() const {
  std::size_t count = 0;
  // Saturating: a record's counts are each below 2^63, but not their sum.
  for (const auto& [kind, given] : WarningsPerKind) count = given > SIZE_MAX - count ? SIZE_MAX : count + given;
  return count;
}

FileFacts FactsOfFile(const std::string& path) {
  FileFacts facts{path, path, std::nullopt, ""};
  if (const auto sha256 = Sha256OfFile(path)) facts.Bytes = sha256->Bytes, facts.Sha256 = sha256->Hex;
  return facts;
}

FileFacts SeenFromReport(FileFacts facts, const std::string& report) {
  namespace fs = std::filesystem;
  std::error_code failed;
  const fs::path folder = fs::absolute(fs::path(report), failed).parent_path();
  const fs::path file = fs::absolute(fs::path(facts.Path), failed);
  if (!failed) facts.PathFromReport = file.lexically_normal().lexically_relative(folder.lexically_normal()).string();
  if (facts.PathFromReport.empty()) facts.PathFromReport = facts.Path;
  return facts;
}

std::string RecordNameOf(const std::string& report) { return report + ".json"; }

std::vector<std::uint64_t> CountDistribution(const std::vector<std::uint32_t>& perSample) {
  std::vector<std::uint64_t> distribution;
  for (std::uint32_t count : perSample) {
    if (count >= distribution.size()) distribution.resize(std::size_t{count} + 1, 0);
    ++distribution[count];
  }
  return distribution;
}

std::string RecordText(const RunRecord& record) {
  Json json = {
      {"record", KIND},
      {"format", FORMAT},
      {"program", record.Program},
      {"version", record.Version},
      {"command_line", record.CommandLine},
      {"options", OptionsJson(record)},
      {"report",
       {{"path", record.Report},
        {"bytes", record.ReportBytes},
        {"xxh3_128", record.ReportDigest},
        {"nodes", record.Nodes},
        {"taxa_names_with_bar", record.TaxaNamesWithBar}}},
      {"inputs",
       {{"tree", FileJson(record.Tree)}, {"varrates", FileJson(record.VarRates)}, {"log", FileJson(record.Log)}}},
      {"LhR2", OrNull(record.LhR2)},
      {"warnings", WarningsJson(record)},
      {"presence_ess", nullptr},
  };
  if (record.Trace) json["trace"] = TraceJson(*record.Trace);
  if (!record.Shifts.empty()) json["shifts"] = ShiftsJson(record.Shifts);
  Json& inputs = json["inputs"];
  inputs["tree"].update(
      Json{{"trees_in_file", record.TreesInFile}, {"tree_used", 1}, {"tips", record.Tips}, {"nodes", record.Nodes}});
  inputs["varrates"].update(StretchJson(record.Samples, "samples_read", "samples_kept"));
  inputs["log"].update(StretchJson(record.LogRows, "rows_read", "rows_kept"));
  // "presence_ess" holds its place with a null that its text then takes. A text value cannot
  // hold the place's unescaped quotes.
  const std::string dumped = json.dump(1);
  constexpr std::string_view PLACE = "\n \"presence_ess\": null";
  const std::size_t null = dumped.find(PLACE) + PLACE.size() - 4;
  std::string text;
  const std::size_t posteriorNodes = record.Posterior ? record.Posterior->Nodes.size() + 1 : 0;
  text.reserve(dumped.size() + (record.PresenceEss.size() + 1) * ESS_ENTRY_BYTES +
               posteriorNodes * POSTERIOR_ENTRY_BYTES);
  text.append(dumped, 0, null);
  AppendEssText(text, record.PresenceEss);
  text.append(dumped, null + 4);
  if (record.Posterior) AppendPosterior(text, *record.Posterior);
  text += '\n';
  return text;
}

RunRecord ParseRecord(const std::string& text, const std::string& name) {
  const ReadJson json = ParseBounded(text, name);
  const Reader in(name);
  const Field root{json, ""};
  if (!json.is_object() || !json.contains("record")) in.Fail("", std::string("\"record\": \"") + KIND + "\"", "none");
  if (const Field kind = in.At(root, "record"); kind.Value != KIND) in.Fail(kind, Quoted(KIND));
  const Field format = in.At(root, "format");
  if (!format.Value.is_number_unsigned() || format.Value < 1 || format.Value > FORMAT)
    in.Fail(format, "a format from 1 to " + std::to_string(FORMAT) + " (a later program's record?)");
  const Field program = in.At(root, "program");
  if (in.Text(program) != PROGRAM) in.Fail(program, Quoted(PROGRAM));
  // Records before the third format count no shifts and hold no posterior.
  if (format.Value.get<int>() >= 3) {
    in.Only(root, {"record", "format", "program", "version", "command_line", "options", "report", "inputs", "LhR2",
                   "warnings", "presence_ess", "trace", "shifts", "posterior"});
  } else {
    in.Only(root, {"record", "format", "program", "version", "command_line", "options", "report", "inputs", "LhR2",
                   "warnings", "presence_ess", "trace"});
  }
  RunRecord record;
  record.Program = PROGRAM;
  record.Version = in.Text(in.At(root, "version"));
  const Field commandLine = in.At(root, "command_line");
  for (std::size_t i = 0; i < in.Array(commandLine).size(); ++i)
    record.CommandLine.push_back(in.Text(in.Item(commandLine, i)));
  ReadOptions(in, in.At(root, "options"), record);
  ReadReport(in, in.At(root, "report"), format.Value.get<int>(), record);
  ReadInputs(in, in.At(root, "inputs"), record);
  if (record.SamplesDropped > record.Samples.Read)
    in.Fail(in.At(in.At(in.At(root, "options"), "burnin"), "samples_dropped"), "at most inputs.varrates.samples_read");
  record.LhR2 = in.Maybe(in.At(root, "LhR2"), [&](const Field& f) { return in.Real(f); });
  ReadWarnings(in, in.At(root, "warnings"), record);
  ReadEss(in, in.At(root, "presence_ess"), record);
  if (json.contains("trace")) record.Trace = ReadTrace(in, in.At(root, "trace"));
  if (json.contains("shifts")) ReadShifts(in, in.At(root, "shifts"), record);
  if (json.contains("posterior")) ReadPosterior(in, in.At(root, "posterior"), record);
  return record;
}

std::optional<RunRecord> ParseRecordBeside(const std::string& report) {
  if (report == "-") return std::nullopt;
  const std::string name = RecordNameOf(report);
  const std::optional<std::uint64_t> bytes = RegularFileSize(name);
  if (!bytes) return std::nullopt;
  // Refused before it is read: a record's size follows its report's (a row of the presence ESS
  // at most per report row, far shorter than the row, and an entry of the posterior: together at
  // most four rows' length), five warnings of a kind at most, and the shifts' traces.
  const std::uint64_t most = kRecordAllowance + kShiftsAllowance + 4 * RegularFileSize(report).value_or(0);
  if (*bytes > most) {
    throw Error(name + ": not a node report's record: expected at most " + Count(most, "byte", "bytes") + " beside " +
                Quoted(report) + ", found " + Count(*bytes, "byte", "bytes"));
  }
  const InputText input = InputText::ReadFile(name);
  return ParseRecord(std::string(input.Text()), name);
}

std::string StaleRecord(const std::string& report, const RunRecord& record) {
  const std::optional<std::uint64_t> reportBytes = RegularFileSize(report);
  if (!reportBytes) return "";
  const std::string changed = "; the report was changed or replaced after it was made, so its record is not used";
  if (*reportBytes != record.ReportBytes) {
    return RecordNameOf(report) + ": the record describes a report of " + std::to_string(record.ReportBytes) +
           " bytes, but " + report + " has " + std::to_string(*reportBytes) + changed;
  }
  if (record.ReportDigest.empty()) return "";
  const std::optional<std::string> digest = ContentDigestOfFile(report);
  if (!digest || *digest == record.ReportDigest) return "";
  return RecordNameOf(report) + ": the record describes a report of content digest " +
         record.ReportDigest.substr(0, 12) + "..., but " + report + " has " + digest->substr(0, 12) + "..." + changed;
}

}  // namespace morlan
