// The command-line habits every program shares (GNU style, through CLI11): -h/--help prints the
// usage and the options on standard output and exits 0; --version prints the program's name and
// the project's version, then what it was built from and with, and exits 0; a usage error (a
// wrong number of files, an unknown option) prints the reason and the usage line on standard
// error and exits 2; any other error prints its
// message on standard error and exits with the program's error status. Options may stand before
// or after the files, and "--" ends them. --strict makes every warning an error; -q/--quiet
// drops the summary line that follows success.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Warnings.h"
#include "burnin/BurnIn.h"
#include "cli/Help.h"
#include "cli/Version.h"

namespace morlan::cli {

inline constexpr int EXIT_ERROR = 1;
inline constexpr int EXIT_USAGE = 2;

struct CommonOptions {
  bool Strict = false;
  bool Quiet = false;
};

// Gives `app` its help (the usage line printed whole, as given), --version (naming the
// libraries given besides CLI11), --strict and -q/--quiet.
void SetUpApp(CLI::App& app, const std::string& usage, CommonOptions& options,
              const std::vector<Library>& libraries = {});

// Parses the arguments into `app`, then calls `run` with the run's warnings; prints the summary
// it gives (unless quiet, after a status of 0), and gives the exit status: `run`'s own status after success, 0 after
// help or version, EXIT_USAGE after a usage error, `errorStatus` after any other error.
int RunApp(CLI::App& app, int argc, const char* const* argv, const CommonOptions& options,
           const std::function<int(Warnings&, std::string& summary)>& run, int errorStatus = EXIT_ERROR);

// The value of --burnin; CLI::ValidationError (a usage error) with the reason for a malformed one.
BurnIn ParseBurnInOption(const std::string& text);

// Adds --threads N (from 1 to 1024; default: the machine's cores) to the Run group: `what` the
// threads do, then `same`, what stays the same whatever N is.
void AddThreadsOption(CLI::App& app, unsigned& threads, const std::string& what, const std::string& same);

// Adds --force to the Input group: the reports are taken even where their records say they do not
// belong together. `verb` says what is done with them ("Merge").
void AddForceOption(CLI::App& app, bool& force, const std::string& verb);

// Accepts a whole number from `least` to `most`, telling a text that is no whole number (such as
// "2x" or "") from a number out of range.
CLI::Validator WholeNumber(std::int64_t least, std::int64_t most = INT64_MAX);

}  // namespace morlan::cli
