// Which samples are summarised: the burn-in dropped, then the thinning.
#include <algorithm>

#include "varrates/PassVarRates.h"

namespace morlan {

namespace {

// Keeps the samples at 0, stride, 2 x stride, ..., at most `limit` of them.
void KeepEvery(VarRatesData& data, std::int64_t stride, std::int64_t limit) {
  const auto count = static_cast<std::int64_t>(data.Sample.size());
  std::vector<SampleRecord> kept;
  // With 10 samples and stride 3 this is 9 / 3 + 1 = 4, for positions 0, 3, 6 and 9. An empty list
  // is set apart, since the formula would give 1 for it at any stride above 1.
  kept.reserve(static_cast<std::size_t>(std::min(limit, count == 0 ? 0 : (count - 1) / stride + 1)));
  for (std::int64_t at = 0; at < count && static_cast<std::int64_t>(kept.size()) < limit; at += stride) {
    // The copied record only views its entries, which stay in the data record's EntryBlocks, so
    // replacing the list leaves the views valid.
    kept.push_back(data.Sample[static_cast<std::size_t>(at)]);
  }
  data.Sample = std::move(kept);
  data.SampleSize = data.Sample.size();
}

}  // namespace

std::optional<std::int64_t> DropBurnIn(VarRatesData& data, const BurnIn& burnIn) {
  auto& samples = data.Sample;
  const std::size_t before = samples.size();
  std::optional<std::int64_t> keepFrom = burnIn.Iteration;
  if (burnIn.Iteration) {
    // Tests every sample, so the result does not depend on their order; one whose It equals the
    // burn-in's iteration stays.
    std::erase_if(samples, [&](const SampleRecord& sample) { return sample.It < *burnIn.Iteration; });
  } else if (burnIn.Percent) {
    const std::size_t dropped = PercentDropped(*burnIn.Percent, samples.size());
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(dropped, samples.size())));
    if (!samples.empty()) keepFrom = samples.front().It;
  }
  data.SampleSize = samples.size();
  // Without a burn-in an empty list passes through here; RequireSamples is the check that reports
  // it.
  if ((burnIn.Iteration || burnIn.Percent) && samples.empty()) {
    throw Error(data.FName + ": the burn-in drops all " + std::to_string(before) +
                " samples of the VarRates file; nothing is left to summarise");
  }
  return keepFrom;
}

std::int64_t ReSampleData(VarRatesData& data, std::int64_t size) {
  const auto count = static_cast<std::int64_t>(data.Sample.size());
  if (size < 1 || size > count) {
    throw Error(data.FName + ": cannot thin " + std::to_string(count) + " samples to " + std::to_string(size) +
                "; the number of samples kept must be between 1 and the number of samples");
  }
  // Rounds down: 10 samples thinned to 4 give stride 2 and positions 0, 2, 4 and 6, and the limit
  // leaves out position 8. The check above keeps the divisor from being 0 and the stride at 1 or
  // more, which KeepEvery needs because it divides by it.
  const std::int64_t stride = count / size;
  KeepEvery(data, stride, size);
  return stride;
}

void ThinEvery(VarRatesData& data, std::int64_t every) {
  if (every < 1)
    throw Error(data.FName + ": cannot thin the samples to every " + std::to_string(every) +
                "-th; the interval must be at least 1");
  // The limit is the full number of samples, so the stride alone decides what is kept.
  KeepEvery(data, every, static_cast<std::int64_t>(data.Sample.size()));
}

void RequireSamples(const VarRatesData& data) {
  if (!data.Sample.empty()) return;
  // A header line of 0 means there is no line to point to, so the message names the file alone.
  if (data.HeaderLine == 0) {
    throw Error(data.FName +
                ": no posterior samples: the file ends after its node records, without the samples' "
                "header line (It, Lh, ...) or any sample line, so no mean or fraction can be taken");
  }
  throw Error(Place{data.FName, data.HeaderLine}.Text() +
              ": no posterior samples: no sample line follows the samples' header, so no mean or fraction can be "
              "taken");
}

}  // namespace morlan
