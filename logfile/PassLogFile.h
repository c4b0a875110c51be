// The log information: the two priors, the two thresholds and the likelihood trace that an
// analysis run's log file records, and the trace's squared lag-1 correlation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "distribution/Distribution.h"
#include "text/TextInput.h"

namespace morlan {

class Warnings;

class PassLogFile {
 public:
  // Reads and tests the whole file; throws morlan::Error when it cannot be read, a value is
  // not a real number, a prior has the wrong number of parameters, a table row has no Lh value
  // or one of the five items is missing.
  explicit PassLogFile(std::string FileName);
  // The same from text in memory, named as the input says. With `keepFrom`, the table rows whose
  // iteration (first field, then a whole number) is below it are dropped before LhR2 is taken,
  // so that it describes the same stretch of the chain as the samples kept after a burn-in.
  explicit PassLogFile(const InputText& input, std::optional<std::int64_t> keepFrom = std::nullopt);

  std::string FlieName;
  // Null when the last landscape prior line names no known family.
  std::unique_ptr<Distribution> LandPrior;
  double LandThreshold = 0.0;
  // Null when the last node prior line names no known family.
  std::unique_ptr<Distribution> NodePrior;
  double NodeThreshold = 0.0;
  // The family words of the last prior lines as written, for messages about an unknown family.
  std::string LandPriorName;
  std::string NodePriorName;
  // The lines of those prior lines, for messages about a density that fails.
  std::size_t LandPriorLine = 0;
  std::size_t NodePriorLine = 0;
  std::vector<double> Lh;
  // Beside each Lh value: its row's iteration where the first field is a whole number, and the
  // row's line in the file.
  std::vector<std::optional<std::int64_t>> LhIteration;
  std::vector<std::size_t> LhLine;
  // The line of the table's header, and how many rows a burn-in dropped.
  std::size_t HeaderLine = 0;
  std::size_t DroppedRows = 0;
  // Squared lag-1 correlation of Lh; NaN when it is undefined.
  double LhR2 = 0.0;

 private:
  void pass_file(std::string_view text, std::optional<std::int64_t> keepFrom);
  std::unique_ptr<Distribution> pass_prior(std::string_view description, const Place& where) const;
  void pass_lh(LineReader& rows, std::optional<std::int64_t> keepFrom);
  void check_info() const;
  void post_process();

  // An item is present once a line has set it, whatever its value.
  bool hasLandPrior_ = false;
  bool hasLandThreshold_ = false;
  bool hasNodePrior_ = false;
  bool hasNodeThreshold_ = false;
  bool hasLh_ = false;
};

// Warns when the likelihood table leaves LhR2 undefined: fewer than three rows, or all equal.
void CheckLhTrace(const PassLogFile& log, Warnings& warnings);

}  // namespace morlan
