// Arithmetic on lane blocks for the FFT back-ends. A lane block point is
// seen as two halves of the machine's vector width: GCC splits wider vector
// types for the machine, but builds their scalar broadcasts through memory.
// Same layout as FftLanePoint and the same element-wise operations, so the
// same bits. Other compilers get the same arithmetic written out.
#ifndef VTX_FFT_FFT_LANE_MATH_H
#define VTX_FFT_FFT_LANE_MATH_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "complexd.h"
#include "fft/fft_lanes.h"
#include "vtx_alloc.h"

static_assert(kFftLanes == 8, "a lane block point is two halves of 4 lanes");

#if defined(__GNUC__) && !defined(__clang__)
#define VTX_LANE_SHUFFLE 1
#endif

#if defined(__GNUC__)
typedef double LaneHalf __attribute__((vector_size(kFftLanes / 2 * sizeof(double))));
typedef long long LaneMask __attribute__((vector_size(sizeof(LaneHalf))));
#else
struct LaneHalf {
  double v[kFftLanes / 2];
  double &operator[](int l) { return v[l]; }
  double operator[](int l) const { return v[l]; }
};
#define VTX_HALF_OP(op)                                                \
  inline LaneHalf operator op(const LaneHalf &a, const LaneHalf &b) {  \
    LaneHalf r;                                                        \
    for (int l = 0; l < kFftLanes / 2; ++l) r.v[l] = a.v[l] op b.v[l]; \
    return r;                                                          \
  }                                                                    \
  inline LaneHalf operator op(const LaneHalf &a, double b) {           \
    LaneHalf r;                                                        \
    for (int l = 0; l < kFftLanes / 2; ++l) r.v[l] = a.v[l] op b;      \
    return r;                                                          \
  }                                                                    \
  inline LaneHalf operator op(double a, const LaneHalf &b) {           \
    LaneHalf r;                                                        \
    for (int l = 0; l < kFftLanes / 2; ++l) r.v[l] = a op b.v[l];      \
    return r;                                                          \
  }
VTX_HALF_OP(+)
VTX_HALF_OP(-)
VTX_HALF_OP(*)
#undef VTX_HALF_OP
inline LaneHalf operator-(const LaneHalf &a) {
  LaneHalf r;
  for (int l = 0; l < kFftLanes / 2; ++l) r.v[l] = -a.v[l];
  return r;
}
#endif

struct LaneVec {
  LaneHalf lo, hi;
};
inline LaneVec operator+(LaneVec a, LaneVec b) {
  return LaneVec{a.lo + b.lo, a.hi + b.hi};
}
inline LaneVec operator-(LaneVec a, LaneVec b) {
  return LaneVec{a.lo - b.lo, a.hi - b.hi};
}
inline LaneVec operator-(LaneVec a) {
  return LaneVec{-a.lo, -a.hi};
}
inline LaneVec operator*(LaneVec a, LaneVec b) {
  return LaneVec{a.lo * b.lo, a.hi * b.hi};
}
inline LaneVec operator*(LaneVec a, double b) {
  return LaneVec{a.lo * b, a.hi * b};
}
inline LaneVec operator*(double a, LaneVec b) {
  return LaneVec{a * b.lo, a * b.hi};
}
struct LanePoint {
  LaneVec re, im;
};
static_assert(sizeof(LanePoint) == sizeof(FftLanePoint), "lane point layout");

// Four complex values of four lanes, split into real and imaginary parts.
struct LaneHalfC {
  LaneHalf re, im;
};

inline LaneHalf load_half(const double *p) {
  LaneHalf v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_half(double *p, LaneHalf v) {
  std::memcpy(p, &v, sizeof v);
}

// Four complex values at p, split into real and imaginary parts, and back.
inline LaneHalfC load_complex4(const ComplexD *p) {
  const double *d = reinterpret_cast<const double *>(p);
#ifdef VTX_LANE_SHUFFLE
  const LaneHalf a = load_half(d), b = load_half(d + 4);
  return LaneHalfC{__builtin_shuffle(a, b, LaneMask{0, 2, 4, 6}),
                   __builtin_shuffle(a, b, LaneMask{1, 3, 5, 7})};
#else
  LaneHalfC v;
  for (int t = 0; t < 4; ++t) {
    v.re[t] = d[2 * t];
    v.im[t] = d[2 * t + 1];
  }
  return v;
#endif
}

inline void store_complex4(ComplexD *p, const LaneHalfC &v) {
  double *d = reinterpret_cast<double *>(p);
#ifdef VTX_LANE_SHUFFLE
  store_half(d, __builtin_shuffle(v.re, v.im, LaneMask{0, 4, 1, 5}));
  store_half(d + 4, __builtin_shuffle(v.re, v.im, LaneMask{2, 6, 3, 7}));
#else
  for (int t = 0; t < 4; ++t) {
    d[2 * t] = v.re[t];
    d[2 * t + 1] = v.im[t];
  }
#endif
}

// Rows a, b, c, d become columns.
inline void transpose4(LaneHalf &a, LaneHalf &b, LaneHalf &c, LaneHalf &d) {
#ifdef VTX_LANE_SHUFFLE
  const LaneHalf t0 = __builtin_shuffle(a, b, LaneMask{0, 4, 2, 6});
  const LaneHalf t1 = __builtin_shuffle(a, b, LaneMask{1, 5, 3, 7});
  const LaneHalf t2 = __builtin_shuffle(c, d, LaneMask{0, 4, 2, 6});
  const LaneHalf t3 = __builtin_shuffle(c, d, LaneMask{1, 5, 3, 7});
  a = __builtin_shuffle(t0, t2, LaneMask{0, 1, 4, 5});
  b = __builtin_shuffle(t1, t3, LaneMask{0, 1, 4, 5});
  c = __builtin_shuffle(t0, t2, LaneMask{2, 3, 6, 7});
  d = __builtin_shuffle(t1, t3, LaneMask{2, 3, 6, 7});
#else
  LaneHalf *x[4] = {&a, &b, &c, &d};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const double t = (*x[i])[j];
      (*x[i])[j] = (*x[j])[i];
      (*x[j])[i] = t;
    }
#endif
}

inline LanePoint *as_lanes(FftLanePoint *a) {
  return reinterpret_cast<LanePoint *>(a);
}

// A lane block of `points` points from one vtx_malloc, aligned for the
// vector loads; *raw receives the pointer to free. Null when it fails.
inline FftLanePoint *fft_lane_block(std::size_t points, void **raw) {
  const std::size_t align = alignof(FftLanePoint);
  *raw = vtx_malloc(points * sizeof(FftLanePoint) + align);
  if (*raw == nullptr) return nullptr;
  const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(*raw) + align - 1) & ~(align - 1);
  return reinterpret_cast<FftLanePoint *>(at);
}

#endif
