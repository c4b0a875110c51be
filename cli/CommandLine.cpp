#include "cli/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>

#include "text/Activity.h"
#include "text/MemoryBound.h"
#include "text/TextInput.h"
#include "varrates/PassVarRates.h"

namespace morlan::cli {

namespace {

// CLI11 builds its usage line from the options; ours is the line the docs give.
class UsageFormatter : public CLI::Formatter {
 public:
  explicit UsageFormatter(std::string usage) : usage_(std::move(usage)) {}
  std::string make_usage(const CLI::App*, std::string) const override { return usage_ + "\n"; }

 private:
  std::string usage_;
};

std::string UsageLine(const CLI::App& app) {
  return std::static_pointer_cast<const UsageFormatter>(app.get_formatter())->make_usage(&app, app.get_name());
}

// --max-input GB: how large one input may grow, set below the memory the process may use.
void AddMaxInput(CLI::App& app) {
  app.add_option_function<std::string>(
         "--max-input",
         [](const std::string& text) {
           const auto gigabytes = ParseReal(text);
           if (!gigabytes || !(*gigabytes > 0.0) || std::isinf(*gigabytes)) {
             throw CLI::ValidationError("--max-input",
                                        "expected a positive number of gigabytes such as 2 or 0.5, found " + text);
           }
           // Beyond 10^19 bytes (what 64 bits hold) the bound is no bound at all.
           LimitInputMemory(static_cast<std::size_t>(std::min(std::ceil(*gigabytes * 1e9), 1e19)));
         },
         "Stop reading an input whose text grows past GB gigabytes (10^9 bytes) of memory (default: the memory the "
         "process may use)")
      ->type_name("GB");
}

}  // namespace

void SetUpApp(CLI::App& app, const std::string& usage, CommonOptions& options) {
  app.formatter(std::make_shared<UsageFormatter>(usage));
  app.set_version_flag("--version", app.get_name() + " " + MORLAN_VERSION, "Print the name and version, then exit");
  app.add_flag("--strict", options.Strict, "Treat every warning as an error: message, error status, nothing written");
  app.add_flag("-q,--quiet", options.Quiet, "Print no summary line after success");
  AddMaxInput(app);
}

int RunApp(CLI::App& app, int argc, const char* const* argv, const CommonOptions& options,
           const std::function<int(Warnings&, std::string& summary)>& run, int errorStatus) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << app.get_name() << ": " << e.what() << '\n' << UsageLine(app);
    return EXIT_USAGE;
  }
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
    warnings.Finish();
    const std::string& doing = Activity::Failed();
    std::cerr << app.get_name() << ": out of memory" << (doing.empty() ? "" : " while ") << doing << '\n';
  } catch (const std::exception& e) {
    warnings.Finish();
    std::cerr << e.what() << '\n';
  }
  return errorStatus;
}

BurnIn ParseBurnIn(const std::string& text) {
  BurnIn burnIn;
  if (!text.empty() && text.back() == '%') {
    const auto percent = ParseReal(std::string_view(text).substr(0, text.size() - 1));
    if (!percent || !(*percent >= 0.0 && *percent < 100.0)) {
      throw CLI::ValidationError("--burnin", "a percentage must be at least 0 and below 100, found " + text);
    }
    burnIn.Percent = *percent;
    return burnIn;
  }
  std::int64_t iteration = 0;
  if (ParseWhole(text, iteration) != WholeText::Ok) {
    throw CLI::ValidationError("--burnin",
                               "expected an iteration (a whole number) or a percentage such as 10%, found " + text);
  }
  burnIn.Iteration = iteration;
  return burnIn;
}

}  // namespace morlan::cli
