#include "record/Record.h"

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "text/TextInput.h"

namespace morlan {

namespace {

using Json = nlohmann::ordered_json;

// What a record says it is, so that any other JSON file beside a report is not taken for one.
constexpr const char* KIND = "node report record";
constexpr int FORMAT = 1;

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

Json EssJson(const std::vector<NodeEss>& nodes) {
  Json rows = Json::array();
  for (const NodeEss& node : nodes) {
    rows.push_back(
        {{"node", node.Node}, {"key", node.Key}, {"beta", OrNull(node.Beta)}, {"scalar", OrNull(node.Scalar)}});
  }
  return rows;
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

// Reading: every field a reader uses is checked, so a damaged record is an error that names it.
class Reader {
 public:
  explicit Reader(const std::string& name) : name_(name) {}

  const Json& At(const Json& object, const char* key) const {
    if (!object.is_object() || !object.contains(key)) Fail(std::string("a field \"") + key + "\"", "none");
    return object.at(key);
  }
  template <typename T>
  T Get(const Json& object, const char* key) const {
    const Json& value = At(object, key);
    try {
      return value.get<T>();
    } catch (const Json::exception&) {
      Fail(std::string("\"") + key + "\" of another type", value.dump());
    }
  }
  template <typename T>
  std::optional<T> Maybe(const Json& object, const char* key) const {
    if (At(object, key).is_null()) return std::nullopt;
    return Get<T>(object, key);
  }
  [[noreturn]] void Fail(const std::string& expected, const std::string& found) const {
    throw Error(name_ + ": not a node report's record: expected " + expected + ", found " + found);
  }

  FileFacts File(const Json& object) const {
    return {Get<std::string>(object, "path"), Get<std::string>(object, "path_from_report"),
            Maybe<std::uint64_t>(object, "bytes"), Maybe<std::string>(object, "sha256").value_or("")};
  }
  KeptStretch Stretch(const Json& object, const char* read, const char* kept) const {
    return {Get<std::size_t>(object, read), Get<std::size_t>(object, kept),
            Maybe<std::int64_t>(object, "first_iteration_kept"), Maybe<std::int64_t>(object, "last_iteration_kept")};
  }

 private:
  const std::string& name_;
};

void ReadOptions(const Reader& in, const Json& options, RunRecord& record) {
  const Json& burnIn = in.At(options, "burnin");
  record.BurnInGiven = in.Maybe<std::string>(burnIn, "given");
  record.SamplesDropped = in.Get<std::size_t>(burnIn, "samples_dropped");
  record.LogKeptFrom = in.Maybe<std::int64_t>(burnIn, "log_kept_from_iteration");
  const Json& thinning = in.At(options, "thinning");
  record.ThinEvery = in.Get<std::int64_t>(thinning, "every");
  record.ThinSamples = in.Maybe<std::int64_t>(thinning, "samples");
  record.Stride = in.Get<std::int64_t>(thinning, "stride");
  record.Propagate = in.Get<bool>(options, "propagate");
  record.Taxa = in.Get<std::string>(options, "taxa");
}

void ReadInputs(const Reader& in, const Json& inputs, RunRecord& record) {
  const Json& tree = in.At(inputs, "tree");
  record.Tree = in.File(tree);
  record.TreesInFile = in.Get<std::size_t>(tree, "trees_in_file");
  record.Tips = in.Get<std::size_t>(tree, "tips");
  const Json& varRates = in.At(inputs, "varrates");
  record.VarRates = in.File(varRates);
  record.Samples = in.Stretch(varRates, "samples_read", "samples_kept");
  const Json& log = in.At(inputs, "log");
  record.Log = in.File(log);
  record.LogRows = in.Stretch(log, "rows_read", "rows_kept");
}

void ReadWarnings(const Reader& in, const Json& warnings, RunRecord& record) {
  const Json& perKind = in.At(warnings, "per_kind");
  if (!perKind.is_object()) in.Fail("\"per_kind\" an object", perKind.dump());
  for (const auto& [kind, count] : perKind.items())
    record.WarningsPerKind[kind] = in.Get<std::size_t>(perKind, kind.c_str());
  for (const Json& shown : in.At(warnings, "shown")) {
    record.ShownWarnings.push_back(
        {in.Get<std::string>(shown, "kind"), in.Maybe<std::string>(shown, "file").value_or(""),
         in.Maybe<std::size_t>(shown, "line").value_or(0), in.Get<std::string>(shown, "text")});
  }
}

void ReadEss(const Reader& in, const Json& rows, RunRecord& record) {
  if (!rows.is_array()) in.Fail("\"presence_ess\" an array", rows.dump());
  record.PresenceEss.reserve(rows.size());
  for (const Json& row : rows) {
    record.PresenceEss.push_back({in.Get<std::size_t>(row, "node"), in.Get<std::string>(row, "key"),
                                  in.Maybe<double>(row, "beta"), in.Maybe<double>(row, "scalar")});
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
  for (const auto& [kind, given] : WarningsPerKind) count += given;
  return count;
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
        {"nodes", record.Nodes},
        {"taxa_names_with_bar", record.TaxaNamesWithBar}}},
      {"inputs",
       {{"tree", FileJson(record.Tree)}, {"varrates", FileJson(record.VarRates)}, {"log", FileJson(record.Log)}}},
      {"LhR2", OrNull(record.LhR2)},
      {"warnings", WarningsJson(record)},
      {"presence_ess", EssJson(record.PresenceEss)},
  };
  Json& inputs = json["inputs"];
  inputs["tree"].update(
      Json{{"trees_in_file", record.TreesInFile}, {"tree_used", 1}, {"tips", record.Tips}, {"nodes", record.Nodes}});
  inputs["varrates"].update(StretchJson(record.Samples, "samples_read", "samples_kept"));
  inputs["log"].update(StretchJson(record.LogRows, "rows_read", "rows_kept"));
  return json.dump(1) + '\n';
}

RunRecord ParseRecord(const std::string& text, const std::string& name) {
  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::parse_error& e) {
    throw Error(name + ":" + std::to_string(LineOfOffset(text, e.byte == 0 ? 0 : e.byte - 1)) +
                ": not a node report's record: the JSON does not parse (" + e.what() + ")");
  }
  const Reader in(name);
  if (!json.is_object() || !json.contains("record") || json["record"] != KIND) {
    in.Fail(std::string("\"record\": \"") + KIND + "\"",
            json.is_object() && json.contains("record") ? json["record"].dump() : "none");
  }
  RunRecord record;
  record.Program = in.Get<std::string>(json, "program");
  record.Version = in.Get<std::string>(json, "version");
  record.CommandLine = in.Get<std::vector<std::string>>(json, "command_line");
  ReadOptions(in, in.At(json, "options"), record);
  const Json& report = in.At(json, "report");
  record.Report = in.Get<std::string>(report, "path");
  record.ReportBytes = in.Get<std::uint64_t>(report, "bytes");
  record.Nodes = in.Get<std::size_t>(report, "nodes");
  ReadInputs(in, in.At(json, "inputs"), record);
  record.LhR2 = in.Maybe<double>(json, "LhR2");
  ReadWarnings(in, in.At(json, "warnings"), record);
  ReadEss(in, in.At(json, "presence_ess"), record);
  return record;
}

std::optional<RunRecord> ParseRecordBeside(const std::string& report) {
  if (report == "-") return std::nullopt;
  const std::string name = RecordNameOf(report);
  if (!RegularFileSize(name)) return std::nullopt;
  const InputText input = InputText::ReadFile(name);
  return ParseRecord(std::string(input.Text()), name);
}

std::optional<RunRecord> CheckedAgainstReport(const std::string& report, std::optional<RunRecord> record,
                                              Warnings& warnings) {
  if (!record) return record;
  const std::optional<std::uint64_t> reportBytes = RegularFileSize(report);
  if (!reportBytes || *reportBytes == record->ReportBytes) return record;
  warnings.Add("record of another report", RecordNameOf(report) + ": the record describes a report of " +
                                               std::to_string(record->ReportBytes) + " bytes, but " + report + " has " +
                                               std::to_string(*reportBytes) +
                                               "; the report was changed or replaced after "
                                               "it was made, so its record is not used");
  return std::nullopt;
}

}  // namespace morlan
