// The VarRates reader on any text, matched to a small fixed tree and replayed on it both
// ways (scalars on the node alone and spread over its clade), thinned, and then summarised
// into the node report's rows as the post-processor does, with a fixed log.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logfile/PassLogFile.h"
#include "report/NodeReport.h"
#include "text/TextInput.h"
#include "varrates/PassVarRates.h"

namespace {

constexpr std::string_view kTree = "#NEXUS\nBEGIN TREES;\n  TREE t = ((A:1,B:2):1,(C:3,(D:1,E:1):2):0.5);\nEND;\n";
constexpr std::string_view kLog =
    "    VR_LS_BL - Normal 0.0 1.0\n    VRNode - SGamma 1.1 1.0\nRJ Local LandscapeBL: True Threshold -2.0\n"
    "RJ Local Node: True Threshold 0.0\nIteration\tLh\n1\t-250.5\n2\t-248.25\n3\t-249.0\n4\t-247.75\n";

morlan::Trees& FixedTree() {
  static morlan::Trees trees(morlan::InputText::View(kTree, "fuzz.nex"));
  return trees;
}

const morlan::PassLogFile& FixedLog() {
  static const morlan::PassLogFile log(morlan::InputText::View(kLog, "fuzz.log"));
  return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morlan::Trees& trees = FixedTree();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    morlan::VarRatesData loaded = morlan::LoadData(morlan::InputText::View(text, "fuzz.txt"));
    loaded.NodeHash = morlan::CreateNodeHash(loaded, trees);
    morlan::MapData(trees, loaded, true);
    morlan::MapData(trees, loaded, false);
    morlan::CreateData(trees, FixedLog());
    morlan::ReSampleData(loaded, static_cast<std::int64_t>(loaded.Sample.size() + 1) / 2);
    morlan::MapData(trees, loaded, false);
  } catch (const morlan::Error&) {
  }
  return 0;
}
