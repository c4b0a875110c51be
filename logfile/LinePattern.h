// The five fixed shapes of the log file lines the reader looks for. Each is
//   lead whitespace, a literal, middle whitespace, a literal, then the rest of the line
// where "whitespace" is any Unicode whitespace character (TextInput's IsSpace set) and the
// captured rest must hold at least one character. Every shape is anchored at the line start.
#pragma once

#include <optional>
#include <string_view>

namespace morlan {

enum class Spaces { None, ZeroOrMore, OneOrMore };

struct LinePattern {
  Spaces lead;
  std::string_view first;
  Spaces middle;
  std::string_view second;
  // The header captures nothing: anything may follow it on its line.
  bool captures;
};

// "\s+VR_LS_BL - (.+)"
inline constexpr LinePattern LAND_PRIOR_STR{Spaces::OneOrMore, "VR_LS_BL - ", Spaces::None, "", true};
// "\s*RJ Local LandscapeBL:\s+True Threshold (.+)"
inline constexpr LinePattern LAND_THRESHOLD_STR{Spaces::ZeroOrMore, "RJ Local LandscapeBL:", Spaces::OneOrMore,
                                                "True Threshold ", true};
// "\s+VRNode - (.+)"
inline constexpr LinePattern NODE_PRIOR_STR{Spaces::OneOrMore, "VRNode - ", Spaces::None, "", true};
// "\s*RJ Local Node:\s+True Threshold(.+)": no blank after "Threshold", so the capture
// holds whatever separates the number from that word.
inline constexpr LinePattern NODE_THRESHOLD_STR{Spaces::ZeroOrMore, "RJ Local Node:", Spaces::OneOrMore,
                                                "True Threshold", true};
// "Iteration\tLh"
inline constexpr LinePattern HEADER_STR{Spaces::None, "Iteration\tLh", Spaces::None, "", false};

// The captured text (empty for a pattern that captures nothing) when the line, without its
// line end, matches; nullopt otherwise.
std::optional<std::string_view> MatchLine(const LinePattern& pattern, std::string_view line);

}  // namespace morlan
