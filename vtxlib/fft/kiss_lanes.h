// KISS FFT's mixed-radix algorithm on kFftLanes lines of one length at once.
// The plan factors the length as KISS FFT does (fours, twos, then odd
// primes) and holds the same twiddles; every butterfly performs KISS FFT's
// operations in KISS FFT's order, only over a lane block (fft/fft_lanes.h)
// instead of one line. So each lane's result has exactly the bits kiss_fft
// gives for that line, as long as both are compiled without fused
// multiply-adds. Stages run breadth-first over the whole block: the
// recursion order of KISS FFT changes no value, only the order in which
// independent butterflies are done.
#ifndef VTX_FFT_KISS_LANES_H
#define VTX_FFT_KISS_LANES_H

#include <cstdint>

#include "complexd.h"
#include "fft/fft_lanes.h"

constexpr int kKissLanesMaxFactors = 32;

struct KissLanes {
  int32_t n;
  int32_t inverse;  // 1: exp(+2*pi*i*jk/n)
  int32_t stages;
  int32_t factors[2 * kKissLanesMaxFactors];  // radix, remaining length; per stage
  ComplexD *twiddles;                         // n values
  int32_t *order;         // 2n: the input point that starts at each work point, then the inverse
  FftLanePoint *work;     // n points
  FftLanePoint *scratch;  // the largest radix's points, after the work
};

// Builds the plan of length n >= 1 for the forward (inverse 0) or backward
// transform. 0; -1 when an allocation fails (the plan is then released and
// zeroed). No message.
int kiss_lanes_init(KissLanes *k, int n, int inverse);
// Releases the plan. Safe on a zeroed plan.
void kiss_lanes_post(KissLanes *k);

// Transforms `lanes` (1 .. kFftLanes) lines, unscaled: point j of lane l is
// read from in[j * in_point + l * in_lane] and its result written to
// out[j * out_point + l * out_lane]. out may be in. Uses the plan's work.
void kiss_lanes_run(KissLanes *k, const ComplexD *in, long long in_point, long long in_lane,
                    ComplexD *out, long long out_point, long long out_lane, int lanes);
// kiss_lanes_run with every result divided by divisor (unless it is 1) as
// it is stored: the bits of the division after the transform.
void kiss_lanes_run_divided(KissLanes *k, const ComplexD *in, long long in_point,
                            long long in_lane, ComplexD *out, long long out_point,
                            long long out_lane, int lanes, double divisor);

// Transforms the n-point lane block in place, unscaled.
void kiss_lanes_block(KissLanes *k, FftLanePoint *block);

// A panel: up to kFftLanes * b neighbouring lines (lane stride 1), as b
// blocks of n points one after the other, lines 8b .. 8b+7 in block b. Its
// lines are read and written point by point across all blocks, so each
// point of the data is one contiguous run. Loading puts each block in the
// order the stages start from; the stages then run block by block (on one
// block of n points each call) and leave it in natural order for storing.
void kiss_lanes_load_panel(const KissLanes *k, const ComplexD *in, long long in_point, int count,
                           FftLanePoint *panel);
void kiss_lanes_stages(KissLanes *k, FftLanePoint *work);
void kiss_lanes_store_panel(const KissLanes *k, const FftLanePoint *panel, int count, ComplexD *out,
                            long long out_point);

// fft_lanes_gather and fft_lanes_scatter (fft/fft_lanes.h), the same
// values, in vector registers for full blocks.
void fft_lanes_load(const ComplexD *base, long long point_stride, long long lane_stride, int n,
                    int lanes, FftLanePoint *buf);
void fft_lanes_store(const FftLanePoint *buf, int n, int lanes, ComplexD *base,
                     long long point_stride, long long lane_stride);
// Point j of every lane times w[j] as a double; every value divided by d.
void fft_lanes_weight(FftLanePoint *buf, int n, const float *w);
void fft_lanes_divide(FftLanePoint *buf, int n, double d);

// A lane block of n points aligned for vector code, or null when the
// allocation fails; release it with fft_lanes_free (null is fine).
FftLanePoint *fft_lanes_alloc(int n);
void fft_lanes_free(FftLanePoint *block);

#endif
