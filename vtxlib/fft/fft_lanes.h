// Lanes: kFftLanes transforms of one length run side by side, each lane
// through exactly the operations its own transform would take, so a lane's
// result has the same bits as the single transform. The lanes of a point
// lie next to each other, real parts then imaginary parts:
//   re of lane l at point j: buf[2 * kFftLanes * j + l]
//   im of lane l at point j: buf[2 * kFftLanes * j + kFftLanes + l]
// so that one butterfly's arithmetic over all lanes is plain vector code.
#ifndef VTX_FFT_FFT_LANES_H
#define VTX_FFT_FFT_LANES_H

#include "complexd.h"

constexpr int kFftLanes = 8;

#if defined(__GNUC__)
// Aligned to its size whatever the instruction set: files built for
// AVX-512 would otherwise see a stricter alignment than the others give.
typedef double FftLaneVec
    __attribute__((vector_size(kFftLanes * sizeof(double)), aligned(kFftLanes * sizeof(double))));
#else
// Other compilers: storage of the same layout (the back-ends compute on
// halves, fft/fft_lane_math.h).
struct FftLaneVec {
  double v[kFftLanes];
  double &operator[](int l) { return v[l]; }
  double operator[](int l) const { return v[l]; }
};
#endif

// One point of a lane block.
struct FftLanePoint {
  FftLaneVec re;
  FftLaneVec im;
};

// Copies n points of `lanes` (1 .. kFftLanes) lines into a lane block.
// Point j of lane l is base[j * point_stride + l * lane_stride]. Lanes
// beyond `lanes` are zero, so they stay finite through any transform.
inline void fft_lanes_gather(const ComplexD *base, long long point_stride, long long lane_stride,
                             int n, int lanes, FftLanePoint *buf) {
  for (int j = 0; j < n; ++j) {
    const ComplexD *p = base + j * point_stride;
    FftLanePoint v;
    for (int l = 0; l < kFftLanes; ++l) {
      v.re[l] = l < lanes ? p[l * lane_stride].re : 0.0;
      v.im[l] = l < lanes ? p[l * lane_stride].im : 0.0;
    }
    buf[j] = v;
  }
}

// The inverse of fft_lanes_gather for the first `lanes` lanes.
inline void fft_lanes_scatter(const FftLanePoint *buf, int n, int lanes, ComplexD *base,
                              long long point_stride, long long lane_stride) {
  for (int j = 0; j < n; ++j) {
    ComplexD *p = base + j * point_stride;
    const FftLanePoint v = buf[j];
    for (int l = 0; l < lanes; ++l) p[l * lane_stride] = ComplexD{v.re[l], v.im[l]};
  }
}

#endif
