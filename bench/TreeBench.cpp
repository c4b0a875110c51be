// Tree benchmarks on generated 100,000-tip trees: reading the file, a common-ancestor query for
// every clade (as a VarRates file maps one record per node), and three lineage counts per node
// (as the node report asks them). Two shapes: a random-joining tree (depth about 2 ln N) and a
// ladder (depth N), where anything that walks to the root per query would show.
//
//   build/<release>/bench/tree_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tree/Tree.h"

namespace {

constexpr int kTips = 100000;

std::string Length(std::mt19937& rng) {
  char text[32];
  std::snprintf(text, sizeof text, ":%.6f", std::exponential_distribution<double>(10.0)(rng));
  return text;
}

// Joins random pairs of subtrees until one is left.
std::string RandomJoinNewick(std::mt19937& rng) {
  std::vector<std::string> pieces;
  for (int i = 1; i <= kTips; ++i) pieces.push_back(std::to_string(i) + Length(rng));
  while (pieces.size() > 1) {
    std::string joined = "(";
    for (int k = 0; k < 2; ++k) {
      std::size_t pick = rng() % pieces.size();
      joined += (k ? "," : "") + pieces[pick];
      pieces[pick] = std::move(pieces.back());
      pieces.pop_back();
    }
    pieces.push_back(joined + ")" + Length(rng));
  }
  return pieces.front();
}

std::string LadderNewick(std::mt19937& rng) {
  std::string text(kTips - 1, '(');
  text += '1';
  text += Length(rng);
  for (int i = 2; i <= kTips; ++i) {
    text += ',';
    text += std::to_string(i);
    text += Length(rng);
    text += ')';
    text += Length(rng);
  }
  return text;
}

// A NEXUS file as a sampler writes it: a TRANSLATE table and one tree of numbered tips.
std::string WriteTreeFile(const std::string& newick, const char* shape) {
  std::string path = (std::filesystem::temp_directory_path() / (std::string("tree_bench_") + shape + ".nex")).string();
  std::ofstream file(path);
  file << "#NEXUS\nbegin trees;\n\ttranslate\n";
  for (int i = 1; i <= kTips; ++i) file << "\t\t" << i << " Taxon_" << i << (i < kTips ? ",\n" : ";\n");
  file << "\ttree TREE1 = [&R] " << newick << ";\nend;\n";
  return path;
}

struct Workload {
  std::string path;
  std::size_t bytes = 0;
  morlan::Trees trees;
  // Per clade, the names a query gives: every tip of the clade on the random-joining tree,
  // its first and last tip on the ladder (whose clades hold 5e9 names in all).
  std::vector<std::vector<std::string>> queries;

  Workload(const char* shape, bool ladder)
      : path(WriteTreeFile(ladder ? LadderNewick(rng()) : RandomJoinNewick(rng()), shape)),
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

  static std::mt19937& rng() {
    static std::mt19937 generator(20240611);
    return generator;
  }
};

Workload& Shape(const benchmark::State& state) {
  static Workload randomJoin("random", false);
  static Workload ladder("ladder", true);
  return state.range(0) == 0 ? randomJoin : ladder;
}

void SetShapeLabel(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "random-joining" : "ladder"); }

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
