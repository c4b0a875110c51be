// The viewer: the node reports of one or more runs joined to the nodes of their tree by clade
// key, then written as an annotated NEXUS tree, a self-contained web page and a tidy CSV table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "csv/CsvTable.h"
#include "text/Warnings.h"
#include "tree/Tree.h"

namespace morlan {

// What one run's report says about one node.
struct NodeValues {
  std::int64_t Id = 0;      // the report's "ID"
  double BetaPP = 0.0;      // share of samples with a beta on the node: 1 - "P == 0"
  double ScalarPP = 0.0;    // share of samples with a scale factor on the node: 1 - "P == 1"
  double BetaMean = 0.0;    // "Mean (Beta * BL)"
  double ScalarMean = 0.0;  // "Mean Scalar"
  double BetaZ = 0.0;       // "Z (Beta * BL)"; NaN where the report's cell is empty
  double ScalarZ = 0.0;     // "Z Scalar"
  bool BetaSig = false;     // "Sig (Beta * BL)" is 1
  bool ScalarSig = false;   // "Sig Scalar" is 1
};

struct RunReport {
  std::string File;
  std::string Name;  // the file's name without its folder and without ".csv"
  std::int64_t Samples = 0;
  std::vector<NodeValues> Nodes;  // indexed by the node's place in the tree's preorder
};

struct View {
  std::string TreeFile;
  Tree TheTree;
  std::vector<std::string> Keys;  // every node's clade key, in preorder
  std::vector<RunReport> Runs;
};

// Reads the first tree of the file and every report; Error when a report is not a node report
// or holds other clades than the tree (naming the file and both counts).
View LoadView(const std::string& treeFile, const std::vector<std::string>& reportFiles);
// One report's rows, each put on the node of the same clade key.
RunReport JoinReport(const Tree& tree, const std::vector<std::string>& keys, const std::string& treeFile,
                     const std::string& reportFile);
std::string RunName(const std::string& reportFile);

// A tip's name; for an inner node "First … Last (n taxa)", its first and last tips in preorder,
// the order in which the page draws them from top to bottom.
std::string CladeLabel(const Tree& tree, const Node& node);

// Over the runs, for one node.
double MeanOverRuns(const View& view, std::size_t node, double NodeValues::*value);
int SignificantRuns(const View& view, std::size_t node, bool NodeValues::*sig);

void WriteAnnotatedTree(const View& view, std::ostream& out);
void WritePage(const View& view, std::ostream& out);
CsvTable MakeTidyTable(const View& view);

// The line printed after success: the page, the clades, the runs and how many clades are
// significant in at least one run, for each parameter.
std::string Summary(const View& view, const std::string& pageFile);

struct ViewOptions {
  std::string Prefix = "morlan-view";
  std::string TreeFile;
  std::vector<std::string> Reports;
};

// Writes PREFIX.nex, PREFIX.html and PREFIX.csv, each through a temporary file: all three are
// created before any input is read and replaced only once all three are complete. Gives the
// summary line.
std::string RunMorlanView(const ViewOptions& options, Warnings& warnings);

}  // namespace morlan
