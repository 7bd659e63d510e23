// The split-radix kernels of the power-of-two back-end, written once for
// points of any shape with re and im members: a complex double, or the
// lanes of a lane block point, on which each lane goes through exactly the
// operations of its own transform. Internal to the back-end's two files,
// which build them for different instruction sets: hence the anonymous
// namespace, one private copy per file.
#ifndef VTX_FFT_POW2_KERNELS_H
#define VTX_FFT_POW2_KERNELS_H

namespace {

constexpr double kR = 0.70710678118654752440;   // cos(pi/4)
constexpr double kC8 = 0.92387953251128675613;  // cos(pi/8)
constexpr double kS8 = 0.38268343236508977173;  // sin(pi/8)

inline int ilog2(int m) {
  int l = 0;
  while ((1 << l) < m) ++l;
  return l;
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

}  // namespace

#endif
