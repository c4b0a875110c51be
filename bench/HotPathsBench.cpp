// Micro-benchmarks of the pieces the scale work tuned: the real form, number text, the sample
// replay, each node's parameters where present, the report reader, and the report writer beside a
// plain write of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "csv/CsvTable.h"
#include "csv/ParsedTable.h"
#include "report/PostProcessorRun.h"
#include "text/TextInput.h"
#include "treegen/TreeGenerator.h"
#include "varrates/PassVarRates.h"

namespace {

std::vector<double> RandomReals(std::size_t count) {
  std::mt19937_64 random(42);
  std::lognormal_distribution<double> value(0.0, 3.0);
  std::vector<double> reals(count);
  for (double& r : reals) r = (random() % 2 ? -1 : 1) * value(random);
  return reals;
}

std::string TempPath(const std::string& name) { return "/tmp/morlan-bench-" + name; }

void BM_FormatReal(benchmark::State& state) {
  const std::vector<double> reals = RandomReals(4096);
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (double r : reals) morlan::AppendReal(out, r);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reals.size()));
}
BENCHMARK(BM_FormatReal);

void BM_ParseReal(benchmark::State& state) {
  std::vector<std::string> texts;
  for (double r : RandomReals(4096)) texts.push_back(morlan::FormatReal(r));
  for (auto _ : state) {
    double sum = 0.0;
    for (const std::string& t : texts) sum += *morlan::ParseReal(t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ParseReal);

// A Yule tree of `tips` tips, one node line per node, and a VarRates file of `samples` lines
// with `entries` entries each on random nodes.
void WriteRun(std::size_t tips, std::size_t samples, std::size_t entries) {
  std::mt19937_64 random(7);
  const auto tree = morlan::treegen::GrowTree(tips, morlan::treegen::Shape::Yule, random, [] { return 0.1; });
  const std::vector<std::size_t> preorder = tree.Preorder();
  const auto taxa = morlan::treegen::TipsBelow(tree, preorder);
  const std::size_t nodeCount = preorder.size();
  std::string nodes;
  for (std::size_t node = 0; node < nodeCount; ++node) {
    nodes += std::to_string(node) + "\t0.1\t0";
    for (std::size_t id : taxa[node]) nodes += "\t" + std::to_string(id);
    nodes += "\n";
  }
  std::ofstream(TempPath("tree.nwk")) << morlan::treegen::Newick(tree, [](std::size_t number) {
    return "T" + std::to_string(number - 1);
  }) << ";\n";
  std::ofstream out(TempPath("rates.txt"));
  out << tips << "\n";
  for (std::size_t i = 0; i < tips; ++i) out << i + 1 << "\tT" << i << "\n";
  out << nodeCount << "\n" << nodes << "header\n";
  static const char* types[] = {"Node", "Branch", "LS_Beta"};
  for (std::size_t s = 0; s < samples; ++s) {
    out << s << "\t-1.5\t-2.5\t0\t0.1\t0.2\t" << entries;
    for (std::size_t e = 0; e < entries; ++e) {
      out << "\t" << random() % nodeCount << "\t" << 0.5 + static_cast<double>(random() % 1000) / 100.0 << "\t" << s
          << "\t" << types[random() % 3];
    }
    out << "\n";
  }
}

void BM_LoadAndReplay(benchmark::State& state) {
  WriteRun(2000, 4000, 60);
  for (auto _ : state) {
    morlan::VarRatesResult result = morlan::PassVarRates(TempPath("tree.nwk"), TempPath("rates.txt"));
    benchmark::DoNotOptimize(result.Collection.TreeList.data());
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 60);
}
BENCHMARK(BM_LoadAndReplay)->Unit(benchmark::kMillisecond);

// Each node's parameters where present, on a `large`-like run: 5,000 tips, 20,000 samples of 60
// entries; the record's text of them beside.
void BM_PosteriorOfNodes(benchmark::State& state) {
  WriteRun(5000, 20000, 60);
  morlan::VarRatesResult run = morlan::PassVarRates(TempPath("tree.nwk"), TempPath("rates.txt"));
  const morlan::Tree& tree = run.Collection.TreeList.at(0);
  for (auto _ : state) {
    morlan::Posteriors posterior = morlan::PosteriorOfNodes(tree);
    benchmark::DoNotOptimize(posterior.Nodes.data());
    if (state.range(0) == 1) {
      morlan::RunRecord record;
      record.Posterior = std::move(posterior);
      benchmark::DoNotOptimize(morlan::RecordText(record).data());
    }
  }
}
BENCHMARK(BM_PosteriorOfNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadReport(benchmark::State& state) {
  // A report-shaped table: 2,000 rows, a few numbers, then up to 2,000 mostly empty name cells.
  std::vector<std::string> header = {"ID", "Z", "Md5 Sum"};
  for (int k = 1; k <= 2000; ++k) header.push_back("Taxa-" + std::to_string(k));
  morlan::CsvTable table(std::move(header));
  for (std::uint32_t i = 0; i < 2000; ++i) table.PoolText("Taxon_" + std::to_string(i));
  for (std::uint32_t i = 0; i < 2000; ++i) {
    std::vector<morlan::CsvTable::TextId> names;
    for (std::uint32_t k = 0; k < 1 + i % 50; ++k) names.push_back(k);
    if (i == 0) names.resize(2000, 0);
    table.AddRow({std::int64_t{i}, 0.25 * i, std::string(32, 'a' + static_cast<char>(i % 26))}, names);
  }
  morlan::WriteCsvTable(table, TempPath("report.csv"));
  for (auto _ : state) {
    morlan::ParsedTable read = morlan::ReadCsvTable(TempPath("report.csv"));
    benchmark::DoNotOptimize(read.RowCount());
  }
}
BENCHMARK(BM_ReadReport)->Unit(benchmark::kMillisecond);

// The report-writing stage of the `wide` (10,000-tip Yule tree) and `ladder` (5,000 tips)
// workloads: one row per node, 41 reals, then the clade's names given while the row is written,
// as the report gives them: the names pooled in code-point order, each row's in that order.
morlan::CsvTable ReportOf(morlan::treegen::Shape shape, std::size_t tips) {
  std::mt19937_64 random(5);
  const auto tree = morlan::treegen::GrowTree(tips, shape, random, [] { return 0.1; });
  const std::vector<std::size_t> preorder = tree.Preorder();
  const auto clades = morlan::treegen::TipsBelow(tree, preorder);
  std::vector<std::string> names;
  for (std::size_t tip = 1; tip <= tips; ++tip) names.push_back("Taxon_" + std::to_string(tip));
  std::vector<std::uint32_t> byName(tips);
  std::iota(byName.begin(), byName.end(), 0);
  std::sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  std::vector<morlan::CsvTable::TextId> idOfTip(tips);
  std::vector<std::string> header(41 + tips, "Title");
  morlan::CsvTable table(std::move(header));
  for (std::uint32_t tip : byName) idOfTip[tip] = table.PoolText(names[tip]);
  // Each row's names sorted beforehand, so that what is timed is the writing.
  auto rows = std::make_shared<std::vector<std::vector<morlan::CsvTable::TextId>>>();
  for (std::size_t node : preorder) {
    std::vector<morlan::CsvTable::TextId>& ids = rows->emplace_back();
    for (std::size_t tip : clades[node]) ids.push_back(idOfTip[tip - 1]);
    std::sort(ids.begin(), ids.end());
  }
  const std::vector<double> reals = RandomReals(41);
  std::vector<morlan::Cell> cells(reals.begin(), reals.end());
  for (const auto& ids : *rows) table.AddProducedRow(cells, ids.size());
  table.ProduceTexts([rows](std::size_t row, std::vector<morlan::CsvTable::TextId>& texts) { texts = (*rows)[row]; });
  return table;
}

const std::pair<morlan::treegen::Shape, std::size_t> REPORT_SHAPES[] = {{morlan::treegen::Shape::Yule, 10000},
                                                                        {morlan::treegen::Shape::LeftLadder, 5000}};

void BM_WriteReport(benchmark::State& state) {
  const auto [shape, tips] = REPORT_SHAPES[state.range(0)];
  const morlan::CsvTable table = ReportOf(shape, tips);
  for (auto _ : state) morlan::WriteCsvTable(table, TempPath("written.csv"));
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(TempPath("written.csv"))));
}
BENCHMARK(BM_WriteReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes written plainly from memory, in the writer's 1 MB pieces, to a new file renamed
// over the last one as the writer does: what the report's writing is measured against.
void BM_PlainWrite(benchmark::State& state) {
  const auto [shape, tips] = REPORT_SHAPES[state.range(0)];
  morlan::WriteCsvTable(ReportOf(shape, tips), TempPath("written.csv"));
  const morlan::InputText text = morlan::InputText::ReadFile(TempPath("written.csv"));
  const std::string_view bytes = text.Text();
  for (auto _ : state) {
    std::FILE* out = std::fopen(TempPath("plain.csv.new").c_str(), "w");
    for (std::size_t at = 0; at < bytes.size(); at += std::size_t{1} << 20) {
      std::fwrite(bytes.data() + at, 1, std::min(bytes.size() - at, std::size_t{1} << 20), out);
    }
    std::fclose(out);
    std::filesystem::rename(TempPath("plain.csv.new"), TempPath("plain.csv"));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
