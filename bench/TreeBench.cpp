// Tree benchmarks on generated 100,000-tip trees: reading the file, a common-ancestor query for
// every clade (as a VarRates file maps one record per node), and three lineage counts per node
// (as the node report asks them). Two shapes: a Yule tree (depth about 2 ln N) and a ladder
// (depth N), where anything that walks to the root per query would show.
//
//   build/<release>/bench/tree_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tree/Tree.h"
#include "treegen/TreeGenerator.h"

namespace {

constexpr std::size_t kTips = 100000;

// A Yule tree (depth about 2 ln N) or a ladder (depth N), branch lengths exponential.
std::string GeneratedNewick(morlan::treegen::Shape shape) {
  std::mt19937_64 random(20240611);
  std::exponential_distribution<double> length(10.0);
  const auto tree = morlan::treegen::GrowTree(kTips, shape, random, [&] { return length(random); });
  return morlan::treegen::Newick(tree, [](std::size_t number) { return std::to_string(number); });
}

// A NEXUS file as a sampler writes it: a TRANSLATE table and one tree of numbered tips.
std::string WriteTreeFile(const std::string& newick, const char* shape) {
  std::string path = (std::filesystem::temp_directory_path() / (std::string("tree_bench_") + shape + ".nex")).string();
  std::ofstream file(path);
  file << "#NEXUS\nbegin trees;\n\ttranslate\n";
  for (std::size_t i = 1; i <= kTips; ++i) file << "\t\t" << i << " Taxon_" << i << (i < kTips ? ",\n" : ";\n");
  file << "\ttree TREE1 = [&R] " << newick << ";\nend;\n";
  return path;
}

struct Workload {
  std::string path;
  std::size_t bytes = 0;
  morlan::Trees trees;
  // Per clade, the names a query gives: every tip of the clade on the Yule tree,
  // its first and last tip on the ladder (whose clades hold 5e9 names in all).
  std::vector<std::vector<std::string>> queries;

  Workload(const char* shape, bool ladder)
      : path(WriteTreeFile(GeneratedNewick(ladder ? morlan::treegen::Shape::LeftLadder : morlan::treegen::Shape::Yule),
                           shape)),
        bytes(std::filesystem::file_size(path)),
        trees(path) {
    for (const morlan::Node& node : trees.TreeList[0]) {
      if (node.IsTip()) continue;
      if (ladder) {
        const auto& tips = trees.TreeList[0].Tips();
        queries.push_back({tips[node.FirstTip]->Name, tips[node.FirstTip + node.TipCount - 1]->Name});
      } else {
        queries.push_back(node.GetTaxaList());
      }
    }
  }
  ~Workload() { std::filesystem::remove(path); }
};

Workload& Shape(const benchmark::State& state) {
  static Workload yule("yule", false);
  static Workload ladder("ladder", true);
  return state.range(0) == 0 ? yule : ladder;
}

void SetShapeLabel(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "yule" : "ladder"); }

void BM_ReadTreeFile(benchmark::State& state) {
  Workload& work = Shape(state);
  for (auto _ : state) {
    morlan::Trees trees(work.path);
    benchmark::DoNotOptimize(trees.TreeList.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work.bytes));
  SetShapeLabel(state);
}

void BM_CommonAncestorOfEveryClade(benchmark::State& state) {
  Workload& work = Shape(state);
  std::size_t names = 0;
  for (const auto& query : work.queries) names += query.size();
  for (auto _ : state) {
    for (const auto& query : work.queries) benchmark::DoNotOptimize(work.trees.GetMRCA(query).front());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * work.queries.size()));
  state.counters["names_per_query"] = static_cast<double>(names) / static_cast<double>(work.queries.size());
  SetShapeLabel(state);
}

void BM_LineagesAtEveryNodeHeight(benchmark::State& state) {
  Workload& work = Shape(state);
  const morlan::Tree& tree = work.trees.TreeList[0];
  for (auto _ : state) {
    std::int64_t total = 0;
    for (const morlan::Node& node : tree) {
      total += tree.LinagesAtHeight(node.Height);
      total += tree.LinagesAtHeight(node.Height + node.BranchLength * 0.5);
      total += tree.LinagesAtHeight(node.Height + node.BranchLength);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tree.Size() * 3));
  SetShapeLabel(state);
}

BENCHMARK(BM_ReadTreeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonAncestorOfEveryClade)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineagesAtEveryNodeHeight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
