/*
 * Checks MatchLine against the five log-line patterns, through a table that pairs a line and a
 * pattern with the text the match must capture. One loop runs all rows, and rows without a capture
 * expect no match. Together they pin down where a pattern accepts varied white space and where it
 * wants exact characters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "logfile/LinePattern.h"

using namespace morlan;

namespace {

// The pattern is a pointer to one of the shared constants, so the same line can be tried against
// two patterns, as the " VRNode - exp 1" rows do.
struct Case {
  std::string line;
  const LinePattern* pattern;
  std::optional<std::string> capture;  // nullopt: the line does not match
};

TEST(LinePatternTest, MatchesTheFiveShapes) {
  // Both spaces take several bytes in UTF-8, so a matcher that tests single bytes for white space
  // would miss them.
  const std::string ideographicSpace = "\u3000";
  const std::string noBreakSpace = "\u00A0";
  // One space after the dash belongs to the pattern and the rest to the capture: " VR_LS_BL -
  // gamma" gives " gamma". NODE_THRESHOLD_STR takes no space, so its capture keeps it, as in "
  // 0.5". HEADER_STR captures an empty text, which is still a match and differs from nullopt.
  const std::vector<Case> cases = {
      {" VR_LS_BL - gamma 1 2", &LAND_PRIOR_STR, "gamma 1 2"},
      {"\t \tVR_LS_BL - gamma 1 2 ", &LAND_PRIOR_STR, "gamma 1 2 "},
      {ideographicSpace + "VR_LS_BL - x", &LAND_PRIOR_STR, "x"},
      {" VR_LS_BL -  gamma", &LAND_PRIOR_STR, " gamma"},
      {"VR_LS_BL - gamma 1 2", &LAND_PRIOR_STR, std::nullopt},
      {" VR_LS_BL - ", &LAND_PRIOR_STR, std::nullopt},
      {" VR_LS_BL -gamma", &LAND_PRIOR_STR, std::nullopt},
      {" VR_LS_BL\t- gamma", &LAND_PRIOR_STR, std::nullopt},
      {" VRNode - exp 1", &NODE_PRIOR_STR, "exp 1"},
      {" VRNode - exp 1", &LAND_PRIOR_STR, std::nullopt},
      {"VRNode - exp 1", &NODE_PRIOR_STR, std::nullopt},
      {"RJ Local LandscapeBL: True Threshold 0.5", &LAND_THRESHOLD_STR, "0.5"},
      {"  RJ Local LandscapeBL:\t \tTrue Threshold   0.5", &LAND_THRESHOLD_STR, "  0.5"},
      {noBreakSpace + "RJ Local LandscapeBL:" + noBreakSpace + "True Threshold 1", &LAND_THRESHOLD_STR, "1"},
      {"RJ Local LandscapeBL:True Threshold 0.5", &LAND_THRESHOLD_STR, std::nullopt},
      {"RJ Local LandscapeBL: True Threshold\t0.5", &LAND_THRESHOLD_STR, std::nullopt},
      {"RJ Local LandscapeBL: True Threshold ", &LAND_THRESHOLD_STR, std::nullopt},
      {"RJ Local LandscapeBL: True Threshold  ", &LAND_THRESHOLD_STR, " "},
      {"RJ  Local LandscapeBL: True Threshold 0.5", &LAND_THRESHOLD_STR, std::nullopt},
      {"RJ Local Node: True Threshold 0.5", &NODE_THRESHOLD_STR, " 0.5"},
      {"RJ Local Node: True Threshold\t0.5", &NODE_THRESHOLD_STR, "\t0.5"},
      {"RJ Local Node: True Threshold0.5", &NODE_THRESHOLD_STR, "0.5"},
      {"RJ Local Node: True Threshold", &NODE_THRESHOLD_STR, std::nullopt},
      {"RJ Local Node: True Threshold 0.5", &LAND_THRESHOLD_STR, std::nullopt},
      {"Iteration\tLh", &HEADER_STR, ""},
      {"Iteration\tLh\tLh+Prior", &HEADER_STR, ""},
      {"Iteration\tLhood", &HEADER_STR, ""},
      {" Iteration\tLh", &HEADER_STR, std::nullopt},
      {"Iteration Lh", &HEADER_STR, std::nullopt},
      {"iteration\tLh", &HEADER_STR, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> got = MatchLine(*c.pattern, c.line);
    EXPECT_EQ(got.has_value(), c.capture.has_value()) << '"' << c.line << '"';
    // Either side may be empty here, and dereferencing an empty optional is undefined; a
    // disagreement was already reported above.
    if (got && c.capture) {
      EXPECT_EQ(*got, *c.capture) << '"' << c.line << '"';
    }
  }
}

}  // namespace
