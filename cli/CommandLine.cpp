/*
 * Equips a CLI11 app with the shared options and carries a run from raw arguments to an exit
 * status. SetUpApp has to come before RunApp: it binds the fields of CommonOptions, which parsing
 * fills and RunApp then reads, so both need the same object. Values are checked while CLI11
 * parses, where a CLI::ValidationError becomes a usage error; what is thrown later, inside `run`,
 * ends in the program's error status instead.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>

#include "base/Activity.h"
#include "cli/Arguments.h"
#include "text/MemoryBound.h"
#include "text/TextInput.h"

namespace morlan::cli {

namespace {

// --max-input GB: how large one input may grow, within the memory the process may use.
void AddMaxInput(CLI::App& app) {
  app.add_option_function<std::string>(
         "--max-input",
         [](const std::string& text) {
           const auto gigabytes = ParseReal(text);
           // The negated comparison refuses a NaN too, which `<= 0.0` would let through. An
           // accepted value is rounded up to whole bytes: 0.5 gives 500000000, and 1e-12 still
           // gives 1 rather than 0.
           if (!gigabytes || !(*gigabytes > 0.0) || std::isinf(*gigabytes)) {
             throw CLI::ValidationError("--max-input",
                                        "expected a positive number of gigabytes such as 2 or 0.5, found " + text);
           }
           // Beyond 10^19 bytes (what 64 bits hold) the bound is no bound at all.
           LimitInputMemory(static_cast<std::size_t>(std::min(std::ceil(*gigabytes * 1e9), 1e19)));
         },
         "Stop reading an input whose text grows past GB gigabytes (10^9 bytes) of memory (default: seven eighths "
         "of the memory available when the run starts; never past the cgroup's limit or ulimit -v)")
      ->type_name("GB")
      ->group(INPUT);
}

}  // namespace

void SetUpApp(CLI::App& app, const std::string& usage, CommonOptions& options, const std::vector<Library>& libraries) {
  app.formatter(MakeHelpFormatter(usage));
  app.footer(
      "Options may stand before or after the files; -- ends them, so that a file whose name starts with - "
      "can follow it.");
  app.get_help_ptr()->description("Print this help, then exit")->group(GENERAL);
  // CLI11 calls the lambda only while parsing, so it holds copies of the name and the libraries; a
  // reference to the default empty list would dangle by then.
  const std::string name = app.get_name();
  app.set_version_flag(
         "--version", [name, libraries] { return VersionText(name, libraries); },
         "Print the name and version, the source revision, the compiler and the libraries, then exit")
      ->group(GENERAL);
  app.add_flag("--strict", options.Strict, "Treat every warning as an error: message, error status, nothing written")
      ->group(RUN);
  app.add_flag("-q,--quiet", options.Quiet, "Print no summary line after success")->group(OUTPUT);
  AddMaxInput(app);
}

int RunApp(CLI::App& app, int argc, const char* const* argv, const CommonOptions& options,
           const std::function<int(Warnings&, std::string& summary)>& run, int errorStatus) {
  try {
    std::vector<std::string> arguments = CheckedArguments(app, argc, argv);
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
    app.parse(std::move(arguments));
  } catch (const CLI::CallForHelp&) {
    // Help and version requests are themselves kinds of CLI::ParseError, so their handlers must
    // precede the general one or they would exit as usage errors.
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << app.get_name() << ": " << e.what() << '\n' << UsageLine(app);
    return EXIT_USAGE;
  }
  // Built only after parsing, since options.Strict has its final value only then.
  Warnings warnings(std::cerr, options.Strict);
  Activity::ForgetFailed();
  try {
    std::string summary;
    const int status = run(warnings, summary);
    warnings.Finish();
    // A run that ends with a status of its own says why even when quiet.
    if ((!options.Quiet || status != 0) && !summary.empty()) std::cerr << summary << '\n';
    return status;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is also a std::exception, so it is caught first to give a message with the
    // program's name and, when one is recorded, the activity that failed.
    warnings.Finish();
    const std::string& doing = Activity::Failed();
    std::cerr << app.get_name() << ": out of memory" << (doing.empty() ? "" : " while ") << doing << '\n';
  } catch (const std::exception& e) {
    warnings.Finish();
    std::cerr << e.what() << '\n';
  }
  return errorStatus;
}

// Call it while CLI11 parses, as from an option's callback: thrown inside `run`, the same
// ValidationError would give errorStatus, not EXIT_USAGE.
BurnIn ParseBurnInOption(const std::string& text) {
  try {
    return ParseBurnIn(text);
  } catch (const Error& e) {
    throw CLI::ValidationError("--burnin", e.what());
  }
}

// Without --threads CLI11 leaves `threads` as it was, so the default named in the help is for the
// caller to supply.
void AddThreadsOption(CLI::App& app, unsigned& threads, const std::string& what, const std::string& same) {
  app.add_option("--threads", threads,
                 what + " (N from 1 to 1024; default: the machine's cores; 1: one thread); " + same)
      ->type_name("N")
      ->check(WholeNumber(1, 1024))
      ->group(RUN);
}

void AddForceOption(CLI::App& app, bool& force, const std::string& verb) {
  app.add_flag("--force", force,
               verb +
                   " reports even where their records (REPORT.json) say they do not belong together: made with "
                   "and without --propagate, or from the same VarRates file")
      ->group(INPUT);
}

CLI::Validator WholeNumber(std::int64_t least, std::int64_t most) {
  const std::string range = most == INT64_MAX ? "of at least " + std::to_string(least)
                                              : "from " + std::to_string(least) + " to " + std::to_string(most);
  // CLI11 takes an empty result as acceptance and other text as the reason for refusal. The lambda
  // copies the bounds and the range text because the validator outlives this call.
  return CLI::Validator(
      [range, least, most](const std::string& text) -> std::string {
        std::int64_t value = 0;
        const WholeText read = ParseWhole(text, value);
        if (read == WholeText::NotWhole) return Quoted(text) + " is not a whole number (expected one " + range + ")";
        // With bounds 1 and 1024, "2000" reads as Ok but fails here and is reported as out of
        // range, as is a result that is neither Ok nor NotWhole.
        if (read == WholeText::Ok && value >= least && value <= most) return "";
        return text + " is out of range (expected a whole number " + range + ")";
      },
      "");
}

}  // namespace morlan::cli
