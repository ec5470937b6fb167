#include "analysis/real_fft.h"

#include <kiss_fftr.h>

#include <new>

namespace sonavel::analysis {

namespace {

class Plan {
 public:
  Plan(std::size_t size, bool inverse)
      : cfg_(kiss_fftr_alloc(static_cast<int>(size), inverse ? 1 : 0, nullptr, nullptr)) {
    if (cfg_ == nullptr) throw std::bad_alloc();
  }
  ~Plan() { kiss_fftr_free(cfg_); }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  kiss_fftr_cfg Get() const { return cfg_; }

 private:
  kiss_fftr_cfg cfg_;
};

}  // namespace

std::vector<std::complex<double>> RealSpectrum(std::span<const double> x, std::size_t size) {
  std::vector<kiss_fft_scalar> in(size, 0);
  for (std::size_t i = 0; i < x.size() && i < size; ++i) in[i] = static_cast<kiss_fft_scalar>(x[i]);
  std::vector<kiss_fft_cpx> out(size / 2 + 1);
  const Plan plan(size, false);
  kiss_fftr(plan.Get(), in.data(), out.data());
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
  const Plan plan(size, true);
  kiss_fftri(plan.Get(), in.data(), out.data());
  std::vector<double> x(size);
  // KissFFT's inverse leaves out the 1/size.
  for (std::size_t i = 0; i < size; ++i) x[i] = out[i] / static_cast<double>(size);
  return x;
}

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t size = 2;
  while (size < n) size *= 2;
  return size;
}

}  // namespace sonavel::analysis
