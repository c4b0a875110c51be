/*
 * Builds the help text that CLI11 asks for through its formatter interface. make_help puts the
 * usage line and description first, then the positional files, the option groups in rank order and
 * the footer; each section is made of rows, and Wrapped breaks the running text. The formatter
 * keeps the usage line, so the help and the usage errors show the same one.
 */
#include "cli/Help.h"

#include <algorithm>
#include <array>
#include <vector>

namespace morlan::cli {

namespace {

// Where the descriptions of the files and options begin.
constexpr std::size_t DESCRIPTION_COLUMN = 24;

// Input, Output and Run rank 0, 1 and 2, General 4, and a group of another name 3, which places it
// just before General.
std::size_t SectionRank(const std::string& group) {
  constexpr std::array<std::string_view, 3> LEADING = {INPUT, OUTPUT, RUN};
  const auto found = std::find(LEADING.begin(), LEADING.end(), group);
  if (found != LEADING.end()) return static_cast<std::size_t>(found - LEADING.begin());
  return group == GENERAL ? LEADING.size() + 1 : LEADING.size();
}

// "-o, --output FILE": every name of the option, then what its value stands for.
std::string OptionNames(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
  for (const std::string& name : option.get_lnames()) names += (names.empty() ? "--" : ", --") + name;
  // A flag expects no items, so no value name follows it.
  if (option.get_items_expected_max() != 0 && !option.get_type_name().empty()) names += " " + option.get_type_name();
  return names;
}

// One row: the name indented by two, the description from DESCRIPTION_COLUMN on (on a line of its
// own when the name reaches that far).
std::string Row(const std::string& name, const std::string& description) {
  std::string row = "  " + name;
  // At least two blanks must part name and description: a name of 20 characters makes a row of 22
  // and still fits before column 24, one of 21 does not.
  if (row.size() + 2 > DESCRIPTION_COLUMN) {
    row += "\n";
    row.append(DESCRIPTION_COLUMN, ' ');
  } else {
    row.append(DESCRIPTION_COLUMN - row.size(), ' ');
  }
  return row + Wrapped(description, DESCRIPTION_COLUMN, DESCRIPTION_COLUMN) + "\n";
}

std::string Section(const std::string& title, const std::vector<const CLI::Option*>& options, bool positional) {
  if (options.empty()) return "";
  std::string section = "\n" + title + ":\n";
  for (const CLI::Option* option : options) {
    section += Row(positional ? option->get_name(true, false) : OptionNames(*option), option->get_description());
  }
  return section;
}

class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {}

  std::string make_usage(const CLI::App* /*app*/, std::string /*name*/) const override { return usage_ + "\n"; }

  std::string make_help(const CLI::App* app, std::string /*name*/, CLI::AppFormatMode /*mode*/) const override {
    std::string help = usage_ + "\n" + Wrapped(app->get_description(), 0) + "\n";
    help += Section("Files", app->get_options([](const CLI::Option* o) { return o->get_positional(); }), true);
    std::vector<std::string> groups = app->get_groups();
    // Groups of other names share a rank, so the sort must be stable to keep them in the order
    // CLI11 gives.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const std::string& a, const std::string& b) { return SectionRank(a) < SectionRank(b); });
    for (const std::string& group : groups) {
      if (group.empty()) continue;  // hidden options
      help += Section(
          group, app->get_options([&](const CLI::Option* o) { return o->nonpositional() && o->get_group() == group; }),
          false);
    }
    if (!app->get_footer().empty()) help += "\n" + Wrapped(app->get_footer(), 0) + "\n";
    return help;
  }

 private:
  std::string usage_;
};

}  // namespace

std::shared_ptr<CLI::Formatter> MakeHelpFormatter(std::string usage) {
  return std::make_shared<HelpFormatter>(std::move(usage));
}

std::string UsageLine(const CLI::App& app) {
  // The cast is unchecked and make_usage belongs to CLI::Formatter, not to the base type that
  // get_formatter returns, so the app needs its formatter set first.
  return std::static_pointer_cast<const CLI::Formatter>(app.get_formatter())->make_usage(&app, app.get_name());
}

std::string Wrapped(std::string_view text, std::size_t indent, std::size_t column, std::string_view separator) {
  // For ", " this is ","; for a lone blank nothing is found, and npos + 1 wraps to 0, leaving it
  // empty.
  const std::string_view lineEnd = separator.substr(0, separator.find_last_not_of(' ') + 1);
  std::string wrapped;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(separator, at), text.size());
    const std::string_view piece = text.substr(at, end - at);
    // With a blank as separator and 74 columns taken, a piece of 5 reaches 80 and stays, while one
    // of 6 moves to a new line. The first piece is never moved, however long.
    if (!wrapped.empty() && column + separator.size() + piece.size() > HELP_WIDTH) {
      wrapped.append(lineEnd).append(1, '\n').append(indent, ' ');
      column = indent;
    } else if (!wrapped.empty()) {
      wrapped += separator;
      column += separator.size();
    }
    wrapped += piece;
    column += piece.size();
    at = end + separator.size();
  }
  return wrapped;
}

}  // namespace morlan::cli
