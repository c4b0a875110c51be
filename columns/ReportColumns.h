// The node report's column titles, in column order: the post-processor writes them, the merger
// and the viewer find columns by them. Header-only, so a reader links nothing of the writer.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace morlan::columns {

inline constexpr std::string_view ID = "ID";
inline constexpr std::string_view MEAN_BETA = "Mean (Beta * BL)";
inline constexpr std::string_view SAMPLE_SIZE = "Sample Size";
inline constexpr std::string_view BETA_ABSENT = "P == 0";
inline constexpr std::string_view BETA_P = "P (Beta * BL)";
inline constexpr std::string_view BETA_Z = "Z (Beta * BL)";
inline constexpr std::string_view BETA_SIG = "Sig (Beta * BL)";
inline constexpr std::string_view MEAN_SCALAR = "Mean Scalar";
inline constexpr std::string_view SCALAR_ABSENT = "P == 1";
inline constexpr std::string_view SCALAR_P = "P Scalar";
inline constexpr std::string_view SCALAR_Z = "Z Scalar";
inline constexpr std::string_view SCALAR_SIG = "Sig Scalar";
inline constexpr std::string_view MD5_SUM = "Md5 Sum";
inline constexpr std::string_view NO_TAXA = "No Taxa";
// The taxa columns after the fixed ones are "Taxa-1", "Taxa-2", ... (or one "Taxa" column).
inline constexpr std::string_view TAXA_PREFIX = "Taxa-";
inline constexpr std::string_view JOINED_TAXA = "Taxa";

// The fixed columns of every node report, in order.
inline constexpr std::array<std::string_view, 41> FIXED = {
    ID,
    "Branch Length",
    "Height",
    "Height Mid-Point",
    "Sum BL",
    "No Descendants",
    "No Concurrent Linages Start",
    "No Concurrent Linages Mid-point",
    "No Concurrent Linages End",
    MEAN_BETA,
    "SD (Beta * BL)",
    "Mean (Beta * BL) NZ",
    "SD (Beta * BL) NZ",
    SAMPLE_SIZE,
    "P < 0",
    BETA_ABSENT,
    "P > 0",
    BETA_P,
    "Observed P (Beta * BL)",
    "SD Observed P(Beta * BL)",
    BETA_Z,
    BETA_SIG,
    MEAN_SCALAR,
    "SD Scalar",
    "Mean Non 1 Scalar",
    "Median Non 1",
    "SD Non 1 Scalar",
    "P < 1",
    SCALAR_ABSENT,
    "P > 1",
    SCALAR_P,
    "Observed P Scalar",
    "SD Observed P Scalar",
    SCALAR_Z,
    SCALAR_SIG,
    "Prop beta followed by a variance scalar",
    "No Beta or Node",
    "Prop Variance scalar followed by a beta ",
    "Prop Beta on Dec Nodes",
    MD5_SUM,
    NO_TAXA,
};

inline constexpr std::size_t FIXED_COUNT = FIXED.size();

// The place of a fixed column, found when compiling.
consteval std::size_t PlaceOf(std::string_view title) {
  for (std::size_t i = 0; i < FIXED_COUNT; ++i)
    if (FIXED[i] == title) return i;
  throw "no such column";
}

}  // namespace morlan::columns
