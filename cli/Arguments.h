// The command line's options checked by name before CLI11 parses it. CLI11 reports an unknown
// option only after the files (so "-V" alone read "TREE_FILE is required") and mixed in with
// stray files ("arguments were not expected: run1.log --burn"); here it is named on its own, with
// the option it is a slip for and, when a file of that name exists, how to give such a file.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace morlan::cli {

// The arguments after the program's name, as CLI11 is to parse them: "--name=" becomes "--name"
// followed by an empty value, which CLI11 would otherwise take from the next argument. Throws
// CLI::ParseError for an option that `app` does not have.
std::vector<std::string> CheckedArguments(const CLI::App& app, int argc, const char* const* argv);

// The option that an unknown name (without its leading dashes) is a slip for, such as
// "--burnin", or "" when none is near: the only long name that begins with it, or else the only
// long name nearest to it when a typing slip or two (a letter left out, added, changed, or two
// swapped) make up less than half of it.
std::string NearestOption(const CLI::App& app, std::string_view name);

// The number of typing slips that turn one text into the other, two adjacent letters swapped
// counting as one (the optimal string alignment distance).
std::size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace morlan::cli
