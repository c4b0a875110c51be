// MorlanPostProcessor tree-file varrates-file log-file
// Summarises a variable-rates run into one CSV row per node of the tree, written as
// "<varrates-file>.csv". Nothing is written unless every stage succeeded.
#include <cstdio>
#include <exception>
#include <string>

#include "logfile/PassLogFile.h"
#include "report/NodeReport.h"
#include "varrates/PassVarRates.h"

namespace {

int Run(const std::string& treeFile, const std::string& varRatesFile, const std::string& logFile) {
  morlan::Trees trees = morlan::PassVarRates(treeFile, varRatesFile).Collection;
  const morlan::PassLogFile log(logFile);
  morlan::SaveData(morlan::CreateData(trees, log), varRatesFile);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::printf("%s takes a tree file, a VarRates file and a log file.\n", argc > 0 ? argv[0] : "MorlanPostProcessor");
    return 0;
  }
  try {
    return Run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
