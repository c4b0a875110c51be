// The merger: node reports of several runs on one tree, checked to hold the same clades and
// merged by clade key into out.csv, the count of runs in which each parameter was significant
// beside every run's Z values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Parallel.h"
#include "base/Warnings.h"
#include "csv/CsvTable.h"
#include "csv/ParsedTable.h"

namespace morlan {

// The node report names exactly as typed; the first is the reference run.
using FileList = std::vector<std::string>;

// One node report keyed by "Md5 Sum", with the places of the five columns the merger reads.
struct NodeReport {
  ParsedTable Table;
  std::size_t Md5Sum;
  std::size_t BetaSig;
  std::size_t BetaZ;
  std::size_t NodeSig;
  std::size_t NodeZ;
  // Keyed hashes of the file's text and of its fixed columns (those before the taxa cells), to
  // tell the same report given twice, as a copy or in another layout of the taxa cells.
  std::uint64_t Digest;
  std::uint64_t FixedDigest;
};

// One per file, in the order of the FileList.
using Tables = std::vector<NodeReport>;

struct MergedRow {
  std::string Checksum;
  std::int64_t BetaSig = 0;
  std::vector<double> BetaZ;
  std::int64_t NodeSig = 0;
  std::vector<double> NodeZ;
};

// Reads every report (up to `threads` at a time; the first faulty report is the one reported
// whatever their number), then compares each later report's clade keys with the first's. At the
// first report that differs, writes the two-line mismatch report to `report` and gives
// nothing. Error for an unreadable report; once the keys agree, for a missing column and for
// a key that stands twice or is empty. With `difference`, a mismatch is also described there in
// one line for standard error.
std::optional<Tables> LoadTables(const FileList& files, std::ostream& report, std::string* difference = nullptr,
                                 unsigned threads = 1);

// One merged row per clade, in the first report's row order.
std::vector<MergedRow> BuildCombinedDF(const Tables& tables);
MergedRow CreatRow(std::string_view checksum, const Tables& tables);

std::vector<std::string> CreateHeader(const FileList& files);
void Output(const std::vector<MergedRow>& rows, const FileList& files, std::ostream& out,
            std::string_view target = "the output stream");

struct MergeOptions {
  FileList Files;
  std::string Output = "out.csv";
  // Take reports whose records say they do not belong together (other propagation, one run twice).
  bool Force = false;
  // Reports read at a time, and whether their records are read beside them (more than 1).
  unsigned Threads = MachineThreads();
};

// The whole run. Gives 0 after writing the merged table and 1 after writing the mismatch report,
// each into the output file (out.csv in the working directory unless named), with a line for
// standard error in `summary`; Error for any other failure, leaving the output file as it was.
int RunMergeMorlan(const MergeOptions& options, Warnings& warnings, std::string& summary);

// A usage error (CLI::ValidationError) naming both files when the output would land on a report
// or on a record beside one; checked before anything is read.
void RequireOutputApart(const MergeOptions& options);

}  // namespace morlan
