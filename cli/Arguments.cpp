#include "cli/Arguments.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <numeric>

namespace morlan::cli {

namespace {

// The first character of an option's name, as CLI11 accepts it.
bool StartsName(char c) { return c != '-' && c != '!' && c != ' ' && c != '\n'; }

// Whether CLI11 reads the argument as an option rather than a file: "--name", "--name=value",
// "-n", "-nvalue"; a dash before a digit is a negative number unless such an option exists.
bool IsOption(const CLI::App& app, const std::string& argument) {
  if (argument.size() > 2 && argument.starts_with("--")) return StartsName(argument[2]);
  if (argument.size() < 2 || argument[0] != '-' || !StartsName(argument[1])) return false;
  const bool digit = argument[1] >= '0' && argument[1] <= '9';
  return !digit || app.get_option_no_throw(argument.substr(0, 2)) != nullptr;
}

// As CLI11 tells a flag from an option that takes a value.
bool TakesValue(const CLI::Option& option) { return option.get_items_expected_max() != 0; }

[[noreturn]] void ThrowUnknown(const CLI::App& app, const std::string& shown, std::string_view name,
                               const std::string& argument) {
  std::string message = "unknown option " + shown;
  const std::string near = NearestOption(app, name);
  if (!near.empty()) message += "; did you mean " + near + "?";
  std::error_code ignored;
  if (std::filesystem::symlink_status(argument, ignored).type() != std::filesystem::file_type::not_found) {
    message += "; to name the file " + argument + ", put -- before it";
  }
  throw CLI::ParseError(message, CLI::ExitCodes::ExtrasError);
}

// Checks the names of an option argument; gives whether the next argument is its value.
bool ValueFollows(const CLI::App& app, const std::string& argument) {
  if (argument.starts_with("--")) {
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const CLI::Option* option = app.get_option_no_throw("--" + name);
    if (option == nullptr) ThrowUnknown(app, "--" + name, name, argument);
    return TakesValue(*option) && equals == std::string::npos;
  }
  // "-qo FILE": flags one after another, the last letter perhaps an option whose value follows.
  for (std::size_t at = 1; at < argument.size(); ++at) {
    const CLI::Option* option = app.get_option_no_throw(std::string{'-', argument[at]});
    if (option == nullptr) ThrowUnknown(app, argument, std::string_view(argument).substr(1), argument);
    if (TakesValue(*option)) return at + 1 == argument.size();
  }
  return false;
}

std::vector<std::string> LongNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back(name);
  }
  return names;
}

}  // namespace

std::vector<std::string> CheckedArguments(const CLI::App& app, int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  bool filesOnly = false;
  bool isValue = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (isValue || filesOnly || !IsOption(app, argument)) {
      filesOnly = filesOnly || (!isValue && argument == "--");
      isValue = false;
      arguments.push_back(std::move(argument));
      continue;
    }
    isValue = ValueFollows(app, argument);
    const bool emptyValue = argument.starts_with("--") && argument.find('=') == argument.size() - 1;
    if (emptyValue) argument.pop_back();
    arguments.push_back(std::move(argument));
    if (emptyValue) arguments.emplace_back();
  }
  return arguments;
}

std::string NearestOption(const CLI::App& app, std::string_view name) {
  const std::vector<std::string> names = LongNames(app);
  std::vector<std::string> beginning;
  std::copy_if(names.begin(), names.end(), std::back_inserter(beginning),
               [&](const std::string& n) { return n.starts_with(name); });
  if (!beginning.empty()) return beginning.size() == 1 ? "--" + beginning.front() : "";
  std::vector<std::size_t> distances(names.size());
  std::transform(names.begin(), names.end(), distances.begin(),
                 [&](const std::string& n) { return EditDistance(name, n); });
  const auto nearest = std::min_element(distances.begin(), distances.end());
  const bool near = nearest != distances.end() && 2 * *nearest < name.size() &&
                    std::count(distances.begin(), distances.end(), *nearest) == 1;
  return near ? "--" + names[static_cast<std::size_t>(nearest - distances.begin())] : "";
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: the one two letters of `a` back, the one before, the current one.
  std::vector<std::size_t> twoBack(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  std::iota(previous.begin(), previous.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + changed});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], twoBack[j - 2] + 1);
      }
    }
    std::swap(twoBack, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

}  // namespace morlan::cli
