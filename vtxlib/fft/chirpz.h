// Bluestein's chirp-z transform: a DFT of any length n as a cyclic
// convolution of length m >= 2n - 1, computed with the power-of-two
// back-end. m = r * L with r = 1, 3 or 5 and L a power of two, whichever
// costs least, so m stays near 2n. O(n log n) where KISS FFT's generic
// butterfly costs O(n p) for a prime factor p. The results differ from a
// mixed-radix transform only by rounding.
#ifndef VTX_FFT_CHIRPZ_H
#define VTX_FFT_CHIRPZ_H

#include <cstdint>

#include "complexd.h"
#include "fft/fft_lanes.h"

// A single line's convolution runs as R = r * s sequences of P = m / R
// values, value i + b * P of the line in sequence b: one radix-R step
// across the sequences, then their transforms side by side as the lanes of
// a lane block. A lane block of kFftLanes lines runs the same operations
// with the R sequences of every line as R lane blocks of P points. The
// power-of-two spectra stay in bit-reversed order: a convolution needs no
// particular order, and the permutation would cost as much as a stage.
struct ChirpPlan {
  int32_t n;             // transform length
  int32_t m;             // convolution length r * L >= 2n - 1
  int32_t r;             // 1, 3 or 5
  int32_t L;             // a power of two, at least 4
  int32_t sign;          // -1 forward, +1 backward
  int32_t R;             // r times a power of two, at most kFftLanes
  int32_t P;             // m / R, a multiple of 4
  ComplexD *chirp;       // n values exp(sign*i*pi*j^2/n)
  FftLanePoint *filter;  // P points: the transformed conjugate chirp, scaled by 1/m;
                         // lane q of point rev(k) holds the spectrum at R * k + q
                         // (rev: k's log2(P) bits reversed)
  double *twiddle;       // for q = 1 .. R-1: P real parts, then P imaginary parts of
                         // exp(-2*pi*i*q*i'/m), i' = 0 .. P-1
  FftLanePoint *work;    // P points
  FftLanePoint *lanes;   // m points for chirp_run_lanes, made on its first call
  void *filter_block;    // the allocations behind filter, work and lanes
  void *work_block;
  void *lanes_block;
  int32_t *ip;  // power-of-two tables for L points
  double *w;
};

// Lengths whose largest prime factor is above this run on a chirp-z plan.
// Measured on every length up to 1100 whose largest prime is 13 to 43,
// median time of chirp-z over KISS FFT. Eight lines at once
// (chirp_run_lanes against KISS FFT's lane engine): 1.50x at 13, 1.20x at
// 19, 0.90x at 23, 0.77x at 29, never slower from 41 on. One line at a time
// (chirp_run against kiss_fft): chirp-z faster from 11 on, 0.44x at 19.
// (chirp_run line by line against the lane engine: 1.28x at 23, 1.01x at
// 29.)
constexpr int kChirpPrimeThreshold = 19;

// The largest prime factor of n (n for a prime, 1 for n <= 1).
int fft_largest_prime_factor(int n);
// 1 when a transform of length n should use a chirp-z plan, else 0.
int fft_wants_chirp(int n);

// Builds the plan for length n >= 1 and sign -1 or +1. 0; -1 when an
// allocation fails (the plan is then released and zeroed). No message.
int chirp_plan_init(ChirpPlan *p, int n, int sign);
// Releases the plan's buffers. Safe on a zeroed plan.
void chirp_plan_post(ChirpPlan *p);
// Transforms n values from in to out, unscaled; in and out may be the same.
void chirp_run(ChirpPlan *p, const ComplexD *in, ComplexD *out);
// Transforms the kFftLanes lines of n points of the lane block a in place,
// unscaled, each lane with exactly the bits chirp_run gives for its line.
// 0; -1 when the plan's lane scratch cannot be allocated (a is then
// unchanged). No message.
int chirp_run_lanes(ChirpPlan *p, FftLanePoint *a);

#endif
