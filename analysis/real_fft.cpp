#include "analysis/real_fft.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace sonavel::analysis {

namespace {

class Plan {
 public:
  Plan(std::size_t size, bool inverse)
      : size_(size),
        inverse_(inverse),
        cfg_(kiss_fftr_alloc(static_cast<int>(size), inverse ? 1 : 0, nullptr, nullptr)) {
    if (cfg_ == nullptr) throw std::bad_alloc();
  }
  ~Plan() { kiss_fftr_free(cfg_); }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  kiss_fftr_cfg Get() const { return cfg_; }
  bool Fits(std::size_t size, bool inverse) const { return size_ == size && inverse_ == inverse; }

 private:
  std::size_t size_;
  bool inverse_;
  kiss_fftr_cfg cfg_;
};

// Idle plans. A plan holds scratch space, so one is lent to one transform at
// a time; the least recently returned go first beyond kKept.
class PlanPool {
 public:
  std::unique_ptr<Plan> Take(std::size_t size, bool inverse) {
    {
      const std::lock_guard lock(mutex_);
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it)
        if ((*it)->Fits(size, inverse)) {
          std::unique_ptr<Plan> plan = std::move(*it);
          idle_.erase(std::next(it).base());
          return plan;
        }
    }
    return std::make_unique<Plan>(size, inverse);
  }
  void Give(std::unique_ptr<Plan> plan) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(plan));
    if (idle_.size() > kKept) idle_.erase(idle_.begin());
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Plan>> idle_;
};

PlanPool& Pool() {
  static PlanPool pool;
  return pool;
}

// A plan from the pool for one transform, given back afterwards.
class Lent {
 public:
  Lent(std::size_t size, bool inverse) : plan_(Pool().Take(size, inverse)) {}
  ~Lent() { Pool().Give(std::move(plan_)); }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
  kiss_fftr_cfg Get() const { return plan_->Get(); }

 private:
  std::unique_ptr<Plan> plan_;
};

bool Smooth(std::size_t n) {
  for (const std::size_t p : {2, 3, 5})
    while (n % p == 0) n /= p;
  return n == 1;
}

}  // namespace

std::vector<std::complex<double>> RealSpectrum(std::span<const double> x, std::size_t size) {
  std::vector<kiss_fft_scalar> in(size, 0);
  for (std::size_t i = 0; i < x.size() && i < size; ++i) in[i] = static_cast<kiss_fft_scalar>(x[i]);
  std::vector<kiss_fft_cpx> out(size / 2 + 1);
  {
    const Lent plan(size, false);
    kiss_fftr(plan.Get(), in.data(), out.data());
  }
  std::vector<std::complex<double>> spectrum(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) spectrum[k] = {out[k].r, out[k].i};
  return spectrum;
}

std::vector<double> RealSignal(std::span<const std::complex<double>> spectrum, std::size_t size) {
  std::vector<kiss_fft_cpx> in(size / 2 + 1);
  for (std::size_t k = 0; k < in.size() && k < spectrum.size(); ++k)
    in[k] = {static_cast<kiss_fft_scalar>(spectrum[k].real()),
             static_cast<kiss_fft_scalar>(spectrum[k].imag())};
  std::vector<kiss_fft_scalar> out(size);
  {
    const Lent plan(size, true);
    kiss_fftri(plan.Get(), in.data(), out.data());
  }
  std::vector<double> x(size);
  // KissFFT's inverse leaves out the 1/size.
  for (std::size_t i = 0; i < size; ++i) x[i] = out[i] / static_cast<double>(size);
  return x;
}

void PreparePlans(std::size_t size) {
  for (const bool inverse : {false, true}) {
    const Lent plan(size, inverse);
  }
}

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t size = 2;
  while (size < n) size *= 2;
  return size;
}

std::size_t FastSizeAtLeast(std::size_t n) {
  std::size_t half = std::max<std::size_t>(1, (n + 1) / 2);
  while (!Smooth(half)) ++half;
  return 2 * half;
}

}  // namespace sonavel::analysis
