// Per-node summaries of the replayed samples: the beta block, the scalar block, their
// significance tests against the priors, co-occurrence and the branch length below a node.
// Everything is computed from the sparse lists, never expanded to one value per sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "csv/CsvTable.h"
#include "logfile/PassLogFile.h"
#include "tree/Tree.h"

namespace morlan {

// P, ObsP, SDObsP, Z, Sig; each a whole number or a real.
struct Significance {
  Cell P, ObsP, SDObsP, Z, Sig;
};

// Which parameter a test is about, for messages.
struct TestSubject {
  std::uint32_t NodeID;
  const char* Parameter;  // "beta" or "scalar"
  const std::string& PriorWord;
};

void OutputBeta(const Node& node, const PassLogFile& log, std::vector<Cell>& row);
void OutputSclars(const Node& node, const PassLogFile& log, std::vector<Cell>& row);
void OutputCoOccurrence(const Node& node, std::vector<Cell>& row);
double PropNodeThenBeta(const Node& node);
double GetPropDecBeta(const Node& node);
// Total branch length below the node, its own branch not included: whole 0 for a tip.
Cell GetNodeSumBL(const Node& node, const std::vector<double>& subtreeLengths);

Significance GetParameterSignificance(double value, const Distribution* prior, double absent, double threshold,
                                      std::size_t samples, double R2, const TestSubject& subject);
Cell CaclSDP(double observed, double R2, std::size_t samples);
// Fraction of the samples with a beta or a scalar on the node that have both, and that count.
std::pair<Cell, Cell> BetaNodeCoOccurrence(const Node& node);
// Whether a direct child of the node has a beta in sample i.
bool ThenBeta(std::size_t i, const Node& node);
// For every node of the tree at once: its branch length plus the lengths of all branches
// below it, summed child by child in order; one pass from the tips up.
std::vector<double> RecGetNodeSumBL(const Tree& tree);

}  // namespace morlan
