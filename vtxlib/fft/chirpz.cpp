#include "fft/chirpz.h"

#include <cmath>
#include <cstddef>

#include "fft/fft_lane_math.h"
#include "fft/pow2fft.h"
#include "vtx_alloc.h"

namespace {

// Beyond this the convolution length no longer fits an int.
constexpr int kChirpMaxLength = 1 << 28;
constexpr double kTwoPi = 6.283185307179586476925;
constexpr double kS3 = 0.86602540378443864676;  // sin(2*pi/3)
constexpr double kR = 0.70710678118654752440;   // cos(pi/4)

inline ComplexD cmul(ComplexD a, ComplexD b) {
  return ComplexD{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// The small DFTs run on complex values of either shape: ComplexD, or a lane
// block point whose re and im hold one value per lane.
template <class C>
inline C cadd(const C &a, const C &b) {
  return C{a.re + b.re, a.im + b.im};
}
template <class C>
inline C csub(const C &a, const C &b) {
  return C{a.re - b.re, a.im - b.im};
}
// a * (wr + i wi)
template <class C>
inline C cmulw(const C &a, double wr, double wi) {
  return C{a.re * wr - a.im * wi, a.re * wi + a.im * wr};
}
// a * S i
template <int S, class C>
inline C cmul_i(const C &a) {
  return S > 0 ? C{-a.im, a.re} : C{a.im, -a.re};
}

// DFTs of R values in place with the root exp(S * 2*pi*i / R).
template <int S, class C>
inline void dft2(C *t) {
  const C a = t[0];
  t[0] = cadd(a, t[1]);
  t[1] = csub(a, t[1]);
}

template <int S, class C>
inline void dft3(C *t) {
  const C s = cadd(t[1], t[2]);
  const C d = csub(t[1], t[2]);
  const C dd{S * kS3 * d.re, S * kS3 * d.im};
  const C a{t[0].re - 0.5 * s.re, t[0].im - 0.5 * s.im};
  t[0] = cadd(t[0], s);
  t[1] = C{a.re - dd.im, a.im + dd.re};
  t[2] = C{a.re + dd.im, a.im - dd.re};
}

template <int S, class C>
inline void dft4(C *t) {
  const C a0 = cadd(t[0], t[2]), a1 = csub(t[0], t[2]);
  const C b0 = cadd(t[1], t[3]), b1 = cmul_i<S>(csub(t[1], t[3]));
  t[0] = cadd(a0, b0);
  t[2] = csub(a0, b0);
  t[1] = cadd(a1, b1);
  t[3] = csub(a1, b1);
}

template <int S, class C>
inline void dft5(C *t) {
  constexpr double kC1 = 0.30901699437494742410;   // cos(2*pi/5)
  constexpr double kC2 = -0.80901699437494742410;  // cos(4*pi/5)
  constexpr double kS1 = 0.95105651629515357212;   // sin(2*pi/5)
  constexpr double kS2 = 0.58778525229247312917;   // sin(4*pi/5)
  const C s1 = cadd(t[1], t[4]), d1 = csub(t[1], t[4]);
  const C s2 = cadd(t[2], t[3]), d2 = csub(t[2], t[3]);
  const C a1{t[0].re + kC1 * s1.re + kC2 * s2.re, t[0].im + kC1 * s1.im + kC2 * s2.im};
  const C a2{t[0].re + kC2 * s1.re + kC1 * s2.re, t[0].im + kC2 * s1.im + kC1 * s2.im};
  // b1 = S (sin1 d1 + sin2 d2), b2 = S (sin2 d1 - sin1 d2); X1 = a1 + i b1, X4 = a1 - i b1
  const C b1{S * (kS1 * d1.re + kS2 * d2.re), S * (kS1 * d1.im + kS2 * d2.im)};
  const C b2{S * (kS2 * d1.re - kS1 * d2.re), S * (kS2 * d1.im - kS1 * d2.im)};
  t[0] = cadd(t[0], cadd(s1, s2));
  t[1] = C{a1.re - b1.im, a1.im + b1.re};
  t[4] = C{a1.re + b1.im, a1.im - b1.re};
  t[2] = C{a2.re - b2.im, a2.im + b2.re};
  t[3] = C{a2.re + b2.im, a2.im - b2.re};
}

// 6 = 2 * 3 and 8 = 2 * 4: the DFTs of the even and the odd values, joined.
template <int S, class C>
inline void dft6(C *t) {
  C e[3] = {t[0], t[2], t[4]}, o[3] = {t[1], t[3], t[5]};
  dft3<S>(e);
  dft3<S>(o);
  const C o1 = cmulw(o[1], 0.5, S * kS3), o2 = cmulw(o[2], -0.5, S * kS3);
  t[0] = cadd(e[0], o[0]);
  t[3] = csub(e[0], o[0]);
  t[1] = cadd(e[1], o1);
  t[4] = csub(e[1], o1);
  t[2] = cadd(e[2], o2);
  t[5] = csub(e[2], o2);
}

template <int S, class C>
inline void dft8(C *t) {
  C e[4] = {t[0], t[2], t[4], t[6]}, o[4] = {t[1], t[3], t[5], t[7]};
  dft4<S>(e);
  dft4<S>(o);
  const C o1 = cmulw(o[1], kR, S * kR), o2 = cmul_i<S>(o[2]), o3 = cmulw(o[3], -kR, S * kR);
  t[0] = cadd(e[0], o[0]);
  t[4] = csub(e[0], o[0]);
  t[1] = cadd(e[1], o1);
  t[5] = csub(e[1], o1);
  t[2] = cadd(e[2], o2);
  t[6] = csub(e[2], o2);
  t[3] = cadd(e[3], o3);
  t[7] = csub(e[3], o3);
}

template <int R, int S, class C>
inline void dft(C *t) {
  if (R == 2) dft2<S>(t);
  if (R == 3) dft3<S>(t);
  if (R == 4) dft4<S>(t);
  if (R == 5) dft5<S>(t);
  if (R == 6) dft6<S>(t);
  if (R == 8) dft8<S>(t);
}

// Work of a convolution of length r * L run as lanes of P = L / s points:
// the lane transforms plus one pass over all m values for the DFTs across
// the lanes, which costs about as much as one butterfly pass.
void choose_length(int n, ChirpPlan *p) {
  const long long need = 2LL * n - 1;
  double best = -1;
  const int radices[] = {1, 3, 5};
  for (int r : radices) {
    int L = 4;
    while (static_cast<long long>(r) * L < need) L <<= 1;
    int s = 1;
    while (r * s * 2 <= kFftLanes && L / (s * 2) >= 4) s <<= 1;
    const int P = L / s;
    double passes = 0;
    for (int l = P; l > 1; l >>= 1) ++passes;
    const double cost = P * passes + static_cast<double>(r) * L;
    if (best < 0 || cost < best) {
      best = cost;
      p->r = r;
      p->L = L;
      p->R = r * s;
      p->P = P;
    }
  }
  p->m = p->r * p->L;
}

// root[e] = exp(-2*pi*i*e/m), each from one sine and cosine of an angle of
// at most pi/4 where m allows.
void fill_roots(ComplexD *root, int m) {
  if (m % 8 != 0) {
    for (int e = 0; e < m; ++e) {
      const double a = kTwoPi * e / m;
      root[e] = ComplexD{std::cos(a), -std::sin(a)};
    }
    return;
  }
  const int e8 = m / 8, e4 = m / 4, e2 = m / 2;
  for (int e = 0; e <= e8; ++e) {
    const double a = kTwoPi * e / m;
    root[e] = ComplexD{std::cos(a), -std::sin(a)};
  }
  for (int e = e8 + 1; e <= e4; ++e) root[e] = ComplexD{-root[e4 - e].im, -root[e4 - e].re};
  for (int e = e4 + 1; e <= e2; ++e) root[e] = ComplexD{-root[e2 - e].re, root[e2 - e].im};
  for (int e = e2 + 1; e < m; ++e) root[e] = ComplexD{root[m - e].re, -root[m - e].im};
}

inline LaneHalf &half(LaneVec &v, int g) {
  return g ? v.hi : v.lo;
}
inline LaneHalf half_zero() {
  return LaneHalf{} - LaneHalf{};
}

inline LaneHalfC cmul4(const LaneHalfC &a, const LaneHalfC &b) {
  return LaneHalfC{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Values j .. j+3 of the chirped line x[j] * chirp[j], zero from n on.
struct ChirpedLine {
  const ComplexD *x;
  const ComplexD *chirp;
  long long n;
  LaneHalfC operator()(long long j) const {
    if (j + 4 <= n) return cmul4(load_complex4(x + j), load_complex4(chirp + j));
    LaneHalfC v{half_zero(), half_zero()};
    for (int t = 0; t < 4 && j + t < n; ++t) {
      const ComplexD c = cmul(x[j + t], chirp[j + t]);
      v.re[t] = c.re;
      v.im[t] = c.im;
    }
    return v;
  }
};

// Values j .. j+3 of a split sequence.
struct SplitLine {
  const double *re;
  const double *im;
  LaneHalfC operator()(long long j) const {
    return LaneHalfC{load_half(re + j), load_half(im + j)};
  }
};

// The radix-R step of a single line: the DFT across the R sequences at
// every offset i, twiddled, into lane q of point i.
template <int R, class Line>
void across_forward(const ChirpPlan *p, const Line &line, LanePoint *out) {
  const int P = p->P;
  const double *tw = p->twiddle;
  for (int i = 0; i < P; i += 4) {
    LaneHalfC u[R];
    for (int b = 0; b < R; ++b) u[b] = line(static_cast<long long>(b) * P + i);
    dft<R, -1>(u);
    for (int q = 1; q < R; ++q) {
      const std::size_t at = static_cast<std::size_t>(2 * (q - 1)) * P + i;
      u[q] = cmul4(u[q], LaneHalfC{load_half(tw + at), load_half(tw + at + P)});
    }
    for (int g = 0; g < 2; ++g) {
      LaneHalf re[4], im[4];
      for (int l = 0; l < 4; ++l) {
        const int q = 4 * g + l;
        re[l] = q < R ? u[q < R ? q : 0].re : half_zero();
        im[l] = q < R ? u[q < R ? q : 0].im : half_zero();
      }
      transpose4(re[0], re[1], re[2], re[3]);
      transpose4(im[0], im[1], im[2], im[3]);
      for (int t = 0; t < 4; ++t) {
        half(out[i + t].re, g) = re[t];
        half(out[i + t].im, g) = im[t];
      }
    }
  }
}

// The inverse of across_forward, unscaled, times the chirp into out[0 .. n-1].
template <int R>
void across_backward(const ChirpPlan *p, LanePoint *in, ComplexD *out) {
  const int P = p->P;
  const long long n = p->n;
  const double *tw = p->twiddle;
  for (int i = 0; i < P && i < n; i += 4) {
    LaneHalfC u[R];
    for (int g = 0; g < 2 && 4 * g < R; ++g) {
      LaneHalf re[4], im[4];
      for (int t = 0; t < 4; ++t) {
        re[t] = half(in[i + t].re, g);
        im[t] = half(in[i + t].im, g);
      }
      transpose4(re[0], re[1], re[2], re[3]);
      transpose4(im[0], im[1], im[2], im[3]);
      for (int l = 0; l < 4 && 4 * g + l < R; ++l) u[4 * g + l] = LaneHalfC{re[l], im[l]};
    }
    for (int q = 1; q < R; ++q) {
      const std::size_t at = static_cast<std::size_t>(2 * (q - 1)) * P + i;
      const LaneHalf wr = load_half(tw + at), wi = load_half(tw + at + P);
      u[q] = LaneHalfC{u[q].re * wr + u[q].im * wi, u[q].im * wr - u[q].re * wi};
    }
    dft<R, 1>(u);
    for (int b = 0; b < R; ++b) {
      const long long j = static_cast<long long>(b) * P + i;
      if (j + 4 <= n) {
        store_complex4(out + j, cmul4(u[b], load_complex4(p->chirp + j)));
      } else {
        for (int t = 0; t < 4 && j + t < n; ++t)
          out[j + t] = cmul(ComplexD{u[b].re[t], u[b].im[t]}, p->chirp[j + t]);
      }
    }
  }
}

template <int R>
struct AcrossForward {
  template <class Line>
  static void run(const ChirpPlan *p, const Line *line, LanePoint *out) {
    across_forward<R>(p, *line, out);
  }
};
template <int R>
struct AcrossBackward {
  static void run(const ChirpPlan *p, LanePoint *in, ComplexD *out) {
    across_backward<R>(p, in, out);
  }
};

template <template <int> class F, class... A>
void by_lanes(int R, A... args) {
  switch (R) {
    case 1:
      F<1>::run(args...);
      break;
    case 2:
      F<2>::run(args...);
      break;
    case 3:
      F<3>::run(args...);
      break;
    case 4:
      F<4>::run(args...);
      break;
    case 5:
      F<5>::run(args...);
      break;
    case 6:
      F<6>::run(args...);
      break;
    default:
      F<8>::run(args...);
      break;
  }
}

// Lane blocks of kFftLanes lines run exactly the operations of chirp_run,
// each lane for its own line: the R sequences of P values are R lane blocks
// (block b holds value i + b * P of every line at point i), and the steps
// across the sequences, done there on four offsets at a time, run here on
// the eight lines of one offset.
template <int R>
void lanes_forward(const ChirpPlan *p, LanePoint *blocks) {
  const int P = p->P;
  const double *tw = p->twiddle;
  for (int i = 0; i < P; ++i) {
    LanePoint t[R];
    for (int b = 0; b < R; ++b) t[b] = blocks[static_cast<std::size_t>(b) * P + i];
    dft<R, -1>(t);
    for (int q = 1; q < R; ++q) {
      const double *w = tw + static_cast<std::size_t>(2 * (q - 1)) * P + i;
      t[q] = cmulw(t[q], w[0], w[P]);
    }
    for (int q = 0; q < R; ++q) blocks[static_cast<std::size_t>(q) * P + i] = t[q];
  }
}

template <int R>
void lanes_backward(const ChirpPlan *p, LanePoint *blocks) {
  const int P = p->P;
  const double *tw = p->twiddle;
  for (int i = 0; i < P && i < p->n; ++i) {
    LanePoint t[R];
    for (int q = 0; q < R; ++q) t[q] = blocks[static_cast<std::size_t>(q) * P + i];
    for (int q = 1; q < R; ++q) {
      const double *w = tw + static_cast<std::size_t>(2 * (q - 1)) * P + i;
      const double wr = w[0], wi = w[P];
      t[q] = LanePoint{t[q].re * wr + t[q].im * wi, t[q].im * wr - t[q].re * wi};
    }
    dft<R, 1>(t);
    for (int b = 0; b < R; ++b) blocks[static_cast<std::size_t>(b) * P + i] = t[b];
  }
}

template <int R>
struct LanesForward {
  static void run(const ChirpPlan *p, LanePoint *blocks) { lanes_forward<R>(p, blocks); }
};
template <int R>
struct LanesBackward {
  static void run(const ChirpPlan *p, LanePoint *blocks) { lanes_backward<R>(p, blocks); }
};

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
  choose_length(n, p);
  const int m = p->m, L = p->L, R = p->R, P = p->P;
  p->n = n;
  p->sign = sign < 0 ? -1 : 1;
  const std::size_t cm = static_cast<std::size_t>(m), cp = static_cast<std::size_t>(P);
  p->chirp = static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(n) * sizeof(ComplexD)));
  p->filter = fft_lane_block(cp, &p->filter_block);
  ComplexD *root = static_cast<ComplexD *>(vtx_malloc(cm * sizeof(ComplexD)));
  p->twiddle = static_cast<double *>(vtx_malloc(2 * (R - 1) * cp * sizeof(double) + 1));
  double *split = static_cast<double *>(vtx_malloc(2 * cm * sizeof(double)));
  p->work = fft_lane_block(cp, &p->work_block);
  const std::size_t nip = 3 + static_cast<std::size_t>(std::sqrt(2.0 * L));
  p->ip = static_cast<int32_t *>(vtx_calloc(nip, sizeof(int32_t)));
  p->w = static_cast<double *>(vtx_malloc((static_cast<std::size_t>(L) / 2 + 1) * sizeof(double)));
  if (p->chirp == nullptr || p->filter == nullptr || root == nullptr || p->twiddle == nullptr ||
      split == nullptr || p->work == nullptr || p->ip == nullptr || p->w == nullptr) {
    vtx_free(root);
    vtx_free(split);
    chirp_plan_post(p);
    return -1;
  }
  // Built once for the largest transform, so every run uses the same tables.
  cfft_pow2_tables(2 * L, p->ip, p->w);
  fill_roots(root, m);
  for (int q = 1; q < R; ++q) {
    double *wr = p->twiddle + static_cast<std::size_t>(2 * (q - 1)) * P, *wi = wr + P;
    for (int i = 0; i < P; ++i) {
      const ComplexD v = root[static_cast<std::size_t>(i) * q];
      wr[i] = v.re;
      wi[i] = v.im;
    }
  }
  // chirp[j] = exp(sign*i*pi*t/n) with t = j^2 reduced modulo 2n in
  // integers, t = a * K + b: the product of two table values, each exact to
  // the rounding of one sine and cosine, so about 2 sqrt(2n) of those
  // instead of n. (n - j)^2 = j^2 + n^2 modulo 2n gives the upper half.
  const long long twice = 2LL * n;
  long long K = 1;
  while (K * K < twice) ++K;
  const long long A = (twice + K - 1) / K;
  ComplexD *coarse = reinterpret_cast<ComplexD *>(split), *fine = coarse + A;
  const double step = p->sign * kTwoPi / static_cast<double>(twice);
  for (long long a = 0; a < A; ++a) {
    const double x = step * static_cast<double>(a * K);
    coarse[a] = ComplexD{std::cos(x), std::sin(x)};
  }
  for (long long b = 0; b < K; ++b) {
    const double x = step * static_cast<double>(b);
    fine[b] = ComplexD{std::cos(x), std::sin(x)};
  }
  const double flip = n % 2 ? -1.0 : 1.0;
  for (int j = 0; j < n; ++j) {
    if (2 * static_cast<long long>(j) > n) {
      p->chirp[j] = ComplexD{flip * p->chirp[n - j].re, flip * p->chirp[n - j].im};
      continue;
    }
    const long long t = (static_cast<long long>(j) * j) % twice;
    p->chirp[j] = cmul(coarse[t / K], fine[t % K]);
  }
  // The convolution kernel conj(chirp) at offsets -(n-1) ... n-1, wrapped
  // modulo m, transformed and scaled by 1/m once here.
  double *hr = split, *hi = split + cm;
  for (std::size_t k = 0; k < 2 * cm; ++k) split[k] = 0.0;
  const double scale = 1.0 / m;
  for (int j = 0; j < n; ++j) {
    hr[j] = p->chirp[j].re * scale;
    hi[j] = -p->chirp[j].im * scale;
    if (j > 0) {
      hr[m - j] = hr[j];
      hi[m - j] = hi[j];
    }
  }
  const SplitLine kernel{hr, hi};
  by_lanes<AcrossForward>(R, static_cast<const ChirpPlan *>(p), &kernel, as_lanes(p->filter));
  cfft_pow2_lanes_scrambled(P, p->filter, p->ip, p->w);
  vtx_free(root);
  vtx_free(split);
  return 0;
}

void chirp_plan_post(ChirpPlan *p) {
  vtx_free(p->chirp);
  vtx_free(p->filter_block);
  vtx_free(p->twiddle);
  vtx_free(p->work_block);
  vtx_free(p->lanes_block);
  vtx_free(p->ip);
  vtx_free(p->w);
  *p = ChirpPlan{};
}

// X[k] = chirp[k] * sum_j (x[j] chirp[j]) conj(chirp[k - j]), since
// 2jk = j^2 + k^2 - (k - j)^2: one forward and one backward transform of m.
void chirp_run(ChirpPlan *p, const ComplexD *in, ComplexD *out) {
  const int P = p->P;
  LanePoint *w = as_lanes(p->work);
  const LanePoint *f = as_lanes(p->filter);
  const ChirpedLine line{in, p->chirp, p->n};
  by_lanes<AcrossForward>(p->R, static_cast<const ChirpPlan *>(p), &line, w);
  cfft_pow2_lanes_scrambled(P, p->work, p->ip, p->w);
  for (int k = 0; k < P; ++k) {
    const LanePoint a = w[k], b = f[k];
    w[k] = LanePoint{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
  }
  cfft_pow2_lanes_unscramble(P, p->work, p->ip, p->w);
  by_lanes<AcrossBackward>(p->R, static_cast<const ChirpPlan *>(p), w, out);
}

int chirp_run_lanes(ChirpPlan *p, FftLanePoint *a) {
  const int n = p->n, R = p->R, P = p->P;
  if (p->lanes == nullptr) {
    p->lanes = fft_lane_block(static_cast<std::size_t>(p->m), &p->lanes_block);
    if (p->lanes == nullptr) return -1;
  }
  LanePoint *x = as_lanes(a), *blocks = as_lanes(p->lanes);
  const std::size_t m = static_cast<std::size_t>(p->m);
  for (std::size_t j = 0; j < m; ++j)
    blocks[j] =
        j < static_cast<std::size_t>(n) ? cmulw(x[j], p->chirp[j].re, p->chirp[j].im) : LanePoint{};
  by_lanes<LanesForward>(R, static_cast<const ChirpPlan *>(p), blocks);
  for (int q = 0; q < R; ++q) {
    FftLanePoint *block = p->lanes + static_cast<std::size_t>(q) * P;
    cfft_pow2_lanes_scrambled(P, block, p->ip, p->w);
    LanePoint *v = as_lanes(block);
    for (int k = 0; k < P; ++k) v[k] = cmulw(v[k], p->filter[k].re[q], p->filter[k].im[q]);
    cfft_pow2_lanes_unscramble(P, block, p->ip, p->w);
  }
  by_lanes<LanesBackward>(R, static_cast<const ChirpPlan *>(p), blocks);
  for (int j = 0; j < n; ++j) x[j] = cmulw(blocks[j], p->chirp[j].re, p->chirp[j].im);
  return 0;
}
