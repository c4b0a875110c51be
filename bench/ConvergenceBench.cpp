// The convergence diagnostics on one likelihood-like trace of 1,000,000 draws (an AR(1) chain with
// correlation 0.9), each alone and all three together, and R-hat over four runs of 250,000; the
// ESS of every presence series of a `large`-like run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "base/Parallel.h"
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

// The presence series of a `large`-like run: 20,000 samples, 10,000 nodes, each sample with 0 to
// 120 entries (60 on average) on random nodes and of random types, one series per node and type,
// plus three planted parameters present in most samples.
constexpr std::size_t kSamples = 20'000;

std::vector<std::vector<std::uint32_t>> LargeRunPresence() {
  constexpr std::size_t nodes = 10'000, types = 3;
  std::mt19937_64 random(11);
  std::vector<std::vector<std::uint32_t>> series(nodes * types + 3);
  const double planted[] = {0.85, 0.75, 0.8};
  for (std::uint32_t t = 0; t < kSamples; ++t) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (std::uniform_real_distribution<double>()(random) < planted[k]) series[nodes * types + k].push_back(t);
    }
    const std::size_t entries = random() % 121;
    for (std::size_t e = 0; e < entries; ++e) {
      auto& present = series[random() % (nodes * types)];
      if (present.empty() || present.back() != t) present.push_back(t);
    }
  }
  return series;
}

const std::vector<std::vector<std::uint32_t>>& LargeRun() {
  static const std::vector<std::vector<std::uint32_t>> series = LargeRunPresence();
  return series;
}

void EssOfSeries(std::size_t from, std::size_t to) {
  for (std::size_t s = from; s < to; ++s) benchmark::DoNotOptimize(morlan::PresenceEss(LargeRun()[s], kSamples));
}

// Every series of the run, on one thread and split over two as the post-processor splits its nodes.
void BM_PresenceLargeRun(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  const std::size_t count = LargeRun().size();
  for (auto _ : state) {
    morlan::RunInParts(threads, [&](std::size_t part) {
      EssOfSeries(morlan::PartStart(count, threads, part), morlan::PartStart(count, threads, part + 1));
    });
  }
  state.counters["series"] = static_cast<double>(count);
}
BENCHMARK(BM_PresenceLargeRun)
    ->Name("PresenceEss/large")
    ->Arg(1)
    ->Arg(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A slowly mixing series (runs of about 2,000 samples) reads so many lags that the counts give way
// to the FFT: what one such node costs, against EssBulk on its dense series.
std::vector<std::uint32_t> StickySeries(double stay, std::size_t samples) {
  std::mt19937_64 random(3);
  std::bernoulli_distribution keep(stay);
  std::vector<std::uint32_t> present;
  bool state = true;
  for (std::uint32_t t = 0; t < samples; ++t) {
    state = keep(random) ? state : !state;
    if (state) present.push_back(t);
  }
  return present;
}

void BM_PresenceSticky(benchmark::State& state) {
  const std::vector<std::uint32_t> present = StickySeries(0.9995, kSamples);
  for (auto _ : state) benchmark::DoNotOptimize(morlan::PresenceEss(present, kSamples));
}
BENCHMARK(BM_PresenceSticky)->Name("PresenceEss/sticky")->Unit(benchmark::kMicrosecond);

void BM_DenseSticky(benchmark::State& state) {
  std::vector<std::vector<double>> dense{std::vector<double>(kSamples, 0.0)};
  for (const std::uint32_t t : StickySeries(0.9995, kSamples)) dense[0][t] = 1;
  for (auto _ : state) benchmark::DoNotOptimize(morlan::EssBulk(dense));
}
BENCHMARK(BM_DenseSticky)->Name("EssBulk/sticky")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
