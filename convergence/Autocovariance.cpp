#include "convergence/Autocovariance.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "convergence/Summaries.h"

namespace morlan {
namespace {

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex plannerMutex;

struct PlanDeleter {
  void operator()(fftw_plan_s* plan) const {
    std::lock_guard lock(plannerMutex);
    fftw_destroy_plan(plan);
  }
};
using Plan = std::unique_ptr<fftw_plan_s, PlanDeleter>;

struct FftwDeleter {
  void operator()(void* memory) const { fftw_free(memory); }
};

// The chain's deviations padded with zeros, its transform, and the two plans between them.
class PaddedTransform {
 public:
  explicit PaddedTransform(std::size_t length)
      : length_(length), real_(fftw_alloc_real(length)), spectrum_(fftw_alloc_complex(length / 2 + 1)) {
    std::lock_guard lock(plannerMutex);
    const int n = static_cast<int>(length);
    forward_.reset(fftw_plan_dft_r2c_1d(n, real_.get(), spectrum_.get(), FFTW_ESTIMATE));
    backward_.reset(fftw_plan_dft_c2r_1d(n, spectrum_.get(), real_.get(), FFTW_ESTIMATE));
  }

  double* Real() { return real_.get(); }
  std::size_t Length() const { return length_; }

  // Replaces the padded deviations by their circular autocorrelation, not normalised.
  void Autocorrelate() {
    fftw_execute(forward_.get());
    for (std::size_t k = 0; k < length_ / 2 + 1; ++k) {
      const double re = spectrum_.get()[k][0], im = spectrum_.get()[k][1];
      spectrum_.get()[k][0] = re * re + im * im;
      spectrum_.get()[k][1] = 0;
    }
    fftw_execute(backward_.get());
  }

 private:
  std::size_t length_;
  std::unique_ptr<double[], FftwDeleter> real_;
  std::unique_ptr<fftw_complex[], FftwDeleter> spectrum_;
  Plan forward_, backward_;
};

// Planning a transform costs about ten times what running it does, and a caller such as the
// post-processor asks for many series of one length, so each thread keeps the last one it planned.
PaddedTransform& TransformOfLength(std::size_t length) {
  thread_local std::unique_ptr<PaddedTransform> last;
  if (!last || last->Length() != length) {
    last.reset();
    last = std::make_unique<PaddedTransform>(length);
  }
  return *last;
}

bool HasOnlyFactors235(std::size_t n) {
  for (std::size_t factor : {2, 3, 5})
    while (n % factor == 0) n /= factor;
  return n == 1;
}

}  // namespace

std::size_t NextFastLength(std::size_t n) {
  n = std::max<std::size_t>(n, 1);
  while (!HasOnlyFactors235(n)) ++n;
  return n;
}

namespace {

// Adds the chain's autocovariances to `sums`, lag by lag.
void AddAutocovariance(std::span<const double> chain, PaddedTransform& transform, std::vector<long double>& sums) {
  const std::size_t n = chain.size();
  const double variance = VarianceLikeR(chain);
  if (variance == 0) return;
  const double mean = MeanLikeR(chain);
  double* padded = transform.Real();
  for (std::size_t i = 0; i < n; ++i) padded[i] = chain[i] - mean;
  std::fill(padded + n, padded + transform.Length(), 0.0);
  transform.Autocorrelate();
  const auto count = static_cast<double>(n);
  for (std::size_t lag = 0; lag < n; ++lag) sums[lag] += padded[lag] / padded[0] * variance * (count - 1) / count;
}

}  // namespace

std::vector<double> MeanAutocovariance(std::span<const std::span<const double>> chains) {
  const std::size_t n = chains.empty() ? 0 : chains.front().size();
  // Padding to twice the length keeps the circular correlation free of wrapped-around lags.
  PaddedTransform& transform = TransformOfLength(2 * NextFastLength(n));
  std::vector<long double> sums(n, 0.0L);
  for (std::span<const double> chain : chains) AddAutocovariance(chain, transform, sums);
  std::vector<double> means(n);
  for (std::size_t lag = 0; lag < n; ++lag) means[lag] = static_cast<double>(sums[lag] / chains.size());
  return means;
}

}  // namespace morlan
