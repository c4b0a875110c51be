// The significance test of a parameter's presence on a node: the share of samples with it
// (observed) against the share its prior and threshold expect (P), Z = (observed - P) / SD with
// SD = sqrt(observed (1 - observed) / n), n the independent samples the test assumes; significant
// from Z = 2 on. The post-processor takes n = S x (1 - LhR2) for every node; the viewer also
// takes each node's own effective sample size of the presence. Header-only, for both.
#pragma once

#include <cmath>

namespace morlan {

inline double PresenceSd(double observed, double independent) {
  return std::sqrt(observed * (1.0 - observed) / independent);
}

inline bool SignificantZ(double z) { return z >= 2.0; }

}  // namespace morlan
