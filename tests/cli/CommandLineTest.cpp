// The command-line habits the programs share, as a user meets them: the help, --version
// and the usage errors, each with its exact message.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <tuple>

#include "cli/OutputsApart.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using morlan::test::ProgramRun;

namespace {

// One program under test: Path is the executable that Run starts, and the other fields are the
// text expected of it. Usage ends in a newline because it is compared as it stands, both with the
// start of the help and with the end of a usage error.
struct Program {
  std::string Name;
  std::string Path;
  std::string Usage;
  std::vector<std::string> Sections;   // the help's sections, in order
  std::vector<std::string> Libraries;  // what --version names after CLI11, in order
};

const Program POST = {"MorlanPostProcessor",
                      MORLAN_POST_PROCESSOR,
                      "Usage: MorlanPostProcessor [options] TREE_FILE VARRATES_FILE LOG_FILE\n",
                      {"Files", "Input", "Output", "Run", "General"},
                      {"zlib", "OpenSSL", "GMP"}};
const Program MERGE = {"MergeMorlan",
                       MERGE_MORLAN,
                       "Usage: MergeMorlan [options] REPORT.csv [REPORT.csv ...]\n",
                       {"Files", "Input", "Output", "Run", "General"},
                       {"zlib"}};
// The order of the libraries matters here: the version test builds one pattern from them and
// matches the whole line, so a library missing, added or moved fails it.
const Program VIEW = {"MorlanView",
                      MORLAN_VIEW,
                      "Usage: MorlanView [options] TREE_FILE REPORT.csv [REPORT.csv ...]\n",
                      {"Files", "Input", "Output", "Run", "General"},
                      {"zlib", "OpenSSL", "GMP", "FFTW", "Boost"}};
const Program STUDY = {"MorlanStudy",
                       MORLAN_STUDY,
                       "Usage: MorlanStudy [options] ANALYSIS_FOLDER [ANALYSIS_FOLDER ...]\n",
                       {"Files", "Input", "Output", "Run", "General"},
                       {"zlib", "OpenSSL", "GMP", "FFTW", "Boost"}};

// The newlines are dropped, so a final one adds no empty element, while a blank line inside the
// text stays as an empty string. An empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CommandLineTest : public ::testing::Test {
 protected:
  // The program is given the scratch folder to run in, which is why the tests can name their files
  // by bare names such as tree.nex.
  ProgramRun Run(const Program& program, const std::vector<std::string>& arguments) const {
    return morlan::test::RunProgram(program.Path, arguments, dir_.Path());
  }

  // Google Test builds a new fixture for each TEST_F, so this folder object is constructed anew
  // for every test and not shared between them.
  morlan::test::ScratchDir dir_{"command-line-test"};
};

TEST_F(CommandLineTest, HelpBeginsWithTheUsageFitsEightyColumnsAndListsTheOptionsInSections) {
  for (const Program& program : {POST, MERGE, VIEW, STUDY}) {
    for (const char* help : {"-h", "--help"}) {
      const ProgramRun run = Run(program, {help});
      EXPECT_EQ(run.Status, 0);
      EXPECT_EQ(run.Err, "");
      EXPECT_TRUE(run.Out.starts_with(program.Usage)) << run.Out;
      // The help must name the program by its own name and not by the path it was started with,
      // which differs between machines.
      EXPECT_EQ(run.Out.find(program.Path), std::string::npos) << run.Out;
      std::vector<std::string> sections;
      for (const std::string& line : Lines(run.Out)) {
        // This counts bytes, so a character outside ASCII would count as more than one column.
        EXPECT_LE(line.size(), 80u) << program.Name << ": " << line;
        // A section title starts in the first column and ends with a colon: "Files:" is collected
        // as "Files". The usage line also starts in the first column, but it ends without a colon
        // and is passed over.
        if (line.ends_with(':') && !line.starts_with(' ')) sections.push_back(line.substr(0, line.size() - 1));
      }
      EXPECT_EQ(sections, program.Sections) << run.Out;
    }
  }
  // Two entries stand for the layout of all. The newline in front pins each entry to the start of
  // a line, and the spaces put both descriptions in the same column, with or without a short
  // option.
  const std::string help = Run(POST, {"--help"}).Out;
  EXPECT_NE(help.find("\n  -o, --output FILE     The node report's file name"), std::string::npos) << help;
  EXPECT_NE(help.find("\n  --thin K              Keep every K-th sample"), std::string::npos) << help;
}

TEST_F(CommandLineTest, VersionNamesTheRevisionTheCompilerAndTheLibrariesLinked) {
  for (const Program& program : {POST, MERGE, VIEW, STUDY}) {
    const ProgramRun run = Run(program, {"--version"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    const std::vector<std::string> lines = Lines(run.Out);
    // This asserts rather than expects, since the lines up to index 3 are read below and a shorter
    // output would be indexed past its end.
    ASSERT_GE(lines.size(), 4u) << run.Out;
    EXPECT_EQ(lines[0], program.Name + " " + MORLAN_VERSION);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Source revision: [^ ]+"))) << lines[1];
    // The pattern above also accepts "unknown", which is right for a source tree without git data.
    // Where there is a .git, the build must have found the revision.
    if (fs::exists(fs::path(MORLAN_SOURCE_DIR) / ".git")) {
      EXPECT_NE(lines[1], "Source revision: unknown");
    }
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("Compiler: (GNU|Clang) [0-9.]+"))) << lines[2];
    // The libraries' line, joined again where it was wrapped.
    std::string libraries = lines[3];
    // Every line after the fourth counts as a continuation: its indent is cut and one space put in
    // its place. Text of another kind printed there would end up in this string and fail the match
    // below.
    for (std::size_t i = 4; i < lines.size(); ++i) libraries += " " + lines[i].substr(lines[i].find_first_not_of(' '));
    // For MergeMorlan the pattern becomes "Libraries: CLI11 [0-9.]+, zlib [0-9][^ ,]*". The other
    // libraries' versions need only start with a digit, so letters may follow.
    std::string pattern = "Libraries: CLI11 [0-9.]+";
    for (const std::string& library : program.Libraries) pattern += ", " + library + " [0-9][^ ,]*";
    EXPECT_TRUE(std::regex_match(libraries, std::regex(pattern))) << libraries;
  }
}

TEST_F(CommandLineTest, UsageErrorsSayWhatIsWrongThenGiveTheUsageLine) {
  // The one file made here is the one named by the case whose message adds the hint about putting
  // -- before it. The other inputs do not exist, so a case passes only if the usage error is
  // reported ahead of any complaint about a missing file.
  morlan::test::WriteText(dir_.Path() / "-run.txt", "");
  // Of refers to the constants above, which outlive the table. Error is the message without the
  // program's name and the newline. Among the numbers, "2x" is not a whole number, whereas twenty
  // nines are one, too large for 64 bits, and must be called out of range. In the last case
  // --compare takes both names as its values, which leaves no folder.
  struct Case {
    const Program& Of;
    std::vector<std::string> Arguments;
    std::string Error;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {POST, {"-V"}, "unknown option -V"},
      {POST, {"tree.nex", "run.txt", "run.log", "--burn", "10%"}, "unknown option --burn; did you mean --burnin?"},
      {POST, {"--burn=10%", "tree.nex", "run.txt", "run.log"}, "unknown option --burn; did you mean --burnin?"},
      {POST, {"-burnin", "10%", "tree.nex", "run.txt", "run.log"}, "unknown option -burnin; did you mean --burnin?"},
      {POST, {"--treads", "2", "tree.nex", "run.txt", "run.log"}, "unknown option --treads; did you mean --threads?"},
      {POST, {"--outptu", "r.csv", "tree.nex", "run.txt", "run.log"}, "unknown option --outptu; did you mean --output?"},
      {POST, {"--s", "tree.nex", "run.txt", "run.log"}, "unknown option --s"},  // --samples or --strict
      {POST, {"--bogus", "tree.nex", "run.txt", "run.log"}, "unknown option --bogus"},
      {POST, {"tree.nex", "-run.txt", "run.log"}, "unknown option -run.txt; to name the file -run.txt, put -- before it"},
      {POST, {"--threads", "2x", "tree.nex", "run.txt", "run.log"}, "--threads: \"2x\" is not a whole number (expected one from 1 to 1024)"},
      {POST, {"--threads=", "tree.nex", "run.txt", "run.log"}, "--threads: \"\" is not a whole number (expected one from 1 to 1024)"},
      {POST, {"--threads", "0", "tree.nex", "run.txt", "run.log"}, "--threads: 0 is out of range (expected a whole number from 1 to 1024)"},
      {POST, {"--samples", "99999999999999999999", "tree.nex", "run.txt", "run.log"}, "--samples: 99999999999999999999 is out of range (expected a whole number of at least 1)"},
      {POST, {"--thin", "0", "tree.nex", "run.txt", "run.log"}, "--thin: 0 is out of range (expected a whole number of at least 1)"},
      {POST, {"--thin", "2", "--samples", "3", "tree.nex", "run.txt", "run.log"}, "--thin and --samples both choose the samples kept; give one of them"},
      {POST, {"tree.nex", "run.txt"}, "LOG_FILE is required"},
      {MERGE, {"--vresion"}, "unknown option --vresion; did you mean --version?"},
      {VIEW, {"--lgo", "run.log", "tree.nex", "run.txt.csv"}, "unknown option --lgo; did you mean --log?"},
      {STUDY, {"--compaer", "a", "b", "a", "b"}, "unknown option --compaer; did you mean --compare?"},
      {STUDY, {"--compare", "a", "b"}, "ANALYSIS_FOLDER: give analyses' folders, or --list FILE"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const ProgramRun run = Run(c.Of, c.Arguments);
    EXPECT_EQ(run.Status, 2) << c.Error;
    EXPECT_EQ(run.Out, "");
    // The whole of the error output is compared, so an extra line fails too. For --vresion it is
    // "MergeMorlan: ", the message, a newline and then MergeMorlan's usage line.
    EXPECT_EQ(run.Err, c.Of.Name + ": " + c.Error + "\n" + c.Of.Usage);
  }
}

// Short options may be grouped, the last taking the next argument as its value even when that
// starts with a dash.
TEST_F(CommandLineTest, GroupedShortOptionsAndDashedValuesAreNoUnknownOptions) {
  const fs::path data = fs::path(MORLAN_TEST_DATA) / "report";
  // The inputs are copied so that the program can name them from its working folder and write
  // beside them, leaving the test data as it was.
  for (const char* name : {"tree.nex", "run.txt", "run.log"}) fs::copy_file(data / name, dir_.Path() / name);
  // In -qo the o comes last and takes -named.csv as its value. Read as an argument of its own,
  // that name would be refused as an unknown option.
  const ProgramRun run = Run(POST, {"-qo", "-named.csv", "tree.nex", "run.txt", "run.log"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_TRUE(fs::exists(dir_.Path() / "-named.csv"));
}

// An output and an input are one file when they are by inode (through a link, a hard link, another
// spelling) or, where one does not exist yet, by resolved path; standard output and devices,
// written in place, are one with nothing.
TEST_F(CommandLineTest, AnOutputIsOneFileWithAnInputByInodeOrResolvedPath) {
  const fs::path dir = dir_.Path();
  morlan::test::WriteText(dir / "run.log", "log\n");
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "run.log", dir / "link.log");
  fs::create_hard_link(dir / "run.log", dir / "hard.log");
  fs::create_symlink(dir / "sub", dir / "folder-link");
  // OutputClash gives a message, empty when nothing clashes, and only that is looked at here. Each
  // entry holds a path, the words the message uses for it and the option that sets it, which is
  // empty for an input given by position.
  const auto clash = [&](const std::string& output, const std::string& input) {
    return !morlan::cli::OutputClash({{output, "the report", "--output"}}, {{input, "the log file", ""}}).empty();
  };
  // The paths are joined as plain text so that spellings such as sub/../ reach OutputClash
  // unchanged. No new.csv is ever created, so its cases can be settled only by resolved path:
  // folder-link/new.csv is sub/new.csv, but new.csv beside sub is another file.
  const std::string d = dir.string() + "/";
  // clang-format off
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {d + "run.log", d + "run.log", true},
      {d + "link.log", d + "run.log", true},
      {d + "hard.log", d + "run.log", true},
      {d + "sub/../run.log", d + "run.log", true},
      {d + "new.csv", d + "sub/../new.csv", true},
      {d + "folder-link/new.csv", d + "sub/new.csv", true},
      {d + "new.csv", d + "run.log", false},
      {d + "new.csv", d + "sub/new.csv", false},
      {"-", "-", false},
      {"/dev/null", "/dev/null", false},
  };
  // clang-format on
  for (const auto& [output, input, one] : cases) EXPECT_EQ(clash(output, input), one) << output << " " << input;
  // Two outputs can clash with each other without any input. The message repeats both paths as
  // they were spelled and asks for a change to the second one's option.
  EXPECT_EQ(morlan::cli::OutputClash(
                {{d + "a.csv", "the output", "--output"}, {d + "sub/../a.csv", "the --newick file", "--newick"}}, {}),
            "the output \"" + d + "a.csv\" and the --newick file \"" + d +
                "sub/../a.csv\" are one file; choose another --newick");
}

}  // namespace
