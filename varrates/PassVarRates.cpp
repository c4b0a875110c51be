/*
 * Takes a VarRates file and a tree file to a replayed tree. The samples are loaded, cut by the
 * burn-in and thinned before the replay, which therefore costs only the samples kept. MapData
 * looks nodes up in NodeHash, so the records must be matched first.
 */
#include "varrates/PassVarRates.h"

#include <future>

#include "base/Activity.h"

namespace morlan {

VarRatesResult PassVarRates(const std::string& TreeFN, const std::string& VarRatesFN, bool PropNodeScalar,
                            const Thinning& thinning, const BurnIn& burnIn, unsigned threads) {
  // With threads to spare the tree is read beside the samples: neither needs the other until the
  // clades are matched.
  const auto launch = threads > 1 ? std::launch::async | std::launch::deferred : std::launch::deferred;
  std::future<Trees> treeRead = std::async(launch, [&TreeFN] { return Trees(TreeFN, TreesKept::FirstOnly); });
  VarRatesData data = [&] {
    Activity reading("reading the samples of " + VarRatesFN);
    return LoadData(VarRatesFN, threads);
  }();
  const std::size_t samplesRead = data.Sample.size();
  const std::optional<std::int64_t> keepLogFrom = DropBurnIn(data, burnIn);
  // Taken before the thinning, so samples that thinning leaves out do not count as burn-in.
  const std::size_t burnInDropped = samplesRead - data.Sample.size();
  std::int64_t stride = thinning.Every;
  if (stride != 1) ThinEvery(data, stride);
  // Strides multiply: of 200 samples, Every 5 leaves 40, and Count 10 then takes every 4th of
  // those, hence every 20th overall.
  if (thinning.Count != -1) stride *= ReSampleData(data, thinning.Count);
  Trees trees = [&] {
    Activity reading("reading the tree file " + TreeFN);
    return treeRead.get();
  }();
  data.NodeHash = CreateNodeHash(data, trees);
  Activity replaying("replaying the samples of " + VarRatesFN);
  ShiftCounts shifts = MapData(trees, data, PropNodeScalar, threads);
  return {std::move(trees), std::move(data), keepLogFrom, stride, samplesRead, burnInDropped, std::move(shifts)};
}

}  // namespace morlan
