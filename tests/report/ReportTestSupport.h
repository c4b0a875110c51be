// Small builders shared by the node report's tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tree/Tree.h"

namespace morlan::test {

// Writes a file into a scratch folder that lasts as long as the test program.
inline std::string WriteFile(const std::string& name, const std::string& text) {
  static const ScratchDir scratch("report-test");
  return scratch.Write(name, text);
}

// A log file with the given priors and thresholds and a likelihood trace.
inline std::string LogText(const std::string& landPrior = "uniform 0 4", const std::string& nodePrior = "uniform 0 4",
                           const std::string& trace = "1\t-3\n2\t-1\n3\t-2\n4\t-5\n5\t-4\n") {
  return "Options:\n    VR_LS_BL - " + landPrior + "\nRJ Local LandscapeBL:\tTrue Threshold 0\n    VRNode - " +
         nodePrior + "\nRJ Local Node: True Threshold 0\nIteration\tLh\tLh+Prior\n" + trace;
}

// Sets a series from dense values.
inline void Fill(SampleSeries& series, const std::vector<double>& values) {
  series = SampleSeries(series.Neutral());
  for (std::size_t i = 0; i < values.size(); ++i) series.Record(static_cast<std::uint32_t>(i), values[i]);
  series.SetSize(values.size());
}

}  // namespace morlan::test
