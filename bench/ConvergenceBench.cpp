// The convergence diagnostics on one likelihood-like trace of 1,000,000 draws (an AR(1) chain with
// correlation 0.9), each alone and all three together, and R-hat over four runs of 250,000.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "convergence/Convergence.h"

namespace {

std::vector<double> Ar1Trace(std::size_t draws, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise;
  std::vector<double> trace(draws);
  double previous = 0;
  for (double& v : trace) v = previous = 0.9 * previous + noise(random);
  return trace;
}

const std::vector<std::vector<double>>& OneLongRun() {
  static const std::vector<std::vector<double>> run{Ar1Trace(1'000'000, 1)};
  return run;
}

template <auto Diagnostic>
void BM_MillionDraws(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Diagnostic(OneLongRun()));
}
BENCHMARK(BM_MillionDraws<morlan::EssBulk>)->Name("EssBulk/1000000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionDraws<morlan::EssTail>)->Name("EssTail/1000000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionDraws<morlan::Rhat>)->Name("Rhat/1000000")->Unit(benchmark::kMillisecond);

void BM_AllThree(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(morlan::EssBulk(OneLongRun()));
    benchmark::DoNotOptimize(morlan::EssTail(OneLongRun()));
    benchmark::DoNotOptimize(morlan::Rhat(OneLongRun()));
  }
}
BENCHMARK(BM_AllThree)->Name("AllThree/1000000")->Unit(benchmark::kMillisecond);

void BM_RhatFourRuns(benchmark::State& state) {
  const std::vector<std::vector<double>> runs{Ar1Trace(250'000, 1), Ar1Trace(250'000, 2), Ar1Trace(250'000, 3),
                                              Ar1Trace(250'000, 4)};
  for (auto _ : state) benchmark::DoNotOptimize(morlan::Rhat(runs));
}
BENCHMARK(BM_RhatFourRuns)->Name("Rhat/4x250000")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
