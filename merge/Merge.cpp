/*
 * Merges the node reports of several runs into one table by clade key, or writes out the keys on
 * which two reports disagree. RunMergeMorlan drives it: LoadTables parses the reports and compares
 * their key sets, BuildCombinedDF looks each key of the first report up in every report, and
 * Output writes the rows. Results are held by file position, so entry i of the file list, the
 * tables and the Z vectors belongs to the same run. The output file is opened first and committed
 * last, on the merge path and the mismatch path alike.
 */
#include "merge/Merge.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <unordered_set>

#include "base/Activity.h"
#include "base/Parallel.h"
#include "cli/OutputsApart.h"
#include "columns/ReportCells.h"
#include "columns/ReportColumns.h"
#include "output/ReplacingFile.h"
#include "record/Record.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

const std::string MD5_SUM(columns::MD5_SUM);
const std::string BETA_SIG(columns::BETA_SIG);
const std::string BETA_Z(columns::BETA_Z);
const std::string NODE_SIG(columns::SCALAR_SIG);
const std::string NODE_Z(columns::SCALAR_Z);
const std::string OUTPUT_FILE = "out.csv";
const std::string FIRST_TAXA_COLUMN = std::string(columns::TAXA_PREFIX) + "1";

// Checked only once the clade sets agree: a report that differs is reported as such, whatever
// else is wrong with it.
NodeReport KeyNodeReport(ParsedTable table, std::uint64_t digest, std::uint64_t fixedDigest) {
  // The positions are looked up while the table is still here, since the return statement moves it
  // into the NodeReport.
  const std::size_t md5Sum = RequireColumn(table, MD5_SUM);
  const std::size_t betaSig = RequireColumn(table, BETA_SIG);
  const std::size_t betaZ = RequireColumn(table, BETA_Z);
  const std::size_t nodeSig = RequireColumn(table, NODE_SIG);
  const std::size_t nodeZ = RequireColumn(table, NODE_Z);
  table.KeyBy(MD5_SUM);
  return NodeReport{std::move(table), md5Sum, betaSig, betaZ, nodeSig, nodeZ, digest, fixedDigest};
}

// A report's "Md5 Sum" texts as a set, each once in the order of its first row. A key that
// stands twice or a row without one does not fail here.
struct ChecksumSet {
  // Both members hold views, not copies, so the table they were taken from must stay in place for
  // as long as the set is used.
  std::vector<std::string_view> Ordered;
  std::unordered_set<std::string_view, KeyedTextHash, std::equal_to<>> Members;
};

ChecksumSet ChecksumsOf(const ParsedTable& table) {
  const std::size_t column = RequireColumn(table, MD5_SUM);
  ChecksumSet set;
  for (std::size_t row = 0; row < table.RowCount(); ++row) {
    const std::string_view key = table.Text(row, column);
    // The insert reports true only for a new key, so rows a, b, a leave Ordered as a, b.
    if (set.Members.insert(key).second) set.Ordered.push_back(key);
  }
  return set;
}

// Keys of `from` that `other` lacks, in the order of `from`.
void AddKeysMissingFrom(const ChecksumSet& from, const ChecksumSet& other, std::vector<std::string_view>& keys) {
  for (std::string_view key : from.Ordered) {
    if (!other.Members.contains(key)) keys.push_back(key);
  }
}

// The keys that stand in exactly one of the two sets.
std::vector<std::string_view> SymmetricDifference(const ChecksumSet& first, const ChecksumSet& other) {
  // Keys only in the first set come before keys only in the other: a, b, c against b, d gives a,
  // c, d. An empty result means the sets are equal, whatever their row order.
  std::vector<std::string_view> keys;
  AddKeysMissingFrom(first, other, keys);
  AddKeysMissingFrom(other, first, keys);
  return keys;
}

void WriteMismatchReport(std::ostream& report, const std::string& first, const std::string& other,
                         const std::vector<std::string_view>& keys) {
  report << "Differences btween checksums for files " << first << " and " << other << '\n';
  for (std::size_t i = 0; i < keys.size(); ++i) report << (i > 0 ? " " : "") << keys[i];
  report << '\n';
}

std::size_t CountKeysMissingFrom(const ChecksumSet& from, const ChecksumSet& other) {
  std::vector<std::string_view> keys;
  AddKeysMissingFrom(from, other, keys);
  return keys.size();
}

// Both totals count distinct keys, not rows, because they come from Ordered.
std::string DescribeMismatch(const ChecksumSet& first, const ChecksumSet& other, const std::string& firstName,
                             const std::string& otherName) {
  return firstName + " and " + otherName + " describe different clades: " + firstName + " holds " +
         std::to_string(CountKeysMissingFrom(first, other)) + " of its " + std::to_string(first.Ordered.size()) +
         " clades that " + otherName + " lacks, and " + otherName + " " +
         std::to_string(CountKeysMissingFrom(other, first)) + " of its " + std::to_string(other.Ordered.size()) +
         " that " + firstName + " lacks (were the runs made on different trees?); the clade keys are in the output";
}

// Tables from LoadTables hold the same keys, so the lookup succeeds for them; the error is for
// tables put together in another way.
std::size_t RowOf(const NodeReport& report, std::string_view checksum) {
  if (auto row = report.Table.FindRow(checksum)) return *row;
  throw Error("node report " + report.Table.Source() + " has no clade " + Quoted(checksum));
}

// The order of the cells must match CreateHeader: key, beta count, one beta Z per run, node count,
// one node Z per run. The caller passes the same vector for each row, hence the clear.
void CellsOf(const MergedRow& merged, std::vector<Cell>& row) {
  row.clear();
  row.emplace_back(merged.Checksum);
  row.emplace_back(merged.BetaSig);
  row.insert(row.end(), merged.BetaZ.begin(), merged.BetaZ.end());
  row.emplace_back(merged.NodeSig);
  row.insert(row.end(), merged.NodeZ.begin(), merged.NodeZ.end());
}

}  // namespace

std::optional<Tables> LoadTables(const FileList& files, std::ostream& report, std::string* difference,
                                 unsigned threads) {
  // Reports may finish in any order, so each task writes only to the slots of its own index; that
  // keeps the file order and needs no lock. The optional lets a slot exist before its table does.
  std::vector<std::optional<ParsedTable>> parsed(files.size());
  std::vector<std::uint64_t> digests(files.size());
  // The two names mark where the taxa cells begin, so the digest covers only the columns before
  // them. ReadCsvTable fills in the value as it parses.
  std::vector<LeadingColumnsDigest> fixed(files.size(), {{columns::JOINED_TAXA, FIRST_TAXA_COLUMN}, 0});
  ForEachInStretches(files.size(), threads, [&](std::size_t i) {
    Activity reading("reading the node report " + files[i]);
    const InputText input = InputText::ReadFile(files[i], Utf8::CheckAsRead, Pages::Window, Hashing::WhileChecking);
    parsed[i] = ReadCsvTable(input, {MD5_SUM, BETA_SIG, BETA_Z, NODE_SIG, NODE_Z}, fixed[i]);
    digests[i] = input.TextHash();
  });
  std::vector<ParsedTable> read;
  read.reserve(files.size());
  for (std::optional<ParsedTable>& table : parsed) read.push_back(std::move(*table));
  Tables tables;
  // No files gives an empty list, not nullopt, which is kept for reports that differ.
  if (read.empty()) return tables;
  // Every later report is compared with the first, never with the report before it.
  const ChecksumSet MasterSet = ChecksumsOf(read.front());
  for (std::size_t i = 1; i < read.size(); ++i) {
    const auto keys = SymmetricDifference(MasterSet, ChecksumsOf(read[i]));
    if (keys.empty()) continue;
    WriteMismatchReport(report, files.front(), files[i], keys);
    // The sets are built a second time here, but only on the way out after a mismatch, so matching
    // reports don't pay for it.
    if (difference) *difference = DescribeMismatch(MasterSet, ChecksumsOf(read[i]), files.front(), files[i]);
    return std::nullopt;
  }
  tables.reserve(read.size());
  // Moving the tables has to wait until the comparisons are over, because the checksum sets view
  // their text. Keying also waits, so a mismatch is reported ahead of a repeated key.
  for (std::size_t i = 0; i < read.size(); ++i) {
    tables.push_back(KeyNodeReport(std::move(read[i]), digests[i], fixed[i].Value));
  }
  return tables;
}

// Rows are matched by key and not by position, so the later reports may list the clades in another
// order.
std::vector<MergedRow> BuildCombinedDF(const Tables& tables) {
  std::vector<MergedRow> rows;
  if (tables.empty()) return rows;
  const NodeReport& first = tables.front();
  rows.reserve(first.Table.RowCount());
  for (std::size_t row = 0; row < first.Table.RowCount(); ++row) {
    rows.push_back(CreatRow(first.Table.Text(row, first.Md5Sum), tables));
  }
  return rows;
}

// Each report adds one Z value to both vectors, significant or not, and at most 1 to each count.
// Three reports whose beta is significant, not, significant give BetaSig 2 and three BetaZ values.
MergedRow CreatRow(std::string_view checksum, const Tables& tables) {
  MergedRow merged{std::string(checksum), 0, {}, 0, {}};
  merged.BetaZ.reserve(tables.size());
  merged.NodeZ.reserve(tables.size());
  for (const NodeReport& report : tables) {
    const std::size_t row = RowOf(report, checksum);
    merged.BetaSig += Significant(report.Table.At(row, report.BetaSig)) ? 1 : 0;
    merged.BetaZ.push_back(report.Table.Number(row, report.BetaZ));
    merged.NodeSig += Significant(report.Table.At(row, report.NodeSig)) ? 1 : 0;
    merged.NodeZ.push_back(report.Table.Number(row, report.NodeZ));
  }
  return merged;
}

std::vector<std::string> CreateHeader(const FileList& files) {
  std::vector<std::string> header = {MD5_SUM, "No Sig Beta"};
  for (const std::string& file : files) header.push_back(BETA_Z + " - " + file);
  header.push_back("No Sig Nodes");
  for (const std::string& file : files) header.push_back(NODE_Z + " - " + file);
  return header;
}

void Output(const std::vector<MergedRow>& rows, const FileList& files, std::ostream& out, std::string_view target) {
  CsvTable table(CreateHeader(files));
  // The width is the key, the two counts and two Z columns per file: two files make 7 columns, as
  // in CreateHeader.
  table.Reserve(rows.size(), 3 + 2 * files.size());
  std::vector<Cell> cells;
  for (const MergedRow& row : rows) {
    CellsOf(row, cells);
    table.AddRow(cells);
  }
  table.SetIndex(MD5_SUM);
  WriteCsvTable(table, out, "\n", target);
}

namespace {

// How a later report is the same as an earlier one, or "".
std::string SameReport(const std::string& earlierFile, const NodeReport& earlier, const std::string& laterFile,
                       const NodeReport& later) {
  // With an error code, a failed comparison gives false instead of throwing, and the digests below
  // then decide. The tests run from the narrowest match to the widest, so the message names the
  // closest one.
  std::error_code ignored;
  if (std::filesystem::equivalent(earlierFile, laterFile, ignored)) return "the same file as " + earlierFile;
  if (earlier.Digest == later.Digest) return "byte for byte the same report as " + earlierFile;
  if (earlier.FixedDigest == later.FixedDigest) {
    return "the same report as " + earlierFile + " in every cell before the taxa names (only the layout differs)";
  }
  return "";
}

void CheckDistinctReports(const FileList& files, const Tables& tables, Warnings& warnings) {
  for (std::size_t later = 1; later < files.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      const std::string same = SameReport(files[earlier], tables[earlier], files[later], tables[later]);
      if (same.empty()) continue;
      warnings.Add("the same report twice", {files[later], 1},
                   same + ", so one run is counted twice and agrees with itself");
      // One warning per later file is enough: three copies of a report give two warnings, both
      // naming the first.
      break;
    }
  }
}

// Each comparison adds 0 or 1. With three runs, a count of 3 is "every", 1 or 2 is "some", and 0
// goes into neither; with one run "some" stays 0.
std::string Summary(const std::string& output, const std::vector<MergedRow>& rows, std::size_t runs) {
  const auto all = static_cast<std::int64_t>(runs);
  std::size_t betasEvery = 0, scalarsEvery = 0, betasSome = 0, scalarsSome = 0;
  for (const MergedRow& row : rows) {
    betasEvery += row.BetaSig == all;
    scalarsEvery += row.NodeSig == all;
    betasSome += row.BetaSig > 0 && row.BetaSig < all;
    scalarsSome += row.NodeSig > 0 && row.NodeSig < all;
  }
  return output + ": " + Count(rows.size(), "clade", "clades") + ", " + Count(runs, "run", "runs") +
         "; significant in every run: " + Count(betasEvery, "beta", "betas") + ", " +
         Count(scalarsEvery, "scalar", "scalars") + "; in some but not all: " + Count(betasSome, "beta", "betas") +
         ", " + Count(scalarsSome, "scalar", "scalars");
}

}  // namespace

// Each report brings in its record as a second input, so the output can't replace either of them.
void RequireOutputApart(const MergeOptions& options) {
  std::vector<cli::RunFile> inputs;
  for (const std::string& file : options.Files) {
    inputs.push_back({file, "the node report", ""});
    inputs.push_back({RecordNameOf(file), "the record", ""});
  }
  cli::RequireOutputsApart({{options.Output, "the merged table", "--output"}}, inputs);
}

int RunMergeMorlan(const MergeOptions& options, Warnings& warnings, std::string& summary) {
  // Made before the reports are read, so an unwritable folder fails first.
  ReplacingFile out(options.Output);
  if (options.Files.empty()) throw Error("MergeMorlan takes one or more node report files.");
  // The records are read beside the reports, but checked first: what they refuse, or an error
  // of theirs, comes before any fault of the reports.
  RecordsBeside records(options.Files, options.Threads);
  // Called on both ways out of LoadTables, so the records are judged whether or not the reports
  // could be read.
  const auto checkRecords = [&] { CheckRecordsAgree(options.Files, records.Get(warnings), options.Force, warnings); };
  std::string difference;
  std::optional<Tables> tables;
  try {
    tables = LoadTables(options.Files, out.Stream(), &difference, options.Threads);
  } catch (const Error&) {
    // If this throws, its error takes the place of the report's; otherwise the report's own error
    // goes on unchanged.
    checkRecords();
    throw;
  }
  checkRecords();
  if (!tables) {
    // LoadTables has already written the mismatch report into this stream, so committing puts it
    // in the output file. Errors thrown earlier never get to a commit.
    out.Commit();
    summary = "MergeMorlan: " + difference;
    return 1;
  }
  // Runs only after the mismatch branch, since it needs one table for every file.
  CheckDistinctReports(options.Files, *tables, warnings);
  Activity merging("merging the node reports into " + out.Target());
  const std::vector<MergedRow> rows = BuildCombinedDF(*tables);
  Output(rows, options.Files, out.Stream(), out.Target());
  out.Commit();
  summary = Summary(out.Target(), rows, options.Files.size());
  return 0;
}

}  // namespace morlan
