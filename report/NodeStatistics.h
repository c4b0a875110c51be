// Per-node summaries of the replayed samples: the beta block, the scalar block, their
// significance tests against the priors, co-occurrence and the branch length below a node.
// Everything is computed from the sparse lists, never expanded to one value per sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
  // The node's ID in the VarRates file, where a node record names it.
  std::optional<std::int64_t> VarRatesID;
  const char* Parameter;  // "beta" or "scalar"
  const std::string& PriorWord;
  // The log's line that set the prior; no file where the prior came from elsewhere.
  Place PriorLine{};
};

// What the beta block and the scalar block differ in: the list, its prior and threshold, and
// the scalar block's median in place of the beta block's sample count.
struct ParameterBlock {
  const SampleSeries& List;
  const char* Parameter;  // "beta" or "scalar", for messages
  const Distribution* Prior;
  double Threshold;
  const std::string& PriorWord;
  Place PriorLine;
  bool WithMedian;
  bool WithSampleCount;
};

// Mean and SD of the list; mean, (median,) SD of the samples with the parameter, or the neutral
// value, (the neutral value,) 0 as whole numbers without any; (the sample count;) the fractions
// below, at and above the neutral value; the significance test.
void OutputParameterBlock(const Node& node, const ParameterBlock& block, double R2, std::vector<Cell>& row);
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
// The samples in which some direct child of the node has a beta, ascending, each once: the
// positions where ThenBeta holds. Costs the children's entries, not samples x children.
std::vector<std::uint32_t> ThenBetaPositions(const Node& node);
// For every node of the tree at once: its branch length plus the lengths of all branches
// below it (the children's totals summed from 0 in child order); one pass from the tips up.
std::vector<double> RecGetNodeSumBL(const Tree& tree);

}  // namespace morlan
