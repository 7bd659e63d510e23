// The lane entry points of the power-of-two back-end: kFftLanes lines at
// once, in 1D and in the lane passes of the 2D transform.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "complexd.h"
#include "fft/fft_lane_math.h"
#include "fft/fft_lanes.h"
#include "fft/kiss_lanes.h"
#include "fft/pow2_kernels.h"
#include "fft/pow2fft.h"
#include "vtx_alloc.h"

namespace {

// The transforms run on a lane block point as one AVX-512 register each for
// the real and the imaginary parts where the machine has them, else on
// halves: the same operations on every lane either way. This file holds no
// transform of single complex values, which GCC would fuse into
// multiply-adds with AVX-512.
#if defined(__AVX512F__) && defined(__GNUC__)
struct WidePoint {
  FftLaneVec re, im;
};
inline WidePoint *as_points(FftLanePoint *a) {
  return reinterpret_cast<WidePoint *>(a);
}
#else
inline LanePoint *as_points(FftLanePoint *a) {
  return as_lanes(a);
}
#endif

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

// Rows from in, then columns, each kFftLanes lines at a time: every line
// gets the operations (and so the bits) of its own transform. The column
// pass divides each value by divisor (unless it is 1) before it is stored.
void lanes_2d(int nrows, int cols, int isgn, const double *const *in, double *const *a,
              double divisor, FftLanePoint *block, const int *ip, const double *w) {
  for (int r0 = 0; r0 < nrows; r0 += kFftLanes) {
    const int lanes = nrows - r0 < kFftLanes ? nrows - r0 : kFftLanes;
    gather_rows(in + r0, lanes, cols, block);
    transform_sign(cols, isgn, as_points(block), ip, w);
    scatter_rows(block, lanes, cols, a + r0);
  }
  for (int c0 = 0; c0 < cols; c0 += kFftLanes) {
    const int lanes = cols - c0 < kFftLanes ? cols - c0 : kFftLanes;
    gather_columns(a, c0, lanes, nrows, block);
    transform_sign(nrows, isgn, as_points(block), ip, w);
    if (divisor != 1.0) fft_lanes_divide(block, nrows, divisor);
    scatter_columns(block, c0, lanes, nrows, a);
  }
}

}  // namespace

void cfft_pow2_lanes_scrambled(int m, FftLanePoint *a, int *ip, double *w) {
  cfft_pow2_tables(2 * m, ip, w);
  network(m, as_points(a), ip, w);
}

void cfft_pow2_lanes_unscramble(int m, FftLanePoint *a, int *ip, double *w) {
  cfft_pow2_tables(2 * m, ip, w);
  network_adj(m, as_points(a), ip, w);
}

void cfft_pow2_lanes(int m, int isgn, FftLanePoint *a, int *ip, double *w) {
  cfft_pow2_tables(2 * m, ip, w);
  transform_sign(m, isgn, as_points(a), ip, w);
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
  cfft_pow2_tables(n, ip, w);
  lanes_2d(nrows, cols, isgn, in, a, divisor, block, ip, w);
  vtx_free(raw);
  return 0;
}
