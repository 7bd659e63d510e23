// Split-radix complex FFT for power-of-two sizes on interleaved (re, im)
// doubles, in place and unscaled. isgn < 0 uses exp(-2*pi*i*jk/m) (forward),
// isgn >= 0 exp(+2*pi*i*jk/m) (backward).
//
// Tables, owned by the caller and kept between calls: ip[0] is the count nw
// of twiddle doubles built in w (0 = none), ip[1] is 1 once built, ip[2...]
// the bit-reversal table. They are rebuilt only when n > 4*ip[0]; tables
// built for one size serve every smaller size in either direction. For data
// of at most n doubles, ip needs 2 + sqrt(n) ints and w n/4 doubles.
#ifndef VTX_FFT_POW2FFT_H
#define VTX_FFT_POW2FFT_H

#include "fft/fft_lanes.h"

// Transforms n/2 complex values at a (n doubles, a power of two, n >= 2).
void cfft_pow2(int n, int isgn, double *a, int *ip, double *w);

// Builds the tables for transforms of up to n doubles, if not built yet.
void cfft_pow2_tables(int n, int *ip, double *w);

// Transforms kFftLanes lines of m points each (a power of two, m >= 1) in
// the lane block a, each lane bit for bit as cfft_pow2(2 * m, ...) would
// transform it alone. The tables as for cfft_pow2 with n = 2 * m.
void cfft_pow2_lanes(int m, int isgn, FftLanePoint *a, int *ip, double *w);

// The forward transform of cfft_pow2_lanes without its final permutation:
// the spectrum in bit-reversed order. For convolutions, which need only some
// fixed order.
void cfft_pow2_lanes_scrambled(int m, FftLanePoint *a, int *ip, double *w);
// The backward transform (isgn +1) of a spectrum in bit-reversed order, into
// natural order: the exact adjoint of cfft_pow2_lanes_scrambled, so
// unscramble(scrambled(x)) = m x to rounding.
void cfft_pow2_lanes_unscramble(int m, FftLanePoint *a, int *ip, double *w);

// Transforms the nrows x rowlen/2 complex array held as nrows row pointers of
// rowlen doubles each (both powers of two), the same sign along both
// dimensions. The tables are built here for n = max(2*nrows, rowlen) when
// they do not serve it yet. t is column scratch of 8*nrows doubles (4*nrows
// when rowlen == 4, 2*nrows when rowlen == 2), or null to have a lane block
// allocated here, on which rows and columns run kFftLanes at a time: faster,
// and the same bits. Result 0; -1 with "fft2d memory allocation error" on
// stderr and the data untouched when that allocation fails.
int cfft2d_pow2(int nrows, int rowlen, int isgn, double **a, double *t, int *ip, double *w);

// cfft2d_pow2 on lane blocks with row r read from in[r] and its result
// written to a[r] (in may be a), every value divided by divisor unless it is
// 1: the bits of cfft2d_pow2 on a copy of the input followed by that
// division, with no pass of its own for the copy or the division. 0; -1
// as cfft2d_pow2, a untouched.
int cfft2d_pow2_into(int nrows, int rowlen, int isgn, const double *const *in, double *const *a,
                     double divisor, int *ip, double *w);

#endif
