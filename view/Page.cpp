// The page: one HTML file that draws the tree in the browser from the data embedded once as
// JSON, so it opens from disk with no server and stays small on 10,000 tips.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <utility>

#include "view/PageTemplate.h"
#include "view/View.h"

namespace morlan {

namespace {

// Where the template takes the data.
constexpr std::string_view DATA_MARK = "/*MORLAN_VIEW_DATA*/";

}  // namespace

// A JSON string that is also safe inside a <script> element.
void AppendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
}

// The page only shows values, so a few significant digits serve and keep the file small; digits 0
// gives the shortest text that reads back as the same double.
void AppendNumber(std::string& out, double value, int digits) {
  if (std::isnan(value)) {
    out += "null";
  } else if (std::isinf(value)) {
    out += value > 0 ? "1e999" : "-1e999";
  } else {
    char buffer[32];
    const auto end = digits > 0
                         ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits).ptr
                         : std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
  }
}

namespace {

template <typename Each>
void AppendArray(std::string& out, std::string_view key, std::size_t count, Each each) {
  out += '"';
  out += key;
  out += "\":[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    each(i);
  }
  out += "],\n";
}

// A clade key's 32 hex digits as 22 base-64 digits (the last padded with zero bits): a third
// less of the page, which shows them as hex again. All keys go in one string, 22 digits a node:
// one string for the page to parse instead of one per node.
void AppendKeyDigits(std::string& out, std::string_view hex) {
  static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned bits = 0, held = 0;
  for (char c : hex) {
    held = (held << 4) | static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    bits += 4;
    if (bits >= 6) {
      bits -= 6;
      out += kBase64[(held >> bits) & 63];
    }
  }
  if (bits > 0) out += kBase64[(held << (6 - bits)) & 63];
}

void AppendValue(std::string& out, double value) { AppendNumber(out, value, 4); }

// One array per run of one value of every node.
template <typename Value>
void AppendPerRun(std::string& out, const View& view, std::string_view key, Value NodeValues::*value) {
  AppendArray(out, key, view.Runs.size(), [&](std::size_t r) {
    out += '[';
    for (std::size_t i = 0; i < view.TheTree.Size(); ++i) {
      if (i > 0) out += ',';
      AppendValue(out, view.Runs[r].Nodes[i].*value);
    }
    out += ']';
  });
}

// A flag as one digit of its run's string ("-": none), so the page parses a string per run, not
// a number per node.
void AppendFlag(std::string& out, bool value) { out += value ? '1' : '0'; }
void AppendFlag(std::string& out, const std::optional<bool>& value) {
  if (value) AppendFlag(out, *value);
  else out += '-';
}

// One string per run of one flag of every node.
template <typename Flag>
void AppendFlagsPerRun(std::string& out, const View& view, std::string_view key, Flag NodeValues::*flag) {
  AppendArray(out, key, view.Runs.size(), [&](std::size_t r) {
    out += '"';
    for (std::size_t i = 0; i < view.TheTree.Size(); ++i) AppendFlag(out, view.Runs[r].Nodes[i].*flag);
    out += '"';
  });
}

void AppendOptional(std::string& out, const std::optional<double>& value) {
  if (value) AppendValue(out, *value);
  else out += "null";
}

// A field after the first of an object; NaN and no value are both null.
void AppendField(std::string& out, std::string_view key, const std::optional<double>& value) {
  out += ",\"";
  out += key;
  out += "\":";
  AppendOptional(out, value);
}

void AppendInteger(std::string& out, std::string_view key, const std::optional<std::int64_t>& value) {
  out += ",\"";
  out += key;
  out += "\":";
  out += value ? std::to_string(*value) : "null";
}

void AppendFile(std::string& out, std::string_view key, const FileFacts& file) {
  out += ",\"";
  out += key;
  out += "\":{\"path\":";
  AppendString(out, file.Path);
  AppendInteger(out, "bytes", file.Bytes ? std::optional<std::int64_t>(*file.Bytes) : std::nullopt);
  out += ",\"sha256\":";
  AppendString(out, file.Sha256);
  out += '}';
}

void AppendWarnings(std::string& out, const RunRecord& record) {
  out += ",\"warnings\":" + std::to_string(record.WarningCount()) + ",\"perKind\":{";
  for (const auto& [kind, count] : record.WarningsPerKind) {
    if (out.back() != '{') out += ',';
    AppendString(out, kind);
    out += ':' + std::to_string(count);
  }
  out += "},\"shown\":[";
  for (const Warnings::Shown& shown : record.ShownWarnings) {
    if (out.back() != '[') out += ',';
    AppendString(out, shown.Text);
  }
  out += ']';
}

// What the page's header says of a run's record; null without one.
void AppendRecord(std::string& out, const RunReport& run) {
  if (!run.Record) {
    out += "null";
    return;
  }
  const RunRecord& record = *run.Record;
  out += "{\"file\":";
  AppendString(out, RecordNameOf(run.File));
  out += ",\"burnin\":";
  if (record.BurnInGiven) AppendString(out, *record.BurnInGiven);
  else out += "null";
  out += ",\"dropped\":" + std::to_string(record.SamplesDropped) + ",\"thinEvery\":" + std::to_string(record.ThinEvery);
  AppendInteger(out, "thinSamples", record.ThinSamples);
  out += ",\"propagate\":" + std::string(record.Propagate ? "true" : "false") + ",\"taxa\":";
  AppendString(out, record.Taxa);
  AppendFile(out, "tree", record.Tree);
  AppendFile(out, "varrates", record.VarRates);
  AppendFile(out, "log", record.Log);
  out += ",\"kept\":" + std::to_string(record.Samples.Kept);
  AppendInteger(out, "first", record.Samples.First);
  AppendInteger(out, "last", record.Samples.Last);
  AppendWarnings(out, record);
  out += '}';
}

void AppendRuns(std::string& out, const View& view, const Diagnostics& diagnostics) {
  AppendArray(out, "runs", view.Runs.size(), [&](std::size_t r) {
    out += "{\"name\":";
    AppendString(out, view.Runs[r].Name);
    out += ",\"file\":";
    AppendString(out, view.Runs[r].File);
    out += ",\"samples\":" + std::to_string(view.Runs[r].Samples) + ",\"converged\":";
    // Whether the run's own trace converged; null without its log.
    if (r < diagnostics.Summaries.size()) out += diagnostics.Summaries[r].Own.Converged ? "true" : "false";
    else out += "null";
    out += ",\"record\":";
    AppendRecord(out, view.Runs[r]);
    out += '}';
  });
}

// A trace of many rows is drawn from every k-th row: the plot's width holds no more.
constexpr std::size_t MAX_TRACE_POINTS = 1500;

void AppendTraces(std::string& out, const Diagnostics& diagnostics) {
  AppendArray(out, "traces", diagnostics.Traces.size(), [&](std::size_t r) {
    const RunTrace& trace = diagnostics.Traces[r];
    const TraceSummary& s = diagnostics.Summaries[r];
    const std::size_t step = std::max<std::size_t>(1, (trace.Lh.size() + MAX_TRACE_POINTS - 1) / MAX_TRACE_POINTS);
    out += "{\"file\":";
    AppendString(out, trace.File);
    out += ",\"rows\":" + std::to_string(trace.Lh.size()) + ",\"burn\":" + std::to_string(trace.BurnRows) +
           ",\"step\":" + std::to_string(step) + ",\"kept\":" + std::to_string(s.Rows) + ",\"mean\":";
    AppendNumber(out, s.LhMean, 8);
    AppendField(out, "sd", s.LhSd);
    AppendField(out, "essBulk", s.EssBulk);
    AppendField(out, "essTail", s.EssTail);
    AppendField(out, "testN", s.TestSamples);
    out += ",\"verdict\":";
    AppendString(out, s.Own.Text());
    out += ",\"calibration\":";
    AppendString(out, s.Calibration);
    out += ",\"lh\":[";
    for (std::size_t i = 0; i < trace.Lh.size(); i += step) {
      if (i > 0) out += ',';
      AppendNumber(out, trace.Lh[i], 7);
    }
    out += "]}";
  });
}

// Each run's counts of shifts, per kind: the distribution whole, the trace from every k-th sample.
void AppendShifts(std::string& out, const Diagnostics& diagnostics) {
  AppendArray(out, "shifts", diagnostics.Shifts.size(), [&](std::size_t k) {
    const ShiftSummary& summary = diagnostics.Shifts[k];
    const std::vector<std::uint32_t>& trace = summary.Trace->PerSample;
    const std::size_t step = std::max<std::size_t>(1, (trace.size() + MAX_TRACE_POINTS - 1) / MAX_TRACE_POINTS);
    out += "{\"run\":" + std::to_string(summary.Run) + ",\"kind\":";
    AppendString(out, summary.Trace->Kind);
    out += ",\"samples\":" + std::to_string(trace.size()) + ",\"step\":" + std::to_string(step);
    AppendField(out, "essBulk", summary.EssBulk);
    AppendField(out, "essTail", summary.EssTail);
    out += ",\"distribution\":[";
    for (std::size_t count = 0; count < summary.Distribution.size(); ++count)
      out += (count > 0 ? "," : "") + std::to_string(summary.Distribution[count]);
    out += "],\"trace\":[";
    for (std::size_t i = 0; i < trace.size(); i += step) out += (i > 0 ? "," : "") + std::to_string(trace[i]);
    out += "]}";
  });
}

void AppendAverageSd(std::string& out, const AverageSd& average) {
  out += "{\"clades\":" + std::to_string(average.Clades);
  AppendField(out, "value", average.Value);
  out += '}';
}

void AppendAgreement(std::string& out, const Diagnostics& diagnostics, std::size_t nodes) {
  out += "\"rhat\":";
  AppendOptional(out, diagnostics.Rhat);
  // The verdict over the runs and their calibration notes: "" without logs.
  out += ",\n\"verdict\":";
  AppendString(out, diagnostics.Runs ? diagnostics.Runs->Text() : "");
  out += ",\n\"calibration\":";
  AppendString(out, diagnostics.Calibration);
  out += ",\n\"verdictRule\":";
  AppendString(out, VerdictRule());
  out += ",\n\"averageSd\":{\"beta\":";
  AppendAverageSd(out, diagnostics.BetaAverageSd);
  out += ",\"scalar\":";
  AppendAverageSd(out, diagnostics.ScalarAverageSd);
  out += "},\n";
  std::vector<std::size_t> split;
  for (std::size_t i = 0; i < diagnostics.Beta.size() && i < nodes; ++i) {
    if (diagnostics.Beta[i].Split || diagnostics.Scalar[i].Split) split.push_back(i);
  }
  AppendArray(out, "split", split.size(), [&](std::size_t k) { out += std::to_string(split[k]); });
}

// A parameter's summary where present, flat: [n, mean, HPD low, HPD high, first bin, counts...];
// 0 where the node never has it.
void AppendPresent(std::string& out, const std::optional<PresentSummary>& present) {
  if (!present) {
    out += '0';
    return;
  }
  out += '[' + std::to_string(present->Present) + ',';
  AppendValue(out, present->Mean);
  out += ',';
  AppendValue(out, present->HpdLow);
  out += ',';
  AppendValue(out, present->HpdHigh);
  out += ',' + std::to_string(present->FirstBin);
  for (const std::uint32_t count : present->Counts) out += ',' + std::to_string(count);
  out += ']';
}

void AppendBins(std::string& out, const std::optional<ParameterBins>& bins) {
  if (!bins) {
    out += "null";
    return;
  }
  out += '[';
  AppendNumber(out, bins->Low, 17);
  out += ',';
  AppendNumber(out, bins->High, 17);
  out += ',' + std::to_string(bins->Count) + ']';
}

// Per run, its histograms where its record has them (else null): only the nodes with a
// parameter, as [node, beta, scalar]. The nodes' list is JSON inside a string, which the page
// parses when a card first asks for it: read as one string, it adds little to the page's opening.
void AppendPosteriors(std::string& out, const View& view) {
  AppendArray(out, "posterior", view.Runs.size(), [&](std::size_t r) {
    const RunReport& run = view.Runs[r];
    if (!run.Record || !run.Record->Posterior) {
      out += "null";
      return;
    }
    const Posteriors& posterior = *run.Record->Posterior;
    out += "{\"beta\":";
    AppendBins(out, posterior.BetaBins);
    out += ",\"scalar\":";
    AppendBins(out, posterior.ScalarBins);
    out += ",\"nodes\":\"[";
    bool first = true;
    for (std::size_t i = 0; i < run.Nodes.size(); ++i) {
      if (!run.Nodes[i].PosteriorEntry) continue;
      const NodePosterior& entry = posterior.Nodes[*run.Nodes[i].PosteriorEntry];
      out += (std::exchange(first, false) ? "[" : ",[") + std::to_string(i) + ',';
      AppendPresent(out, entry.Beta);
      out += ',';
      AppendPresent(out, entry.Scalar);
      out += ']';
    }
    out += "]\"}";
  });
}

}  // namespace

std::string PageData(const View& view, const Diagnostics& diagnostics) {
  const Tree& tree = view.TheTree;
  std::string out = "{\"treeFile\":";
  AppendString(out, view.TreeFile);
  out += ",\n";
  AppendRuns(out, view, diagnostics);
  AppendTraces(out, diagnostics);
  AppendShifts(out, diagnostics);
  AppendAgreement(out, diagnostics, tree.Size());
  AppendArray(out, "parent", tree.Size(),
              [&](std::size_t i) { out += tree[i].Parent ? std::to_string(tree[i].Parent->Index) : "-1"; });
  // The lengths as read: the page tests whether every tip is as far from the root within 1e-6,
  // which six digits a length would not allow.
  AppendArray(out, "length", tree.Size(), [&](std::size_t i) { AppendNumber(out, tree[i].BranchLength, 0); });
  AppendArray(out, "scaledLength", tree.Size(),
              [&](std::size_t i) { AppendNumber(out, RateScaledLength(view, tree[i]), 6); });
  // Tip names only: the page names an inner node by its first and last tips, as CladeLabel does.
  AppendArray(out, "name", tree.Size(), [&](std::size_t i) { AppendString(out, tree[i].IsTip() ? tree[i].Name : ""); });
  out += "\"key\":\"";
  for (std::size_t i = 0; i < tree.Size(); ++i) AppendKeyDigits(out, view.Keys[i]);
  out += "\",\n";
  // Each node's ID as its offset from the node's place: mostly 0 when the report numbers nodes
  // as the tree has them.
  AppendArray(out, "id", tree.Size(), [&](std::size_t i) {
    out += std::to_string(view.Runs.front().Nodes[i].Id - static_cast<std::int64_t>(i));
  });
  AppendPerRun(out, view, "betaPP", &NodeValues::BetaPP);
  AppendPerRun(out, view, "scalarPP", &NodeValues::ScalarPP);
  AppendPerRun(out, view, "betaMean", &NodeValues::BetaMean);
  AppendPerRun(out, view, "scalarMean", &NodeValues::ScalarMean);
  AppendPerRun(out, view, "betaZ", &NodeValues::BetaZ);
  AppendPerRun(out, view, "scalarZ", &NodeValues::ScalarZ);
  AppendFlagsPerRun(out, view, "betaSig", &NodeValues::BetaSig);
  AppendFlagsPerRun(out, view, "scalarSig", &NodeValues::ScalarSig);
  // The test over each clade's own ESS, only where a run has a record to take it from.
  if (AnyRunHasRecord(view)) {
    AppendPerRun(out, view, "betaZEss", &NodeValues::BetaZEss);
    AppendPerRun(out, view, "scalarZEss", &NodeValues::ScalarZEss);
    AppendFlagsPerRun(out, view, "betaSigEss", &NodeValues::BetaSigEss);
    AppendFlagsPerRun(out, view, "scalarSigEss", &NodeValues::ScalarSigEss);
  }
  if (AnyRunHasPosterior(view)) AppendPosteriors(out, view);
  out.resize(out.size() - 2);  // the last ",\n"
  return out + "}";
}

void WritePage(const View& view, const Diagnostics& diagnostics, std::ostream& out) {
  const std::string_view page = PAGE_TEMPLATE;
  const std::size_t mark = page.find(DATA_MARK);
  out << page.substr(0, mark) << PageData(view, diagnostics) << page.substr(mark + DATA_MARK.size());
}

}  // namespace morlan
