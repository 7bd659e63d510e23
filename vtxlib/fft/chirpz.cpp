#include "fft/chirpz.h"

#include <cmath>
#include <cstddef>

#include "fft/pow2fft.h"
#include "vtx_alloc.h"

namespace {

// Beyond this the convolution length no longer fits an int.
constexpr int kChirpMaxLength = 1 << 29;

void multiply(const ComplexD *a, const ComplexD *b, ComplexD *out, int n) {
  for (int k = 0; k < n; ++k) {
    const double re = a[k].re * b[k].re - a[k].im * b[k].im;
    const double im = a[k].re * b[k].im + a[k].im * b[k].re;
    out[k].re = re;
    out[k].im = im;
  }
}

}  // namespace

int fft_largest_prime_factor(int n) {
  int largest = 1;
  for (int p = 2; n > 1 && static_cast<long long>(p) * p <= n; p += (p == 2 ? 1 : 2)) {
    while (n % p == 0) {
      largest = p;
      n /= p;
    }
  }
  return n > largest ? n : largest;
}

int fft_wants_chirp(int n) {
  return (n > 1 && fft_largest_prime_factor(n) > kChirpPrimeThreshold) ? 1 : 0;
}

int chirp_plan_init(ChirpPlan *p, int n, int sign) {
  *p = ChirpPlan{};
  if (n < 1 || n > kChirpMaxLength) return -1;
  int m = 1;
  while (m < 2 * n - 1) m <<= 1;
  p->n = n;
  p->m = m;
  p->sign = sign < 0 ? -1 : 1;
  const std::size_t cm = static_cast<std::size_t>(m);
  p->chirp = static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(n) * sizeof(ComplexD)));
  p->filter = static_cast<ComplexD *>(vtx_malloc(cm * sizeof(ComplexD)));
  p->work = static_cast<ComplexD *>(vtx_malloc(cm * sizeof(ComplexD)));
  const std::size_t nip = 3 + static_cast<std::size_t>(std::sqrt(2.0 * m));
  p->ip = static_cast<int32_t *>(vtx_calloc(nip, sizeof(int32_t)));
  p->w = static_cast<double *>(vtx_malloc((cm / 2 + 1) * sizeof(double)));
  if (p->chirp == nullptr || p->filter == nullptr || p->work == nullptr || p->ip == nullptr ||
      p->w == nullptr) {
    chirp_plan_post(p);
    return -1;
  }
  // j^2 is reduced modulo 2n in integers, so every angle is below 2*pi and
  // the chirp is exact to the rounding of one sine and cosine.
  const long double pi = 3.141592653589793238462643383279502884L;
  const long long twice = 2LL * n;
  for (int j = 0; j < n; ++j) {
    const long long r = (static_cast<long long>(j) * j) % twice;
    const long double a = p->sign * pi * static_cast<long double>(r) / n;
    p->chirp[j] = ComplexD{static_cast<double>(std::cos(a)), static_cast<double>(std::sin(a))};
  }
  // The convolution kernel conj(chirp) at offsets -(n-1) ... n-1, wrapped
  // modulo m, transformed and scaled by 1/m once here.
  ComplexD *f = p->filter;
  for (int k = 0; k < m; ++k) f[k] = ComplexD{0.0, 0.0};
  const double scale = 1.0 / m;
  for (int j = 0; j < n; ++j) {
    const ComplexD c{p->chirp[j].re * scale, -p->chirp[j].im * scale};
    f[j] = c;
    if (j > 0) f[m - j] = c;
  }
  cfft_pow2(2 * m, -1, reinterpret_cast<double *>(f), p->ip, p->w);
  return 0;
}

void chirp_plan_post(ChirpPlan *p) {
  vtx_free(p->chirp);
  vtx_free(p->filter);
  vtx_free(p->work);
  vtx_free(p->ip);
  vtx_free(p->w);
  *p = ChirpPlan{};
}

// X[k] = chirp[k] * sum_j (x[j] chirp[j]) conj(chirp[k - j]), since
// 2jk = j^2 + k^2 - (k - j)^2: one forward and one backward transform of m.
void chirp_run(ChirpPlan *p, const ComplexD *in, ComplexD *out) {
  const int n = p->n, m = p->m;
  ComplexD *a = p->work;
  multiply(in, p->chirp, a, n);
  for (int k = n; k < m; ++k) a[k] = ComplexD{0.0, 0.0};
  double *ad = reinterpret_cast<double *>(a);
  cfft_pow2(2 * m, -1, ad, p->ip, p->w);
  multiply(a, p->filter, a, m);
  cfft_pow2(2 * m, 1, ad, p->ip, p->w);
  multiply(a, p->chirp, out, n);
}
