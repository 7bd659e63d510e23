// The separable 2D transform of the KISS FFT and chirp-z slots: every line
// of one dimension, then every line of the other. KISS FFT axes run
// kFftLanes lines at a time on the lane engine, straight from the slice;
// chirp-z axes one line at a time on contiguous copies.
#ifndef VTX_FFT_SLICES_H
#define VTX_FFT_SLICES_H

#include <cstddef>

#include "complexd.h"
#include "fft/chirpz.h"
#include "fft/kiss_lanes.h"

struct kiss_fft_state;

// One dimension's transform: KISS FFT's algorithm on lanes or a chirp-z
// plan; neither for a dimension of length 1, which the transform leaves as
// it is.
struct FftAxis {
  KissLanes *kiss;
  ChirpPlan *chirp;
  kiss_fft_state *single;  // KISS FFT itself, for a pass of fewer than kSliceFewLines lines
};

// Passes with fewer lines than this leave most lanes of a block empty; they
// run line by line on KISS FFT's own plan, which gives the same bits.
constexpr int kSliceFewLines = 3;

// Lane blocks per panel of the KISS FFT pass along the second dimension.
constexpr int kSlicePanel = 8;

// Scratch of fft_slice_run for a rows x cols slice with a chirp-z axis, in
// ComplexD values.
std::size_t fft_slice_scratch(int rows, int cols);
// Lane points of fft_slice_run's panel: the KISS FFT pass along the second
// dimension and the lane blocks of chirp-z passes.
std::size_t fft_slice_panel(int rows, int cols);

// Transforms the rows x cols column-major slice at in into data (in may be
// data): first along the second dimension, then along the first. KISS FFT's
// N-dimensional transform takes the same order, and every lane gives
// kiss_fft's bits, so a slice of KISS FFT axes comes out bit for bit as it
// would from kiss_fftnd. Each result is divided by divisor unless it is 1,
// with the bits of a division after the transform.
// scratch: fft_slice_scratch values when an axis is on chirp-z or has a
// single-line plan; panel: fft_slice_panel lane points, or null (chirp-z
// axes then run line by line).
void fft_slice_run(const FftAxis *along_rows, const FftAxis *along_cols, int rows, int cols,
                   const ComplexD *in, ComplexD *data, double divisor, ComplexD *scratch,
                   FftLanePoint *panel);

#endif
