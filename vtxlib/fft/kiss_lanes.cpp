#include "fft/kiss_lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fft/fft_lane_math.h"
#include "vtx_alloc.h"

namespace {

typedef FftLanePoint P;

// Values move between memory and lane blocks half a block at a time, the
// machine's vector width for doubles without AVX-512: wider generic vectors
// end up on the stack.
typedef LaneHalf IV;
typedef LaneHalfC IC;  // kIoVec lanes of one point
constexpr int kIoVec = kFftLanes / 2;
constexpr int kIoParts = 2;

inline IC ld_io(const P &p, int h) {
  IC c;
  std::memcpy(&c.re, reinterpret_cast<const double *>(&p.re) + kIoVec * h, sizeof(IV));
  std::memcpy(&c.im, reinterpret_cast<const double *>(&p.im) + kIoVec * h, sizeof(IV));
  return c;
}
inline void st_io(P &p, int h, const IC &c) {
  std::memcpy(reinterpret_cast<double *>(&p.re) + kIoVec * h, &c.re, sizeof(IV));
  std::memcpy(reinterpret_cast<double *>(&p.im) + kIoVec * h, &c.im, sizeof(IV));
}

// The butterflies: with AVX-512 on a whole lane block point at once (one
// register each for the real and the imaginary parts), else on halves. The
// same operations on every lane either way, so the same bits.
#if defined(__AVX512F__) && defined(__GNUC__)
typedef FftLaneVec V;
struct C {
  V re, im;
};
constexpr int kParts = 1;
inline C ld(const P &p, int) {
  return C{p.re, p.im};
}
inline void st(P &p, int, const C &c) {
  p.re = c.re;
  p.im = c.im;
}
#else
typedef IV V;
typedef IC C;
constexpr int kParts = kIoParts;
inline C ld(const P &p, int h) {
  return ld_io(p, h);
}
inline void st(P &p, int h, const C &c) {
  st_io(p, h, c);
}
#endif

// a * b for lanes a and a twiddle b, as KISS FFT's complex product.
inline C mul(const C &a, const ComplexD &b) {
  return C{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline C add(const C &a, const C &b) {
  return C{a.re + b.re, a.im + b.im};
}
inline C sub(const C &a, const C &b) {
  return C{a.re - b.re, a.im - b.im};
}

inline IV make_v(double a, double b, double c, double d) {
#if defined(__GNUC__)
  return IV{a, b, c, d};
#else
  return IV{{a, b, c, d}};
#endif
}

// kIoVec lanes of a point from memory, lane l at p[l * ls]. Built in
// registers: element-wise stores into a vector go through the stack and
// stall on the wider load that follows.
inline IC load4(const ComplexD *p, long long ls) {
  if (ls == 1) return load_complex4(p);  // four neighbouring values: re, im, re, im, ...
  return IC{make_v(p[0].re, p[ls].re, p[2 * ls].re, p[3 * ls].re),
           make_v(p[0].im, p[ls].im, p[2 * ls].im, p[3 * ls].im)};
}

inline void store4(const IC &c, ComplexD *p, long long ls) {
  if (ls == 1) {
    store_complex4(p, c);
    return;
  }
  double re[kIoVec], im[kIoVec];
  std::memcpy(re, &c.re, sizeof(IV));
  std::memcpy(im, &c.im, sizeof(IV));
  for (int l = 0; l < kIoVec; ++l) p[l * ls] = ComplexD{re[l], im[l]};
}

// Points j and j + 1 of kIoVec lines that each lie contiguous, line l at
// p + l * ls: one load per line and a 4 x 4 transpose in registers.
inline void load_pair(const ComplexD *p, long long ls, IC *first, IC *second) {
  IV a[kIoVec];
  for (int l = 0; l < kIoVec; ++l) std::memcpy(&a[l], p + l * ls, sizeof(IV));
  transpose4(a[0], a[1], a[2], a[3]);  // re j, im j, re j+1, im j+1 of the lines
  *first = IC{a[0], a[1]};
  *second = IC{a[2], a[3]};
}

inline void store_pair(const IC &first, const IC &second, ComplexD *p, long long ls) {
  IV a[kIoVec] = {first.re, first.im, second.re, second.im};
  transpose4(a[0], a[1], a[2], a[3]);
  for (int l = 0; l < kIoVec; ++l) std::memcpy(p + l * ls, &a[l], sizeof(IV));
}

// One point of a partial block: lanes below `lanes` from p[l * ls], the
// others zero; and back. Through plain arrays, not vector elements.
inline void load_some(const ComplexD *p, long long ls, int lanes, P *to) {
  double re[kFftLanes] = {}, im[kFftLanes] = {};
  for (int l = 0; l < lanes; ++l) {
    re[l] = p[l * ls].re;
    im[l] = p[l * ls].im;
  }
  std::memcpy(&to->re, re, sizeof(re));
  std::memcpy(&to->im, im, sizeof(im));
}

inline void store_some(const P *from, int lanes, ComplexD *p, long long ls) {
  double re[kFftLanes], im[kFftLanes];
  std::memcpy(re, &from->re, sizeof(re));
  std::memcpy(im, &from->im, sizeof(im));
  for (int l = 0; l < lanes; ++l) p[l * ls] = ComplexD{re[l], im[l]};
}

inline void copy_point(P *to, const P *from) {
  std::memcpy(static_cast<void *>(to), from, sizeof(P));
}

// KISS FFT's factorisation: fours first, then twos, then odd numbers up to
// sqrt(n), then what is left. Pairs (radix, remaining length).
int factor(int n, int32_t *f) {
  int p = 4, count = 0;
  const double floor_sqrt = std::floor(std::sqrt(static_cast<double>(n)));
  do {
    while (n % p) {
      switch (p) {
        case 4:
          p = 2;
          break;
        case 2:
          p = 3;
          break;
        default:
          p += 2;
          break;
      }
      if (p > floor_sqrt) p = n;
    }
    n /= p;
    *f++ = p;
    *f++ = n;
    ++count;
  } while (n > 1);
  return count;
}

// The work point where each input point starts: KISS FFT's recursion
// copies input (offset + k * stride) to position k of each leaf.
void build_order(const int32_t *f, int stage, int32_t *order, int pos, int offset, int stride) {
  const int p = f[2 * stage], m = f[2 * stage + 1];
  for (int k = 0; k < p; ++k) {
    if (m == 1)
      order[pos + k] = offset + k * stride;
    else
      build_order(f, stage + 1, order, pos + k * m, offset + k * stride, stride * p);
  }
}

void bfly2(P *F, int fstride, const ComplexD *tw, int m) {
  P *F2 = F + m;
  for (int u = 0; u < m; ++u) {
    const ComplexD w = tw[u * fstride];
    for (int h = 0; h < kParts; ++h) {
      const C t = mul(ld(F2[u], h), w), f = ld(F[u], h);
      st(F2[u], h, sub(f, t));
      st(F[u], h, add(f, t));
    }
  }
}

void bfly3(P *F, int fstride, const ComplexD *tw, int m) {
  const double epi3 = tw[fstride * m].im;
  for (int u = 0; u < m; ++u) {
    const ComplexD w1 = tw[u * fstride], w2 = tw[2 * u * fstride];
    for (int h = 0; h < kParts; ++h) {
      const C f0 = ld(F[u], h);
      const C s1 = mul(ld(F[u + m], h), w1);
      const C s2 = mul(ld(F[u + 2 * m], h), w2);
      const C s3 = add(s1, s2);
      C s0 = sub(s1, s2);
      C f1{f0.re - s3.re * 0.5, f0.im - s3.im * 0.5};
      s0.re = s0.re * epi3;
      s0.im = s0.im * epi3;
      st(F[u], h, add(f0, s3));
      st(F[u + 2 * m], h, C{f1.re + s0.im, f1.im - s0.re});
      f1.re = f1.re - s0.im;
      f1.im = f1.im + s0.re;
      st(F[u + m], h, f1);
    }
  }
}

void bfly4(P *F, int fstride, const ComplexD *tw, int m, bool inverse) {
  for (int u = 0; u < m; ++u) {
    const ComplexD w1 = tw[u * fstride], w2 = tw[2 * u * fstride], w3 = tw[3 * u * fstride];
    for (int h = 0; h < kParts; ++h) {
      const C f0 = ld(F[u], h);
      const C s0 = mul(ld(F[u + m], h), w1);
      const C s1 = mul(ld(F[u + 2 * m], h), w2);
      const C s2 = mul(ld(F[u + 3 * m], h), w3);
      const C s5 = sub(f0, s1);
      const C t0 = add(f0, s1);
      const C s3 = add(s0, s2);
      const C s4 = sub(s0, s2);
      st(F[u + 2 * m], h, sub(t0, s3));
      st(F[u], h, add(t0, s3));
      if (inverse) {
        st(F[u + m], h, C{s5.re - s4.im, s5.im + s4.re});
        st(F[u + 3 * m], h, C{s5.re + s4.im, s5.im - s4.re});
      } else {
        st(F[u + m], h, C{s5.re + s4.im, s5.im - s4.re});
        st(F[u + 3 * m], h, C{s5.re - s4.im, s5.im + s4.re});
      }
    }
  }
}

void bfly5(P *F, int fstride, const ComplexD *tw, int m) {
  const ComplexD ya = tw[fstride * m], yb = tw[fstride * 2 * m];
  for (int u = 0; u < m; ++u) {
    const ComplexD w1 = tw[u * fstride], w2 = tw[2 * u * fstride], w3 = tw[3 * u * fstride],
                   w4 = tw[4 * u * fstride];
    for (int h = 0; h < kParts; ++h) {
      const C s0 = ld(F[u], h);
      const C s1 = mul(ld(F[u + m], h), w1);
      const C s2 = mul(ld(F[u + 2 * m], h), w2);
      const C s3 = mul(ld(F[u + 3 * m], h), w3);
      const C s4 = mul(ld(F[u + 4 * m], h), w4);
      const C s7 = add(s1, s4), s10 = sub(s1, s4), s8 = add(s2, s3), s9 = sub(s2, s3);
      st(F[u], h, C{s0.re + (s7.re + s8.re), s0.im + (s7.im + s8.im)});
      const C s5{s0.re + s7.re * ya.re + s8.re * yb.re, s0.im + s7.im * ya.re + s8.im * yb.re};
      const C s6{s10.im * ya.im + s9.im * yb.im, -(s10.re * ya.im) - s9.re * yb.im};
      st(F[u + m], h, sub(s5, s6));
      st(F[u + 4 * m], h, add(s5, s6));
      const C s11{s0.re + s7.re * yb.re + s8.re * ya.re, s0.im + s7.im * yb.re + s8.im * ya.re};
      const C s12{-(s10.im * yb.im) + s9.im * ya.im, s10.re * yb.im - s9.re * ya.im};
      st(F[u + 2 * m], h, add(s11, s12));
      st(F[u + 3 * m], h, sub(s11, s12));
    }
  }
}

// Any radix p, as KISS FFT's generic butterfly: O(p) products per output.
// Each twiddle is fetched once for all parts of the lanes.
void bfly_generic(P *F, int fstride, const ComplexD *tw, int m, int p, int n, P *scratch) {
  for (int u = 0; u < m; ++u) {
    for (int q = 0; q < p; ++q) copy_point(&scratch[q], &F[u + q * m]);
    for (int q1 = 0; q1 < p; ++q1) {
      const int k = u + q1 * m;
      C acc[kParts];
      for (int h = 0; h < kParts; ++h) acc[h] = ld(scratch[0], h);
      int twidx = 0;
      for (int q = 1; q < p; ++q) {
        twidx += fstride * k;
        if (twidx >= n) twidx -= n;
        const ComplexD w = tw[twidx];
        for (int h = 0; h < kParts; ++h) acc[h] = add(acc[h], mul(ld(scratch[q], h), w));
      }
      for (int h = 0; h < kParts; ++h) st(F[k], h, acc[h]);
    }
  }
}

// The generic butterfly for a radix known when compiling: the same
// operations in the same order, with one part of the lanes of all Pn
// inputs held in registers.
template <int Pn>
void bfly_fixed(P *F, int fstride, const ComplexD *tw, int m, int n) {
  for (int u = 0; u < m; ++u) {
    for (int h = 0; h < kParts; ++h) {
      C x[Pn];
      for (int q = 0; q < Pn; ++q) x[q] = ld(F[u + q * m], h);
      for (int q1 = 0; q1 < Pn; ++q1) {
        const int k = u + q1 * m;
        C acc = x[0];
        int twidx = 0;
        for (int q = 1; q < Pn; ++q) {
          twidx += fstride * k;
          if (twidx >= n) twidx -= n;
          acc = add(acc, mul(x[q], tw[twidx]));
        }
        st(F[k], h, acc);
      }
    }
  }
}

// Every stage from the leaves up; the work holds the leaves' inputs.
void run_stages(KissLanes *k, P *work) {
  const int32_t *f = k->factors;
  int fstride = 1;
  int strides[kKissLanesMaxFactors];
  for (int s = 0; s < k->stages; ++s) {
    strides[s] = fstride;
    fstride *= f[2 * s];
  }
  for (int s = k->stages - 1; s >= 0; --s) {
    const int p = f[2 * s], m = f[2 * s + 1], st = strides[s], len = p * m;
    for (int b = 0; b < st; ++b) {
      P *F = work + static_cast<long long>(b) * len;
      switch (p) {
        case 2:
          bfly2(F, st, k->twiddles, m);
          break;
        case 3:
          bfly3(F, st, k->twiddles, m);
          break;
        case 4:
          bfly4(F, st, k->twiddles, m, k->inverse != 0);
          break;
        case 5:
          bfly5(F, st, k->twiddles, m);
          break;
        case 7:
          bfly_fixed<7>(F, st, k->twiddles, m, k->n);
          break;
        case 11:
          bfly_fixed<11>(F, st, k->twiddles, m, k->n);
          break;
        case 13:
          bfly_fixed<13>(F, st, k->twiddles, m, k->n);
          break;
        case 17:
          bfly_fixed<17>(F, st, k->twiddles, m, k->n);
          break;
        case 19:
          bfly_fixed<19>(F, st, k->twiddles, m, k->n);
          break;
        default:
          bfly_generic(F, st, k->twiddles, m, p, k->n, k->scratch);
          break;
      }
    }
  }
}

}  // namespace

// The allocation's own address sits in the slot just before the block.
FftLanePoint *fft_lanes_alloc(int n) {
  if (n < 1) n = 1;
  const std::size_t al = alignof(FftLanePoint);
  void *raw = vtx_malloc(static_cast<std::size_t>(n) * sizeof(FftLanePoint) + al + sizeof(void *));
  if (raw == nullptr) return nullptr;
  std::uintptr_t a = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void *);
  a = (a + al - 1) / al * al;
  reinterpret_cast<void **>(a)[-1] = raw;
  return reinterpret_cast<FftLanePoint *>(a);
}

void fft_lanes_free(FftLanePoint *block) {
  if (block != nullptr) vtx_free(reinterpret_cast<void **>(block)[-1]);
}

int kiss_lanes_init(KissLanes *k, int n, int inverse) {
  std::memset(k, 0, sizeof(*k));
  if (n < 1) return -1;
  k->n = n;
  k->inverse = inverse ? 1 : 0;
  k->stages = factor(n, k->factors);
  int pmax = 1;
  for (int s = 0; s < k->stages; ++s)
    if (k->factors[2 * s] > pmax) pmax = k->factors[2 * s];
  k->twiddles = static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(n) * sizeof(ComplexD)));
  k->order = static_cast<int32_t *>(vtx_malloc(2 * static_cast<std::size_t>(n) * sizeof(int32_t)));
  k->work = fft_lanes_alloc(n + pmax);
  if (k->twiddles == nullptr || k->order == nullptr || k->work == nullptr) {
    kiss_lanes_post(k);
    return -1;
  }
  k->scratch = k->work + n;
  for (int i = 0; i < n; ++i) {
    const double pi = 3.141592653589793238462643383279502884197169399375105820974944;
    double phase = -2 * pi * i / n;
    if (k->inverse) phase *= -1;
    k->twiddles[i] = ComplexD{std::cos(phase), std::sin(phase)};
  }
  build_order(k->factors, 0, k->order, 0, 0, 1);
  for (int j = 0; j < n; ++j) k->order[n + k->order[j]] = j;
  return 0;
}

void kiss_lanes_post(KissLanes *k) {
  vtx_free(k->twiddles);
  vtx_free(k->order);
  fft_lanes_free(k->work);
  std::memset(k, 0, sizeof(*k));
}

void fft_lanes_load(const ComplexD *base, long long point_stride, long long lane_stride, int n,
                    int lanes, FftLanePoint *buf) {
  if (lanes < kFftLanes) {
    for (int j = 0; j < n; ++j) load_some(base + j * point_stride, lane_stride, lanes, buf + j);
    return;
  }
  for (int j = 0; j < n; ++j) {
    const ComplexD *p = base + j * point_stride;
    for (int h = 0; h < kIoParts; ++h) st_io(buf[j], h, load4(p + kIoVec * h * lane_stride, lane_stride));
  }
}

void fft_lanes_store(const FftLanePoint *buf, int n, int lanes, ComplexD *base,
                     long long point_stride, long long lane_stride) {
  if (lanes < kFftLanes) {
    for (int j = 0; j < n; ++j) store_some(buf + j, lanes, base + j * point_stride, lane_stride);
    return;
  }
  int j = 0;
  if (point_stride == 1 && lane_stride != 1)  // lines end to end: two points per move
    for (; j + 1 < n; j += 2)
      for (int h = 0; h < kIoParts; ++h)
        store_pair(ld_io(buf[j], h), ld_io(buf[j + 1], h), base + j + kIoVec * h * lane_stride,
                   lane_stride);
  for (; j < n; ++j) {
    ComplexD *p = base + j * point_stride;
    for (int h = 0; h < kIoParts; ++h) store4(ld_io(buf[j], h), p + kIoVec * h * lane_stride, lane_stride);
  }
}

void fft_lanes_weight(FftLanePoint *buf, int n, const float *w) {
  for (int j = 0; j < n; ++j) {
    const double f = static_cast<double>(w[j]);
    for (int h = 0; h < kParts; ++h) {
      const C c = ld(buf[j], h);
      st(buf[j], h, C{c.re * f, c.im * f});
    }
  }
}

void fft_lanes_divide(FftLanePoint *buf, int n, double d) {
  for (int j = 0; j < n; ++j)
    for (int h = 0; h < kParts; ++h) {
      const C c = ld(buf[j], h);
      st(buf[j], h, C{c.re / d, c.im / d});
    }
}

// The input is read in its own order, each point written to where the
// leaves want it: a steady walk through memory that the hardware can
// prefetch, where reading in the leaves' order would jump.
void kiss_lanes_run(KissLanes *k, const ComplexD *in, long long in_point, long long in_lane,
                    ComplexD *out, long long out_point, long long out_lane, int lanes) {
  kiss_lanes_run_divided(k, in, in_point, in_lane, out, out_point, out_lane, lanes, 1.0);
}

void kiss_lanes_run_divided(KissLanes *k, const ComplexD *in, long long in_point,
                            long long in_lane, ComplexD *out, long long out_point,
                            long long out_lane, int lanes, double divisor) {
  const int n = k->n;
  P *w = k->work;
  const int32_t *to = k->order + n;  // inverse of order
  if (lanes >= kFftLanes) {
    int j = 0;
    if (in_point == 1 && in_lane != 1)  // lines end to end: two points per move
      for (; j + 1 < n; j += 2)
        for (int h = 0; h < kIoParts; ++h) {
          IC a, b;
          load_pair(in + j + kIoVec * h * in_lane, in_lane, &a, &b);
          st_io(w[to[j]], h, a);
          st_io(w[to[j + 1]], h, b);
        }
    for (; j < n; ++j) {
      const ComplexD *p = in + j * in_point;
      for (int h = 0; h < kIoParts; ++h) st_io(w[to[j]], h, load4(p + kIoVec * h * in_lane, in_lane));
    }
  } else {
    for (int j = 0; j < n; ++j) load_some(in + j * in_point, in_lane, lanes, w + to[j]);
  }
  run_stages(k, k->work);
  if (divisor != 1.0) fft_lanes_divide(w, n, divisor);
  fft_lanes_store(w, n, lanes, out, out_point, out_lane);
}

void kiss_lanes_block(KissLanes *k, FftLanePoint *block) {
  const int n = k->n;
  for (int j = 0; j < n; ++j) copy_point(&k->work[j], &block[k->order[j]]);
  run_stages(k, k->work);
  std::memcpy(static_cast<void *>(block), k->work, static_cast<std::size_t>(n) * sizeof(P));
}

void kiss_lanes_load_panel(const KissLanes *k, const ComplexD *in, long long in_point, int count,
                           FftLanePoint *panel) {
  const int n = k->n;
  const int32_t *to = k->order + n;
  const int full = count / kFftLanes, rest = count % kFftLanes;
  for (int j = 0; j < n; ++j) {
    const ComplexD *p = in + j * in_point;
    P *w = panel + to[j];
    for (int b = 0; b < full; ++b, p += kFftLanes, w += n)
      for (int h = 0; h < kIoParts; ++h) st_io(*w, h, load4(p + kIoVec * h, 1));
    if (rest > 0) load_some(p, 1, rest, w);
  }
}

void kiss_lanes_stages(KissLanes *k, FftLanePoint *work) {
  run_stages(k, work);
}

void kiss_lanes_store_panel(const KissLanes *k, const FftLanePoint *panel, int count, ComplexD *out,
                            long long out_point) {
  const int n = k->n;
  const int full = count / kFftLanes, rest = count % kFftLanes;
  for (int j = 0; j < n; ++j) {
    ComplexD *p = out + j * out_point;
    const P *w = panel + j;
    for (int b = 0; b < full; ++b, p += kFftLanes, w += n)
      for (int h = 0; h < kIoParts; ++h) store4(ld_io(*w, h), p + kIoVec * h, 1);
    if (rest > 0) store_some(w, rest, p, 1);
  }
}
