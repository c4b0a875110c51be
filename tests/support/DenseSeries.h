// A node's list as one value per sample, the neutral value where none is stored: what a test
// compares with the values it wrote.
#pragma once

#include <cstddef>
#include <vector>

#include "tree/SampleSeries.h"

namespace morlan::test {

inline std::vector<double> Dense(const SampleSeries& series) {
  std::vector<double> dense(series.Size(), series.Neutral());
  for (std::size_t k = 0; k < series.Positions().size(); ++k) dense[series.Positions()[k]] = series.Values()[k];
  return dense;
}

}  // namespace morlan::test
