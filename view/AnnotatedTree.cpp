// The annotated tree: NEXUS with a TAXA block and a TREES block whose two trees, the input tree
// and the rate-scaled tree, carry after every node and before its ":" a metacomment
// [&key=value,...] that tree viewers and tree libraries read as the node's attributes. Per-run values are arrays
// {a,b,...} in the reports' order (a single run's value stands alone).
#include <algorithm>
#include <cmath>
#include <ostream>

#include "text/RealText.h"
#include "view/View.h"

namespace morlan {

namespace {

// NEXUS takes a name bare only when it holds no punctuation or blank; an underscore would read
// as a blank, so a name with one is quoted too.
std::string NexusName(const std::string& name) {
  const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
  });
  if (bare) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

constexpr const char* RATE_SCALED_NAME = "rate.scaled";

// A text value in double quotes. A comment cannot hold "[" (it would open a comment inside it
// that never closes) or "]", the value cannot hold '"', and some readers split values at every
// comma, quoted or not; so those four (rare in taxon names) become "(", ")", "'" and ";". A
// control character (a line break in a quoted name) would end the value for readers that take
// one line at a time, so it becomes a blank.
char InValue(char c) {
  switch (c) {
    case '[': return '(';
    case ']': return ')';
    case '"': return '\'';
    case ',': return ';';
    default: return static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  }
}

std::string TextValue(const std::string& text) {
  std::string value = "\"";
  for (char c : text) value += InValue(c);
  return value + "\"";
}

std::string NumberValue(double value) { return std::isnan(value) ? "NaN" : FormatReal(value); }

std::string SigValue(bool sig) { return sig ? "1" : "0"; }
// NaN where the run has no record to test over.
std::string SigValue(std::optional<bool> sig) { return sig ? SigValue(*sig) : "NaN"; }

class Annotation {
 public:
  void Add(const char* key, const std::string& value) {
    text_ += text_.empty() ? "[&" : ",";
    text_ += key;
    text_ += '=';
    text_ += value;
  }
  void AddPerRun(const View& view, std::size_t node, const char* key, double NodeValues::*value) {
    AddEachRun(view, node, key, value);
    Add((std::string(key) + "_avg").c_str(), NumberValue(MeanOverRuns(view, node, value)));
  }
  // Without the mean over runs, which means nothing for an interval's end.
  void AddEachRun(const View& view, std::size_t node, const char* key, double NodeValues::*value) {
    AddArray(key, view, [&](const RunReport& run) { return NumberValue(run.Nodes[node].*value); });
  }
  template <typename Sig>
  void AddSignificance(const View& view, std::size_t node, const char* key, Sig NodeValues::*sig) {
    AddArray(key, view, [&](const RunReport& run) { return SigValue(run.Nodes[node].*sig); });
    Add((std::string(key) + "_runs").c_str(), std::to_string(SignificantRuns(view, node, sig)));
  }
  std::string Text() const { return text_ + "]"; }

 private:
  // One value per run, {a,b,...}; a single run's value stands alone, since tree readers take an
  // array of one element for a text.
  template <typename ValueOf>
  void AddArray(const char* key, const View& view, ValueOf valueOf) {
    if (view.Runs.size() == 1) return Add(key, valueOf(view.Runs.front()));
    std::string array = "{";
    for (const RunReport& run : view.Runs) array += (array.size() > 1 ? "," : "") + valueOf(run);
    Add(key, array + "}");
  }

  std::string text_;
};

// The parameters where present; NaN for a run whose record lacks them.
void AddPresent(const View& view, std::size_t i, Annotation& a) {
  for (const PresentFigure& figure : PRESENT_FIGURES) a.AddEachRun(view, i, figure.Key, figure.Value);
}

std::string NodeAnnotation(const View& view, const Node& node) {
  const std::size_t i = node.Index;
  Annotation a;
  a.Add("id", std::to_string(view.Runs.front().Nodes[i].Id));
  a.Add("md5", TextValue(view.Keys[i]));
  a.Add("n_taxa", std::to_string(node.TipCount));
  a.Add("label", TextValue(CladeLabel(view.TheTree, node)));
  a.AddPerRun(view, i, "beta_pp", &NodeValues::BetaPP);
  a.AddPerRun(view, i, "scalar_pp", &NodeValues::ScalarPP);
  a.AddPerRun(view, i, "beta_mean", &NodeValues::BetaMean);
  a.AddPerRun(view, i, "scalar_mean", &NodeValues::ScalarMean);
  a.AddPerRun(view, i, "beta_z", &NodeValues::BetaZ);
  a.AddPerRun(view, i, "scalar_z", &NodeValues::ScalarZ);
  a.AddSignificance(view, i, "beta_sig", &NodeValues::BetaSig);
  a.AddSignificance(view, i, "scalar_sig", &NodeValues::ScalarSig);
  // Reports without records have no ESS to test over.
  if (AnyRunHasRecord(view)) {
    a.AddPerRun(view, i, "beta_z_ess", &NodeValues::BetaZEss);
    a.AddPerRun(view, i, "scalar_z_ess", &NodeValues::ScalarZEss);
    a.AddSignificance(view, i, "beta_sig_ess", &NodeValues::BetaSigEss);
    a.AddSignificance(view, i, "scalar_sig_ess", &NodeValues::ScalarSigEss);
  }
  if (AnyRunHasPosterior(view)) AddPresent(view, i, a);
  return a.Text();
}

// How one tree is written: its tips by TRANSLATE number or by name, with or without every
// node's annotation, at the input's lengths or the rate-scaled ones.
struct NewickForm {
  bool Annotated = true;
  bool RateScaled = false;
};

// The node's annotation and branch length; the root has a length only when the file gave one.
void WriteNodeEnd(const View& view, const Node& node, NewickForm form, std::ostream& out) {
  if (form.Annotated) out << NodeAnnotation(view, node);
  const double length = form.RateScaled ? RateScaledLength(view, node) : node.BranchLength;
  if (node.Parent || node.BranchLength != 0.0) out << ':' << FormatReal(length);
}

// Newick from the preorder vector, without recursion: a node opens a bracket when it has
// children; after a tip, every ancestor whose clade ends with it is closed.
void WriteNewick(const View& view, NewickForm form, std::ostream& out) {
  const Tree& tree = view.TheTree;
  for (const Node& node : tree) {
    if (node.Parent && node.Parent->NodeList.front() != &node) out << ',';
    if (!node.IsTip()) {
      out << '(';
      continue;
    }
    if (form.Annotated) {
      out << node.FirstTip + 1;
    } else {
      out << NexusName(node.Name);
    }
    WriteNodeEnd(view, node, form, out);
    for (const Node* n = &node; n->Parent && n->Parent->CladeEnd == n->CladeEnd; n = n->Parent) {
      out << ')';
      WriteNodeEnd(view, *n->Parent, form, out);
    }
  }
  out << ";\n";
}

}  // namespace

void WriteAnnotatedTree(const View& view, std::ostream& out) {
  const auto& tips = view.TheTree.Tips();
  out << "#NEXUS\n\nBEGIN TAXA;\n\tDIMENSIONS NTAX=" << tips.size() << ";\n\tTAXLABELS\n";
  for (const Node* tip : tips) out << "\t\t" << NexusName(tip->Name) << '\n';
  out << "\t;\nEND;\n\nBEGIN TREES;\n\tTRANSLATE\n";
  for (std::size_t t = 0; t < tips.size(); ++t) {
    out << "\t\t" << t + 1 << ' ' << NexusName(tips[t]->Name) << (t + 1 < tips.size() ? ",\n" : "\n");
  }
  const std::string name = view.TheTree.Name.empty() ? "tree1" : view.TheTree.Name;
  out << "\t;\n\tTREE " << NexusName(name) << " = [&R] ";
  WriteNewick(view, {}, out);
  // Bare, so that every reader gives the one name back as it stands (R's ape keeps a name's
  // quotes, and dendropy reads a bare underscore as a blank): "rate.scaled", tr$rate.scaled in R.
  out << "\tTREE " << RATE_SCALED_NAME << " = [&R] ";
  WriteNewick(view, {.Annotated = true, .RateScaled = true}, out);
  out << "END;\n";
}

void WriteRateScaledNewick(const View& view, std::ostream& out) {
  WriteNewick(view, {.Annotated = false, .RateScaled = true}, out);
}

double RateScaledLength(const View& view, const Node& node) {
  if (!node.Parent) return node.BranchLength;
  const double factor = MeanOverRuns(view, node.Index, &NodeValues::ScalarMean);
  return std::isnan(factor) ? node.BranchLength : node.BranchLength * factor;
}

}  // namespace morlan
