// The help every program prints for -h/--help: its usage line first, then what it does, its files
// and its options in sections, wrapped to fit a terminal of 80 columns.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace morlan::cli {

// The help's sections (CLI11 option groups), listed in this order; a section of another name
// stands before General.
inline constexpr const char* INPUT = "Input";
inline constexpr const char* OUTPUT = "Output";
inline constexpr const char* RUN = "Run";
inline constexpr const char* GENERAL = "General";

inline constexpr std::size_t HELP_WIDTH = 80;

// Lays the help out as above; `usage` is the program's usage line, given whole.
std::shared_ptr<CLI::Formatter> MakeHelpFormatter(std::string usage);
// The usage line of an app whose formatter MakeHelpFormatter made, ending in a newline.
std::string UsageLine(const CLI::App& app);

// The text broken into lines of at most HELP_WIDTH columns where `separator` stands (a longer
// piece stands on a line of its own; the separator's trailing blanks end no line); every line but
// the first is indented by `indent` spaces, and the first continues a line on which `column`
// columns are taken already.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t column = 0,
                    std::string_view separator = " ");

}  // namespace morlan::cli
