// Per-call cache of FFT plans in numbered slots, one per (size, direction,
// dimensionality): 2D slices and 1D lines share one table. Power-of-two sizes run on the
// split-radix back-end (kind 'o'); sizes with a large prime factor on chirp-z plans over that
// back-end (kind 'z', KISS FFT for a 2D slot's other dimension); all others on KISS FFT (kind 'k').
// No transform is scaled; the forward transform has the exponent -2*pi*i. Managers share no
// state but fft_manager_counter: one manager per thread may run at once.
#ifndef VTX_FFT_MANAGER_H
#define VTX_FFT_MANAGER_H

#include <cstdint>

#include "complexd.h"
#include "fft/chirpz.h"
#include "fft/kiss_lanes.h"

struct kiss_fft_state;

constexpr int kFftSlots = 512;

// Incremented by every fft_manager_init; one per module, never reset.
extern int32_t fft_manager_counter;

struct KissScratch {
  ComplexD *generic;  // butterfly scratch
  int generic_capacity;
  ComplexD *inplace;  // in-place temporary
  int inplace_capacity;
};

// 'k' slots and 2D 'z' slots. A dimension of length 1, or one on a chirp-z plan, has
// no KISS FFT plan.
struct KissPlan {
  kiss_fft_state *cfg1d;     // KISS FFT's own configuration for single lines: 1D the line; 2D
                             // along the first dimension when there are few columns
  kiss_fft_state *cfg_cols;  // 2D: along the second dimension when there are few rows
  KissLanes lanes[2];        // KISS FFT's algorithm on lanes along the first and second
                             // dimension (1D: [0], for batches of lines)
  KissScratch scratch;
  ComplexD *line;       // 1D: n values; 2D: the scratch of the chirp-z passes
  FftLanePoint *panel;  // 2D: lane blocks of the passes (fft_slice_panel)
};

struct FftSlot {
  int32_t key;
  char direction;
  int32_t dimensionality;
  char kind;
  KissPlan *plan;
  int32_t *ip;
  double *w;
  int16_t first_use;
  ComplexD **rows;
  // 'z' slots: the chirp-z plans of the first and second dimension (null
  // for a dimension on KISS FFT).
  ChirpPlan *chirp[2];
  // The exact sizes, so that sizes whose keys collide never share a plan.
  int32_t size0;
  int32_t size1;
  // 1D 'z' slots: kFftLanes lines of scratch for the lanes of a batch.
  ComplexD *lane_line;
  // 2D 'o' slots: where each line of the first pass is read from.
  const ComplexD **src_rows;
};

struct FftManager {
  int32_t id;
  int32_t count;
  FftSlot **slots;
};

// Argument record of fft_line, filled by the caller.
struct FftLine {
  char direction;    // 'f' or 'b'
  ComplexD *line;    // n values, transformed in place
  int32_t length;    // n
  ComplexD *work;    // n values of caller-owned scratch
  int32_t centring;  // non-zero: origin and zero frequency at index n/2
  FftManager *manager;
};

// 0; -1 with a message when the slot table cannot be allocated (the
// manager then counts as not initialised).
int fft_manager_init(FftManager *m);
// Releases every slot and the table. 0. Safe on a zeroed manager.
int fft_manager_post(FftManager *m);
// Index of the 2D slot for (rows, cols, dir), created if needed; -1.
int alloc_2dfft(FftManager *m, int rows, int cols, char dir);
// Transforms the rows x cols column-major slice in place. 0; -1 with the
// slice unchanged.
int run_2dfft(FftManager *m, int rows, int cols, ComplexD *data, char dir);
// run_2dfft reading the slice from in and writing the result to data (in
// may be data, or else must not overlap it), every value divided by divisor
// unless it is 1: the bits of a copy, run_2dfft and a division per value,
// in the passes of the transform alone. 0; -1 with data untouched.
int run_2dfft_into(FftManager *m, int rows, int cols, const ComplexD *in, ComplexD *data, char dir,
                   double divisor);
// Index of the 1D slot for (n, dir), created if needed; -1.
int alloc_fft(FftManager *m, int n, char dir);
// Transforms the n values at data in place, unscaled. 0; -1 with the data
// unchanged.
int fft(FftManager *m, int n, ComplexD *data, char dir);
// Transforms one line through its work line, with the optional centring
// (fftshift(fft(ifftshift(x))) for 'f') and 1/n on 'b'. The result of the
// fft call; a refused transform leaves the line unchanged.
int fft_line(FftLine *l);
// Transforms `count` lines of n values in place, unscaled, each with the
// bits fft() gives it: point j of line i at base[j * point_stride + i *
// lane_stride]. kFftLanes lines at a time. 0; -1 as fft(), or with a
// message when the lane block cannot be allocated, every line unchanged.
int fft_lines(FftManager *m, int n, char dir, ComplexD *base, long long point_stride,
              long long lane_stride, int count);
// Transforms the first `lanes` lanes of an n-point lane block in place,
// unscaled, each with the bits fft() gives its line. 0; -1 as fft(), with
// the block unchanged.
int fft_lane_block(FftManager *m, int n, char dir, FftLanePoint *block, int lanes);
// Swaps the quadrants of the leading 2*(rows/2) x 2*(cols/2) block.
void fftshift_2d(ComplexD *data, int rows, int cols);
// The slot-kind test: 1 when d is a power of two (1 included), else 0.
int fft_is_pow2(int d);

#endif
