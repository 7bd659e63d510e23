#include "fft/chirpz.h"

#include <cmath>
#include <cstddef>

#include "fft/pow2fft.h"
#include "vtx_alloc.h"

namespace {

// Beyond this the convolution length no longer fits an int.
constexpr int kChirpMaxLength = 1 << 28;
constexpr double kTwoPi = 6.283185307179586476925;

inline ComplexD cmul(ComplexD a, ComplexD b) {
  return ComplexD{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Cost of a length r * L transform in butterfly passes per value: one per
// doubling, two for the twiddles and the DFT of r across the blocks.
double conv_cost(int r, int L) {
  double passes = 0;
  for (int l = L; l > 1; l >>= 1) ++passes;
  return static_cast<double>(r) * L * (passes + (r == 1 ? 0.0 : 2.0));
}

void choose_length(int n, int *r_out, int *l_out) {
  const long long need = 2LL * n - 1;
  double best = 0;
  const int radices[] = {1, 3, 5};
  for (int r : radices) {
    int L = 1;
    while (static_cast<long long>(r) * L < need) L <<= 1;
    const double c = conv_cost(r, L);
    if (best == 0 || c < best) {
      best = c;
      *r_out = r;
      *l_out = L;
    }
  }
}

// DFTs of 3 and 5 values in place, S = -1 forward, +1 backward.
template <int S>
inline void dft3(ComplexD *t) {
  constexpr double kS3 = 0.86602540378443864676;  // sin(2*pi/3)
  const ComplexD s{t[1].re + t[2].re, t[1].im + t[2].im};
  const ComplexD d{S * kS3 * (t[1].re - t[2].re), S * kS3 * (t[1].im - t[2].im)};
  const ComplexD a{t[0].re - 0.5 * s.re, t[0].im - 0.5 * s.im};
  t[0] = ComplexD{t[0].re + s.re, t[0].im + s.im};
  t[1] = ComplexD{a.re - d.im, a.im + d.re};
  t[2] = ComplexD{a.re + d.im, a.im - d.re};
}

template <int S>
inline void dft5(ComplexD *t) {
  constexpr double kC1 = 0.30901699437494742410;   // cos(2*pi/5)
  constexpr double kC2 = -0.80901699437494742410;  // cos(4*pi/5)
  constexpr double kS1 = 0.95105651629515357212;   // sin(2*pi/5)
  constexpr double kS2 = 0.58778525229247312917;   // sin(4*pi/5)
  const double s1r = t[1].re + t[4].re, s1i = t[1].im + t[4].im;
  const double d1r = t[1].re - t[4].re, d1i = t[1].im - t[4].im;
  const double s2r = t[2].re + t[3].re, s2i = t[2].im + t[3].im;
  const double d2r = t[2].re - t[3].re, d2i = t[2].im - t[3].im;
  const double a1r = t[0].re + kC1 * s1r + kC2 * s2r, a1i = t[0].im + kC1 * s1i + kC2 * s2i;
  const double a2r = t[0].re + kC2 * s1r + kC1 * s2r, a2i = t[0].im + kC2 * s1i + kC1 * s2i;
  // b1 = S (sin1 d1 + sin2 d2), b2 = S (sin2 d1 - sin1 d2); X1 = a1 + i b1, X4 = a1 - i b1
  const double b1r = S * (kS1 * d1r + kS2 * d2r), b1i = S * (kS1 * d1i + kS2 * d2i);
  const double b2r = S * (kS2 * d1r - kS1 * d2r), b2i = S * (kS2 * d1i - kS1 * d2i);
  t[0] = ComplexD{t[0].re + s1r + s2r, t[0].im + s1i + s2i};
  t[1] = ComplexD{a1r - b1i, a1i + b1r};
  t[4] = ComplexD{a1r + b1i, a1i - b1r};
  t[2] = ComplexD{a2r - b2i, a2i + b2r};
  t[3] = ComplexD{a2r + b2i, a2i - b2r};
}

template <int R, int S>
inline void dft_small(ComplexD *t) {
  if (R == 3) dft3<S>(t);
  if (R == 5) dft5<S>(t);
}

// w[b] = w1^b for b = 1 ... R-1: the twiddles of every block from those of
// the first, a rounding or two more per power.
template <int R>
inline void powers(ComplexD w1, ComplexD *w) {
  w[1] = w1;
  for (int b = 2; b < R; ++b) w[b] = cmul(w[b - 1], w1);
}

// Forward transform of the blocked sequence a: L-point transforms of each
// block, twiddles, then an r-point DFT across the blocks at every offset.
template <int R>
void conv_forward(const ChirpPlan *p, ComplexD *a) {
  const int L = p->L;
  for (int b = 0; b < R; ++b)
    cfft_pow2(2 * L, -1, reinterpret_cast<double *>(a + static_cast<std::size_t>(b) * L), p->ip,
              p->w);
  if (R == 1) return;
  for (int k = 0; k < L; ++k) {
    ComplexD t[R], w[R];
    powers<R>(p->twiddle[k], w);
    t[0] = a[k];
    for (int b = 1; b < R; ++b) t[b] = cmul(a[static_cast<std::size_t>(b) * L + k], w[b]);
    dft_small<R, -1>(t);
    for (int q = 0; q < R; ++q) a[static_cast<std::size_t>(q) * L + k] = t[q];
  }
}

// The inverse of conv_forward, unscaled: the steps undone in reverse order
// with conjugate roots and twiddles.
template <int R>
void conv_backward(const ChirpPlan *p, ComplexD *a) {
  const int L = p->L;
  for (int k = 0; k < L && R > 1; ++k) {
    ComplexD t[R], w[R];
    for (int q = 0; q < R; ++q) t[q] = a[static_cast<std::size_t>(q) * L + k];
    dft_small<R, 1>(t);
    powers<R>(ComplexD{p->twiddle[k].re, -p->twiddle[k].im}, w);
    a[k] = t[0];
    for (int b = 1; b < R; ++b) a[static_cast<std::size_t>(b) * L + k] = cmul(t[b], w[b]);
  }
  for (int b = 0; b < R; ++b)
    cfft_pow2(2 * L, 1, reinterpret_cast<double *>(a + static_cast<std::size_t>(b) * L), p->ip,
              p->w);
}

void forward(const ChirpPlan *p, ComplexD *a) {
  if (p->r == 5)
    conv_forward<5>(p, a);
  else if (p->r == 3)
    conv_forward<3>(p, a);
  else
    conv_forward<1>(p, a);
}

void backward(const ChirpPlan *p, ComplexD *a) {
  if (p->r == 5)
    conv_backward<5>(p, a);
  else if (p->r == 3)
    conv_backward<3>(p, a);
  else
    conv_backward<1>(p, a);
}

// Position of sequence value j in the blocked order.
inline std::size_t slot_of(const ChirpPlan *p, long long j) {
  return static_cast<std::size_t>((j % p->r) * p->L + j / p->r);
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
  int r = 1, L = 1;
  choose_length(n, &r, &L);
  const int m = r * L;
  p->n = n;
  p->m = m;
  p->r = r;
  p->L = L;
  p->sign = sign < 0 ? -1 : 1;
  const std::size_t cm = static_cast<std::size_t>(m);
  p->chirp = static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(n) * sizeof(ComplexD)));
  p->filter = static_cast<ComplexD *>(vtx_malloc(cm * sizeof(ComplexD)));
  p->work = static_cast<ComplexD *>(vtx_malloc(cm * sizeof(ComplexD)));
  p->twiddle = static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(L) * sizeof(ComplexD)));
  const std::size_t nip = 3 + static_cast<std::size_t>(std::sqrt(2.0 * L));
  p->ip = static_cast<int32_t *>(vtx_calloc(nip, sizeof(int32_t)));
  p->w = static_cast<double *>(vtx_malloc((static_cast<std::size_t>(L) / 2 + 1) * sizeof(double)));
  if (p->chirp == nullptr || p->filter == nullptr || p->work == nullptr || p->twiddle == nullptr ||
      p->ip == nullptr || p->w == nullptr) {
    chirp_plan_post(p);
    return -1;
  }
  // j^2 is reduced modulo 2n in integers, so every angle is below 2*pi and
  // each chirp value is exact to the rounding of one sine and cosine.
  const double half_step = p->sign * kTwoPi / (2.0 * n);
  const long long twice = 2LL * n;
  for (int j = 0; j < n; ++j) {
    const double a = half_step * static_cast<double>((static_cast<long long>(j) * j) % twice);
    p->chirp[j] = ComplexD{std::cos(a), std::sin(a)};
  }
  for (int k = 0; k < L && r > 1; ++k) {
    const double a = -kTwoPi * static_cast<double>(k) / m;
    p->twiddle[k] = ComplexD{std::cos(a), std::sin(a)};
  }
  // The convolution kernel conj(chirp) at offsets -(n-1) ... n-1, wrapped
  // modulo m, transformed and scaled by 1/m once here.
  ComplexD *f = p->filter;
  for (std::size_t k = 0; k < cm; ++k) f[k] = ComplexD{0.0, 0.0};
  const double scale = 1.0 / m;
  for (int j = 0; j < n; ++j) {
    const ComplexD c{p->chirp[j].re * scale, -p->chirp[j].im * scale};
    f[slot_of(p, j)] = c;
    if (j > 0) f[slot_of(p, m - j)] = c;
  }
  forward(p, f);
  return 0;
}

void chirp_plan_post(ChirpPlan *p) {
  vtx_free(p->chirp);
  vtx_free(p->filter);
  vtx_free(p->work);
  vtx_free(p->twiddle);
  vtx_free(p->ip);
  vtx_free(p->w);
  *p = ChirpPlan{};
}

// X[k] = chirp[k] * sum_j (x[j] chirp[j]) conj(chirp[k - j]), since
// 2jk = j^2 + k^2 - (k - j)^2: one forward and one backward transform of m.
void chirp_run(ChirpPlan *p, const ComplexD *in, ComplexD *out) {
  const int n = p->n, r = p->r, L = p->L;
  ComplexD *a = p->work;
  for (int b = 0; b < r; ++b) {
    ComplexD *block = a + static_cast<std::size_t>(b) * L;
    int k = 0;
    for (long long j = b; j < n; j += r, ++k) block[k] = cmul(in[j], p->chirp[j]);
    for (; k < L; ++k) block[k] = ComplexD{0.0, 0.0};
  }
  forward(p, a);
  const std::size_t m = static_cast<std::size_t>(p->m);
  for (std::size_t k = 0; k < m; ++k) a[k] = cmul(a[k], p->filter[k]);
  backward(p, a);
  for (int b = 0; b < r; ++b) {
    const ComplexD *block = a + static_cast<std::size_t>(b) * L;
    int k = 0;
    for (long long j = b; j < n; j += r, ++k) out[j] = cmul(block[k], p->chirp[j]);
  }
}
