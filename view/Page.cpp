// The page: one HTML file that draws the tree in the browser from the data embedded once as
// JSON, so it opens from disk with no server and stays small on 10,000 tips.
#include <charconv>
#include <cmath>
#include <ostream>

#include "view/PageTemplate.h"
#include "view/View.h"

namespace morlan {

namespace {

// Where the template takes the data.
constexpr std::string_view DATA_MARK = "/*MORLAN_VIEW_DATA*/";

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

// The page only shows values, so a few significant digits serve and keep the file small.
void AppendNumber(std::string& out, double value, int digits) {
  if (std::isnan(value)) {
    out += "null";
  } else if (std::isinf(value)) {
    out += value > 0 ? "1e999" : "-1e999";
  } else {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits).ptr;
    out.append(buffer, end);
  }
}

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

void AppendValue(std::string& out, double value) { AppendNumber(out, value, 4); }
void AppendValue(std::string& out, bool value) { out += value ? '1' : '0'; }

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

void AppendRuns(std::string& out, const View& view) {
  AppendArray(out, "runs", view.Runs.size(), [&](std::size_t r) {
    out += "{\"name\":";
    AppendString(out, view.Runs[r].Name);
    out += ",\"file\":";
    AppendString(out, view.Runs[r].File);
    out += ",\"samples\":" + std::to_string(view.Runs[r].Samples) + "}";
  });
}

std::string PageData(const View& view) {
  const Tree& tree = view.TheTree;
  std::string out = "{\"treeFile\":";
  AppendString(out, view.TreeFile);
  out += ",\n";
  AppendRuns(out, view);
  AppendArray(out, "parent", tree.Size(),
              [&](std::size_t i) { out += tree[i].Parent ? std::to_string(tree[i].Parent->Index) : "-1"; });
  AppendArray(out, "length", tree.Size(), [&](std::size_t i) { AppendNumber(out, tree[i].BranchLength, 6); });
  AppendArray(out, "label", tree.Size(), [&](std::size_t i) { AppendString(out, CladeLabel(tree, tree[i])); });
  AppendArray(out, "key", tree.Size(), [&](std::size_t i) { out += '"' + view.Keys[i] + '"'; });
  AppendArray(out, "id", tree.Size(), [&](std::size_t i) { out += std::to_string(view.Runs.front().Nodes[i].Id); });
  AppendPerRun(out, view, "betaPP", &NodeValues::BetaPP);
  AppendPerRun(out, view, "scalarPP", &NodeValues::ScalarPP);
  AppendPerRun(out, view, "betaMean", &NodeValues::BetaMean);
  AppendPerRun(out, view, "scalarMean", &NodeValues::ScalarMean);
  AppendPerRun(out, view, "betaZ", &NodeValues::BetaZ);
  AppendPerRun(out, view, "scalarZ", &NodeValues::ScalarZ);
  AppendPerRun(out, view, "betaSig", &NodeValues::BetaSig);
  AppendPerRun(out, view, "scalarSig", &NodeValues::ScalarSig);
  out.resize(out.size() - 2);  // the last ",\n"
  return out + "}";
}

}  // namespace

void WritePage(const View& view, std::ostream& out) {
  const std::string_view page = PAGE_TEMPLATE;
  const std::size_t mark = page.find(DATA_MARK);
  out << page.substr(0, mark) << PageData(view) << page.substr(mark + DATA_MARK.size());
}

}  // namespace morlan
