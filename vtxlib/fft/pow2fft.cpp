#include "fft/pow2fft.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "complexd.h"
#include "fft/pow2_kernels.h"
#include "vtx_alloc.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925;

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

}  // namespace

void cfft_pow2(int n, int isgn, double *a, int *ip, double *w) {
  if (n > 4 * ip[0]) make_tables(n, ip, w);
  transform_doubles(n, isgn, a, ip, w);
}

void cfft_pow2_tables(int n, int *ip, double *w) {
  if (n > 4 * ip[0]) make_tables(n, ip, w);
}

int cfft2d_pow2(int nrows, int rowlen, int isgn, double **a, double *t, int *ip, double *w) {
  if (t == nullptr) return cfft2d_pow2_into(nrows, rowlen, isgn, a, a, 1.0, ip, w);
  const int n = 2 * nrows > rowlen ? 2 * nrows : rowlen;
  if (n > 4 * ip[0]) make_tables(n, ip, w);
  for (int r = 0; r < nrows; ++r) transform_doubles(rowlen, isgn, a[r], ip, w);
  columns(nrows, rowlen, isgn, a, t, ip, w);
  return 0;
}
