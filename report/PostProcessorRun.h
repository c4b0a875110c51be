// The post-processor's whole run, from its options: read, check that the inputs belong
// together, summarise every node and write the node report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "base/Warnings.h"
#include "logfile/PassLogFile.h"
#include "record/Record.h"
#include "report/NodeReport.h"
#include "varrates/PassVarRates.h"

namespace morlan {

struct PostProcessorOptions {
  std::string TreeFile;
  std::string VarRatesFile;
  std::string LogFile;
  // The report's name; the VarRates file's name followed by ".csv" when not given.
  std::optional<std::string> Output;
  BurnIn Burn;
  Thinning Thin;
  bool PropNodeScalar = false;
  TaxaLayout Taxa = TaxaLayout::Columns;
  // How many threads the run may use (at least 1); 1 runs every stage on the calling thread.
  unsigned Threads = MachineThreads();
  // The record beside the report (REPORT.json): whether to write it, and what it says of the run
  // besides what the run finds: the command line, the version, --burnin as given.
  bool Record = true;
  std::vector<std::string> CommandLine;
  std::string Version;
  std::optional<std::string> BurnInGiven;
};

// Runs the post-processor; gives its one-line summary, e.g. "run1.txt.csv: 79 nodes, 1,000
// samples kept (iterations 1000 to 1000000), LhR2 0.62; significant: 1 beta, 2 scalars".
std::string RunPostProcessor(const PostProcessorOptions& options, Warnings& warnings);

// A usage error (CLI::ValidationError) naming both files when the report, its record or its lock
// would land on an input or on one another; checked before anything is read.
void RequireOutputsApart(const PostProcessorOptions& options);

// The three inputs as stored: sizes and SHA-256.
struct InputFacts {
  FileFacts Tree;
  FileFacts VarRates;
  FileFacts Log;
};
InputFacts DigestInputs(const PostProcessorOptions& options);

// What the record says of a run whose report is `rows` (before they become its table), but for
// the presence ESS, which is taken as the report is written.
RunRecord MakeRunRecord(const PostProcessorOptions& options, const std::string& report, const VarRatesResult& read,
                        const PassLogFile& log, const NodeRows& rows, const Warnings& warnings,
                        const InputFacts& inputs);

// The presence ESS of every node whose beta or scalar comes and goes, keyed as `report` keys it;
// on the calling thread, beside the report's writing.
std::vector<NodeEss> PresenceEssOfNodes(const Tree& tree, const CsvTable& report);

// Every node's parameters where they are present: summaries and histograms (report/Posterior.cpp).
Posteriors PosteriorOfNodes(const Tree& tree);

// Warns when the log's likelihood table and the VarRates file's samples share no iteration, or
// give one iteration different Lh values beyond what printing them explains.
void CheckLogMatchesSamples(const PassLogFile& log, const VarRatesData& data, Warnings& warnings);
// Warns that a tree file of several trees gives only its first to the report.
void CheckTreeCount(const Trees& trees, const std::string& treeFile, Warnings& warnings);
// Warns when two nodes share a clade key: a node of one child and that child, which hold the
// same taxa, or two clades whose names run together the same way ({a, bc} and {ab, c}).
void CheckCladeKeys(const NodeRows& rows, const std::string& reportName, Warnings& warnings);

}  // namespace morlan
