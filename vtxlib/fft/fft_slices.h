// The separable 2D transform of the KISS FFT and chirp-z slots: every line
// of one dimension, then every line of the other, each line on contiguous
// memory.
#ifndef VTX_FFT_SLICES_H
#define VTX_FFT_SLICES_H

#include <cstddef>

#include "complexd.h"
#include "fft/chirpz.h"

struct kiss_fft_state;

// One dimension's transform: KISS FFT's plan or a chirp-z plan; neither for
// a dimension of length 1, which the transform leaves as it is.
struct FftAxis {
  kiss_fft_state *kiss;
  ChirpPlan *chirp;
};

// Scratch of fft_slice_run for a rows x cols slice, in ComplexD values.
std::size_t fft_slice_scratch(int rows, int cols);

// Transforms the rows x cols column-major slice in place: first along the
// second dimension (blocks of rows gathered into the scratch, transformed
// and scattered back), then along the first. KISS FFT's N-dimensional
// transform takes the same order with the same 1D plans, so a slice of KISS
// FFT axes comes out bit for bit as it would from kiss_fftnd.
void fft_slice_run(const FftAxis *along_rows, const FftAxis *along_cols, int rows, int cols,
                   ComplexD *data, ComplexD *scratch);

#endif
