#include "fft/pow2fft.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "complexd.h"
#include "fft/fft_lane_math.h"
#include "fft/fft_lanes.h"
#include "fft/kiss_lanes.h"
#include "vtx_alloc.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925;
constexpr double kR = 0.70710678118654752440;   // cos(pi/4)
constexpr double kC8 = 0.92387953251128675613;  // cos(pi/8)
constexpr double kS8 = 0.38268343236508977173;  // sin(pi/8)

int ilog2(int m) {
  int l = 0;
  while ((1 << l) < m) ++l;
  return l;
}

// w holds cos, sin of 2*pi*k/base for k < base/4 (base = n/2 complex points):
// a quarter circle is all the split-radix stages need, the other angles
// follow by symmetry. That is exactly n/4 doubles. ip[2 + j] holds j
// bit-reversed over ceil(log2(base)/2) bits, at most sqrt(n) entries.
void make_tables(int n, int *ip, double *w) {
  const int nw = n >> 2;
  const int base = n >> 1;
  const int quarter = base >> 2;
  const double step = kTwoPi / base;
  for (int k = 0; k < quarter; ++k) {
    // Evaluate at angles of at most pi/4, where sin and cos are both well
    // conditioned.
    if (2 * k <= quarter) {
      w[2 * k] = std::cos(step * k);
      w[2 * k + 1] = std::sin(step * k);
    } else {
      const int j = quarter - k;
      w[2 * k] = std::sin(step * j);
      w[2 * k + 1] = std::cos(step * j);
    }
  }
  if (nw / 2 > 4) {
    const int bits = (ilog2(base) + 1) / 2;
    for (int j = 0; j < (1 << bits); ++j) {
      int r = 0;
      for (int b = 0; b < bits; ++b) r |= ((j >> b) & 1) << (bits - 1 - b);
      ip[2 + j] = r;
    }
  }
  ip[0] = nw;
  ip[1] = 1;
}

// The kernels below run on points of one of two shapes: a complex double
// (ComplexD) or a lane block point (FftLanePoint), whose re and im hold one
// value per lane. The arithmetic is written once, so each lane goes through
// exactly the operations of the single transform and gets its bits.

// Split-radix decimation-in-frequency butterfly on one index of the four
// quarters a0..a3 of a block, S = -1 forward, +1 backward. (c1, s1) and
// (c3, s3) are cos and sin of the angles of W^k and W^3k; S gives the sines
// their sign.
template <int S, class P>
inline void bfly(P *a0, P *a1, P *a2, P *a3, double c1, double s1, double c3, double s3) {
  constexpr double sd = S;
  const auto x0r = a0->re, x0i = a0->im, x1r = a1->re, x1i = a1->im;
  const auto x2r = a2->re, x2i = a2->im, x3r = a3->re, x3i = a3->im;
  a0->re = x0r + x2r;
  a0->im = x0i + x2i;
  a1->re = x1r + x3r;
  a1->im = x1i + x3i;
  const auto t0r = x0r - x2r, t0i = x0i - x2i;
  const auto t1r = sd * (x1r - x3r), t1i = sd * (x1i - x3i);
  const auto z1r = t0r - t1i, z1i = t0i + t1r;
  const auto z3r = t0r + t1i, z3i = t0i - t1r;
  const double v1 = sd * s1, v3 = sd * s3;
  a2->re = z1r * c1 - z1i * v1;
  a2->im = z1r * v1 + z1i * c1;
  a3->re = z3r * c3 - z3i * v3;
  a3->im = z3r * v3 + z3i * c3;
}

// The same butterfly at k = 0, where both twiddles are 1.
template <int S, class P>
inline void bfly0(P *a0, P *a1, P *a2, P *a3) {
  constexpr double sd = S;
  const auto x0r = a0->re, x0i = a0->im, x1r = a1->re, x1i = a1->im;
  const auto x2r = a2->re, x2i = a2->im, x3r = a3->re, x3i = a3->im;
  a0->re = x0r + x2r;
  a0->im = x0i + x2i;
  a1->re = x1r + x3r;
  a1->im = x1i + x3i;
  const auto t0r = x0r - x2r, t0i = x0i - x2i;
  const auto t1r = sd * (x1r - x3r), t1i = sd * (x1i - x3i);
  a2->re = t0r - t1i;
  a2->im = t0i + t1r;
  a3->re = t0r + t1i;
  a3->im = t0i - t1r;
}

// Straight-line kernels; outputs in bit-reversed order like the stages.
template <class P>
inline void leaf2(P *a) {
  const auto x0r = a[0].re, x0i = a[0].im, x1r = a[1].re, x1i = a[1].im;
  a[0].re = x0r + x1r;
  a[0].im = x0i + x1i;
  a[1].re = x0r - x1r;
  a[1].im = x0i - x1i;
}

template <int S, class P>
inline void leaf4(P *a) {
  constexpr double sd = S;
  const auto x0r = a[0].re, x0i = a[0].im, x1r = a[1].re, x1i = a[1].im;
  const auto x2r = a[2].re, x2i = a[2].im, x3r = a[3].re, x3i = a[3].im;
  const auto s0r = x0r + x2r, s0i = x0i + x2i, s1r = x1r + x3r, s1i = x1i + x3i;
  const auto d0r = x0r - x2r, d0i = x0i - x2i;
  const auto d1r = sd * (x1r - x3r), d1i = sd * (x1i - x3i);
  a[0].re = s0r + s1r;
  a[0].im = s0i + s1i;
  a[1].re = s0r - s1r;
  a[1].im = s0i - s1i;
  a[2].re = d0r - d1i;
  a[2].im = d0i + d1r;
  a[3].re = d0r + d1i;
  a[3].im = d0i - d1r;
}

template <int S, class P>
inline void leaf8(P *a) {
  bfly0<S>(a, a + 2, a + 4, a + 6);
  bfly<S>(a + 1, a + 3, a + 5, a + 7, kR, kR, -kR, kR);
  leaf4<S>(a);
  leaf2(a + 4);
  leaf2(a + 6);
}

template <int S, class P>
inline void leaf16(P *a) {
  bfly0<S>(a, a + 4, a + 8, a + 12);
  bfly<S>(a + 1, a + 5, a + 9, a + 13, kC8, kS8, kS8, kC8);
  bfly<S>(a + 2, a + 6, a + 10, a + 14, kR, kR, -kR, kR);
  bfly<S>(a + 3, a + 7, a + 11, a + 15, kS8, kC8, -kC8, -kS8);
  leaf8<S>(a);
  leaf4<S>(a + 8);
  leaf4<S>(a + 12);
}

// The butterflies of a stage (Adj: of its adjoint), defined below.
template <int S, bool Adj, class P>
inline void bfly_k(P *a0, P *a1, P *a2, P *a3, double c1, double s1, double c3, double s3);
template <int S, bool Adj, class P>
inline void bfly0_k(P *a0, P *a1, P *a2, P *a3);

// One split-radix stage over a block of m points (Adj: its adjoint). The
// twiddle table has base (quarter-circle) size m * ws; W^3k is read from it
// by quadrant, so no twiddle is formed by multiplication.
template <int S, bool Adj, class P>
void stage(P *a, int m, const double *w, int ws) {
  const int q = m >> 2;
  P *a1 = a + q, *a2 = a + 2 * q, *a3 = a + 3 * q;
  const int k1 = (q + 2) / 3;      // first k with 3k >= q
  const int k2 = (2 * q + 2) / 3;  // first k with 3k >= 2q
  bfly0_k<S, Adj>(a, a1, a2, a3);
  int k = 1;
  for (; k < k1; ++k) {
    const double *u = w + 2 * k * ws, *v = w + 6 * k * ws;
    bfly_k<S, Adj>(a + k, a1 + k, a2 + k, a3 + k, u[0], u[1], v[0], v[1]);
  }
  for (; k < k2; ++k) {
    const double *u = w + 2 * k * ws, *v = w + 2 * (3 * k - q) * ws;
    bfly_k<S, Adj>(a + k, a1 + k, a2 + k, a3 + k, u[0], u[1], -v[1], v[0]);
  }
  for (; k < q; ++k) {
    const double *u = w + 2 * k * ws, *v = w + 2 * (3 * k - 2 * q) * ws;
    bfly_k<S, Adj>(a + k, a1 + k, a2 + k, a3 + k, u[0], u[1], -v[0], -v[1]);
  }
}

// Depth-first split-radix recursion: each sub-block is finished before the
// next is touched, so blocks that fit in cache stay there.
template <int S, class P>
void recurse(P *a, int m, const double *w, int ws) {
  if (m == 16) {
    leaf16<S>(a);
    return;
  }
  if (m == 8) {
    leaf8<S>(a);
    return;
  }
  stage<S, false>(a, m, w, ws);
  recurse<S>(a, m >> 1, w, ws << 1);
  recurse<S>(a + (m >> 1), m >> 2, w, ws << 2);
  recurse<S>(a + (m >> 1) + (m >> 2), m >> 2, w, ws << 2);
}

// The last step of both adjoint butterflies: sum s and rotated difference d
// of the twiddled a2, a3 combined with a0 and a1.
template <class P, class T>
inline void adj_out(P *a0, P *a1, P *a2, P *a3, T y0r, T y0i, T y1r, T y1i, T sr, T si, T dr,
                    T di) {
  a0->re = y0r + sr;
  a0->im = y0i + si;
  a2->re = y0r - sr;
  a2->im = y0i - si;
  a1->re = y1r + di;
  a1->im = y1i - dr;
  a3->re = y1r - di;
  a3->im = y1i + dr;
}

// The adjoints (conjugate transposes) of the butterflies above, applied in
// the reverse order of the decimation-in-frequency network: a
// decimation-in-time network that takes the network's bit-reversed output
// back to natural order, with the conjugate sign.
template <int S, class P>
inline void bfly_adj(P *a0, P *a1, P *a2, P *a3, double c1, double s1, double c3, double s3) {
  constexpr double sd = S;
  const double v1 = sd * s1, v3 = sd * s3;
  const auto y0r = a0->re, y0i = a0->im, y1r = a1->re, y1i = a1->im;
  const auto y2r = a2->re, y2i = a2->im, y3r = a3->re, y3i = a3->im;
  const auto u2r = y2r * c1 + y2i * v1, u2i = y2i * c1 - y2r * v1;
  const auto u3r = y3r * c3 + y3i * v3, u3i = y3i * c3 - y3r * v3;
  const auto sr = u2r + u3r, si = u2i + u3i;
  const auto dr = sd * (u2r - u3r), di = sd * (u2i - u3i);
  adj_out(a0, a1, a2, a3, y0r, y0i, y1r, y1i, sr, si, dr, di);
}

template <int S, class P>
inline void bfly0_adj(P *a0, P *a1, P *a2, P *a3) {
  constexpr double sd = S;
  const auto y0r = a0->re, y0i = a0->im, y1r = a1->re, y1i = a1->im;
  const auto y2r = a2->re, y2i = a2->im, y3r = a3->re, y3i = a3->im;
  const auto sr = y2r + y3r, si = y2i + y3i;
  const auto dr = sd * (y2r - y3r), di = sd * (y2i - y3i);
  adj_out(a0, a1, a2, a3, y0r, y0i, y1r, y1i, sr, si, dr, di);
}

template <int S, class P>
inline void leaf4_adj(P *a) {
  constexpr double sd = S;
  const auto y0r = a[0].re, y0i = a[0].im, y1r = a[1].re, y1i = a[1].im;
  const auto y2r = a[2].re, y2i = a[2].im, y3r = a[3].re, y3i = a[3].im;
  const auto pr = y0r + y1r, pi = y0i + y1i, mr = y0r - y1r, mi = y0i - y1i;
  const auto sr = y2r + y3r, si = y2i + y3i;
  const auto dr = sd * (y2r - y3r), di = sd * (y2i - y3i);
  a[0].re = pr + sr;
  a[0].im = pi + si;
  a[2].re = pr - sr;
  a[2].im = pi - si;
  a[1].re = mr + di;
  a[1].im = mi - dr;
  a[3].re = mr - di;
  a[3].im = mi + dr;
}

template <int S, class P>
inline void leaf8_adj(P *a) {
  leaf2(a + 6);
  leaf2(a + 4);
  leaf4_adj<S>(a);
  bfly_adj<S>(a + 1, a + 3, a + 5, a + 7, kR, kR, -kR, kR);
  bfly0_adj<S>(a, a + 2, a + 4, a + 6);
}

template <int S, class P>
inline void leaf16_adj(P *a) {
  leaf4_adj<S>(a + 12);
  leaf4_adj<S>(a + 8);
  leaf8_adj<S>(a);
  bfly_adj<S>(a + 3, a + 7, a + 11, a + 15, kS8, kC8, -kC8, -kS8);
  bfly_adj<S>(a + 2, a + 6, a + 10, a + 14, kR, kR, -kR, kR);
  bfly_adj<S>(a + 1, a + 5, a + 9, a + 13, kC8, kS8, kS8, kC8);
  bfly0_adj<S>(a, a + 4, a + 8, a + 12);
}

template <int S, bool Adj, class P>
inline void bfly_k(P *a0, P *a1, P *a2, P *a3, double c1, double s1, double c3, double s3) {
  if (Adj)
    bfly_adj<S>(a0, a1, a2, a3, c1, s1, c3, s3);
  else
    bfly<S>(a0, a1, a2, a3, c1, s1, c3, s3);
}

template <int S, bool Adj, class P>
inline void bfly0_k(P *a0, P *a1, P *a2, P *a3) {
  if (Adj)
    bfly0_adj<S>(a0, a1, a2, a3);
  else
    bfly0<S>(a0, a1, a2, a3);
}

template <int S, class P>
void recurse_adj(P *a, int m, const double *w, int ws) {
  if (m == 16) {
    leaf16_adj<S>(a);
    return;
  }
  if (m == 8) {
    leaf8_adj<S>(a);
    return;
  }
  recurse_adj<S>(a, m >> 1, w, ws << 1);
  recurse_adj<S>(a + (m >> 1), m >> 2, w, ws << 2);
  recurse_adj<S>(a + (m >> 1) + (m >> 2), m >> 2, w, ws << 2);
  stage<S, true>(a, m, w, ws);
}

// The network alone (bit-reversed output), and its adjoint; m points with
// tables that serve 2m doubles.
template <class P>
void network(int m, P *a, const int *ip, const double *w) {
  if (m == 2) leaf2(a);
  if (m == 4) leaf4<-1>(a);
  if (m == 8) leaf8<-1>(a);
  if (m == 16) leaf16<-1>(a);
  if (m > 16) recurse<-1>(a, m, w, 2 * ip[0] / m);
}

template <class P>
void network_adj(int m, P *a, const int *ip, const double *w) {
  if (m == 2) leaf2(a);
  if (m == 4) leaf4_adj<-1>(a);
  if (m == 8) leaf8_adj<-1>(a);
  if (m == 16) leaf16_adj<-1>(a);
  if (m > 16) recurse_adj<-1>(a, m, w, 2 * ip[0] / m);
}

template <class P>
inline void swap_c(P *a, int p, int q) {
  const P x = a[p];
  a[p] = a[q];
  a[q] = x;
}

// Bit-reversal of m points: the index splits into a high and a low half,
// each reversed through the table (built over tbits bits).
template <class P>
void bitrev(P *a, int m, const int *ip, int tbits) {
  const int bits = ilog2(m);
  const int l = bits / 2, h = bits - l;
  const int *tab = ip + 2;
  for (int hi = 0; hi < (1 << h); ++hi) {
    const int rh = tab[hi] >> (tbits - h);
    for (int lo = 0; lo < (1 << l); ++lo) {
      const int p = (hi << l) | lo;
      const int q = ((tab[lo] >> (tbits - l)) << h) | rh;
      if (q > p) swap_c(a, p, q);
    }
  }
}

// Sizes up to 16 points need no tables.
template <int S, class P>
void small(P *a, int m) {
  switch (m) {
    case 2:
      leaf2(a);
      break;
    case 4:
      leaf4<S>(a);
      swap_c(a, 1, 2);
      break;
    case 8:
      leaf8<S>(a);
      swap_c(a, 1, 4);
      swap_c(a, 3, 6);
      break;
    case 16:
      leaf16<S>(a);
      swap_c(a, 1, 8);
      swap_c(a, 2, 4);
      swap_c(a, 3, 12);
      swap_c(a, 5, 10);
      swap_c(a, 7, 14);
      swap_c(a, 11, 13);
      break;
    default:
      break;
  }
}

// m points; tables must already serve 2m doubles.
template <int S, class P>
void transform(int m, P *a, const int *ip, const double *w) {
  if (m <= 16) {
    small<S>(a, m);
    return;
  }
  const int base = 2 * ip[0];
  recurse<S>(a, m, w, base / m);
  bitrev(a, m, ip, (ilog2(base) + 1) / 2);
}

template <class P>
void transform_sign(int m, int isgn, P *a, const int *ip, const double *w) {
  if (isgn >= 0)
    transform<1>(m, a, ip, w);
  else
    transform<-1>(m, a, ip, w);
}

inline void transform_doubles(int n, int isgn, double *a, const int *ip, const double *w) {
  transform_sign(n >> 1, isgn, reinterpret_cast<ComplexD *>(a), ip, w);
}

// Column pass: g complex columns at a time are gathered into t as g
// contiguous sequences, transformed and scattered back.
void columns(int nrows, int rowlen, int isgn, double **a, double *t, const int *ip,
             const double *w) {
  const int g = rowlen >= 8 ? 4 : rowlen / 2;
  const int len = 2 * nrows;
  for (int c = 0; c < rowlen; c += 2 * g) {
    for (int r = 0; r < nrows; ++r) {
      const double *src = a[r] + c;
      for (int j = 0; j < g; ++j) {
        t[j * len + 2 * r] = src[2 * j];
        t[j * len + 2 * r + 1] = src[2 * j + 1];
      }
    }
    for (int j = 0; j < g; ++j) transform_doubles(len, isgn, t + j * len, ip, w);
    for (int r = 0; r < nrows; ++r) {
      double *dst = a[r] + c;
      for (int j = 0; j < g; ++j) {
        dst[2 * j] = t[j * len + 2 * r];
        dst[2 * j + 1] = t[j * len + 2 * r + 1];
      }
    }
  }
}

#ifdef VTX_LANE_SHUFFLE
// Whole lane blocks move through 4 x 4 transposes of doubles in registers:
// points j and j + 1 of eight rows into the block, and back.
inline void load_rows2(const double *const *a, int j, LanePoint *b) {
  for (int h = 0; h < 2; ++h) {
    LaneHalf x[4];
    for (int l = 0; l < 4; ++l) x[l] = load_half(a[4 * h + l] + 2 * j);
    transpose4(x[0], x[1], x[2], x[3]);
    (h ? b[j].re.hi : b[j].re.lo) = x[0];
    (h ? b[j].im.hi : b[j].im.lo) = x[1];
    (h ? b[j + 1].re.hi : b[j + 1].re.lo) = x[2];
    (h ? b[j + 1].im.hi : b[j + 1].im.lo) = x[3];
  }
}

inline void store_rows2(double *const *a, int j, const LanePoint *b) {
  for (int h = 0; h < 2; ++h) {
    LaneHalf x[4];
    x[0] = h ? b[j].re.hi : b[j].re.lo;
    x[1] = h ? b[j].im.hi : b[j].im.lo;
    x[2] = h ? b[j + 1].re.hi : b[j + 1].re.lo;
    x[3] = h ? b[j + 1].im.hi : b[j + 1].im.lo;
    transpose4(x[0], x[1], x[2], x[3]);
    for (int l = 0; l < 4; ++l) store_half(a[4 * h + l] + 2 * j, x[l]);
  }
}

// Eight adjacent complex values into one point, and back.
inline LanePoint load_point(const double *src) {
  const ComplexD *p = reinterpret_cast<const ComplexD *>(src);
  const LaneHalfC lo = load_complex4(p), hi = load_complex4(p + 4);
  return LanePoint{LaneVec{lo.re, hi.re}, LaneVec{lo.im, hi.im}};
}

inline void store_point(double *dst, const LanePoint &v) {
  ComplexD *p = reinterpret_cast<ComplexD *>(dst);
  store_complex4(p, LaneHalfC{v.re.lo, v.im.lo});
  store_complex4(p + 4, LaneHalfC{v.re.hi, v.im.hi});
}
#endif

// Rows a[0 .. lanes-1] of m complex values into the lanes of b; lanes past
// `lanes` are zero.
void gather_rows(const double *const *a, int lanes, int m, FftLanePoint *b) {
#ifdef VTX_LANE_SHUFFLE
  if (lanes == kFftLanes && m % 2 == 0) {
    for (int j = 0; j < m; j += 2) load_rows2(a, j, as_lanes(b));
    return;
  }
#endif
  if (lanes == kFftLanes) {
    for (int j = 0; j < m; ++j) {
      FftLanePoint v;
      for (int l = 0; l < kFftLanes; ++l) {
        v.re[l] = a[l][2 * j];
        v.im[l] = a[l][2 * j + 1];
      }
      b[j] = v;
    }
    return;
  }
  for (int j = 0; j < m; ++j) {
    FftLanePoint v;
    for (int l = 0; l < kFftLanes; ++l) {
      v.re[l] = l < lanes ? a[l][2 * j] : 0.0;
      v.im[l] = l < lanes ? a[l][2 * j + 1] : 0.0;
    }
    b[j] = v;
  }
}

void scatter_rows(FftLanePoint *b, int lanes, int m, double *const *a) {
#ifdef VTX_LANE_SHUFFLE
  if (lanes == kFftLanes && m % 2 == 0) {
    for (int j = 0; j < m; j += 2) store_rows2(a, j, as_lanes(b));
    return;
  }
#endif
  for (int j = 0; j < m; ++j) {
    const FftLanePoint v = b[j];
    for (int l = 0; l < lanes; ++l) {
      a[l][2 * j] = v.re[l];
      a[l][2 * j + 1] = v.im[l];
    }
  }
}

// Columns c0 .. c0+lanes-1 of the nrows rows into the lanes of b: the
// lanes of one point are adjacent values of one row.
void gather_columns(double *const *a, int c0, int lanes, int nrows, FftLanePoint *b) {
#ifdef VTX_LANE_SHUFFLE
  if (lanes == kFftLanes) {
    for (int r = 0; r < nrows; ++r) as_lanes(b)[r] = load_point(a[r] + 2 * c0);
    return;
  }
#endif
  for (int r = 0; r < nrows; ++r) {
    const double *src = a[r] + 2 * c0;
    FftLanePoint v;
    if (lanes == kFftLanes) {
      for (int l = 0; l < kFftLanes; ++l) {
        v.re[l] = src[2 * l];
        v.im[l] = src[2 * l + 1];
      }
    } else {
      for (int l = 0; l < kFftLanes; ++l) {
        v.re[l] = l < lanes ? src[2 * l] : 0.0;
        v.im[l] = l < lanes ? src[2 * l + 1] : 0.0;
      }
    }
    b[r] = v;
  }
}

void scatter_columns(FftLanePoint *b, int c0, int lanes, int nrows, double *const *a) {
#ifdef VTX_LANE_SHUFFLE
  if (lanes == kFftLanes) {
    for (int r = 0; r < nrows; ++r) store_point(a[r] + 2 * c0, as_lanes(b)[r]);
    return;
  }
#endif
  for (int r = 0; r < nrows; ++r) {
    double *dst = a[r] + 2 * c0;
    const FftLanePoint v = b[r];
    for (int l = 0; l < lanes; ++l) {
      dst[2 * l] = v.re[l];
      dst[2 * l + 1] = v.im[l];
    }
  }
}

}  // namespace

void cfft_pow2(int n, int isgn, double *a, int *ip, double *w) {
  if (n > 4 * ip[0]) make_tables(n, ip, w);
  transform_doubles(n, isgn, a, ip, w);
}

void cfft_pow2_tables(int n, int *ip, double *w) {
  if (n > 4 * ip[0]) make_tables(n, ip, w);
}

void cfft_pow2_lanes_scrambled(int m, FftLanePoint *a, int *ip, double *w) {
  if (2 * m > 4 * ip[0]) make_tables(2 * m, ip, w);
  network(m, as_lanes(a), ip, w);
}

void cfft_pow2_lanes_unscramble(int m, FftLanePoint *a, int *ip, double *w) {
  if (2 * m > 4 * ip[0]) make_tables(2 * m, ip, w);
  network_adj(m, as_lanes(a), ip, w);
}

void cfft_pow2_lanes(int m, int isgn, FftLanePoint *a, int *ip, double *w) {
  if (2 * m > 4 * ip[0]) make_tables(2 * m, ip, w);
  transform_sign(m, isgn, as_lanes(a), ip, w);
}

namespace {

// Rows from in, then columns, each kFftLanes lines at a time: every line
// gets the operations (and so the bits) of its own transform. The column
// pass divides each value by divisor (unless it is 1) before it is stored.
void lanes_2d(int nrows, int cols, int isgn, const double *const *in, double *const *a,
              double divisor, FftLanePoint *block, const int *ip, const double *w) {
  for (int r0 = 0; r0 < nrows; r0 += kFftLanes) {
    const int lanes = nrows - r0 < kFftLanes ? nrows - r0 : kFftLanes;
    gather_rows(in + r0, lanes, cols, block);
    transform_sign(cols, isgn, as_lanes(block), ip, w);
    scatter_rows(block, lanes, cols, a + r0);
  }
  for (int c0 = 0; c0 < cols; c0 += kFftLanes) {
    const int lanes = cols - c0 < kFftLanes ? cols - c0 : kFftLanes;
    gather_columns(a, c0, lanes, nrows, block);
    transform_sign(nrows, isgn, as_lanes(block), ip, w);
    if (divisor != 1.0) fft_lanes_divide(block, nrows, divisor);
    scatter_columns(block, c0, lanes, nrows, a);
  }
}

}  // namespace

int cfft2d_pow2(int nrows, int rowlen, int isgn, double **a, double *t, int *ip, double *w) {
  if (t == nullptr) return cfft2d_pow2_into(nrows, rowlen, isgn, a, a, 1.0, ip, w);
  const int n = 2 * nrows > rowlen ? 2 * nrows : rowlen;
  if (n > 4 * ip[0]) make_tables(n, ip, w);
  for (int r = 0; r < nrows; ++r) transform_doubles(rowlen, isgn, a[r], ip, w);
  columns(nrows, rowlen, isgn, a, t, ip, w);
  return 0;
}

int cfft2d_pow2_into(int nrows, int rowlen, int isgn, const double *const *in, double *const *a,
                     double divisor, int *ip, double *w) {
  const int cols = rowlen / 2;
  const int points = nrows > cols ? nrows : cols;
  void *raw = nullptr;
  FftLanePoint *block = fft_lane_block(static_cast<std::size_t>(points), &raw);
  if (block == nullptr) {
    std::fputs("fft2d memory allocation error\n", stderr);
    return -1;
  }
  const int n = 2 * nrows > rowlen ? 2 * nrows : rowlen;
  if (n > 4 * ip[0]) make_tables(n, ip, w);
  lanes_2d(nrows, cols, isgn, in, a, divisor, block, ip, w);
  vtx_free(raw);
  return 0;
}
