#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "convergence/Convergence.h"

namespace morlan {
namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// The runs whose bulk-ESS is not above the threshold, each with its value rounded down, so that
// 100.4 never reads as a pass.
std::vector<std::string> RunsWithLowEss(std::span<const RunEss> runs) {
  std::vector<std::string> low;
  for (const RunEss& run : runs)
    if (run.BulkEss && !(*run.BulkEss > kBulkEssAbove))
      low.push_back(run.Name + " (" + Fixed(std::floor(*run.BulkEss), 0) + ")");
  return low;
}

std::vector<std::string> RunsWithoutEss(std::span<const RunEss> runs) {
  std::vector<std::string> undefined;
  for (const RunEss& run : runs)
    if (!run.BulkEss) undefined.push_back(run.Name);
  return undefined;
}

}  // namespace

std::string ConvergenceAdvice(std::optional<double> rhat, std::span<const RunEss> runs) {
  std::vector<std::string> reasons;
  if (!rhat) reasons.push_back("R-hat is not defined (a trace is too short, constant or not a number)");
  else if (!(*rhat < kRhatBelow)) reasons.push_back("R-hat is " + Fixed(*rhat, 3) + ", not below 1.01");
  if (const auto low = RunsWithLowEss(runs); !low.empty())
    reasons.push_back("bulk-ESS is not above 100 for " + Joined(low, ", "));
  if (const auto undefined = RunsWithoutEss(runs); !undefined.empty())
    reasons.push_back("bulk-ESS is not defined for " + Joined(undefined, ", "));
  if (!reasons.empty()) return "the runs may not have converged; run longer: " + Joined(reasons, "; ");
  // Rounded down so that a value just under the threshold never prints as 1.010.
  const double shown = std::min(std::floor(*rhat * 1000) / 1000, 1.009);
  return "the runs look converged by R-hat (" + Fixed(shown, 3) + " < 1.01) and bulk-ESS (every run above 100)";
}

}  // namespace morlan
