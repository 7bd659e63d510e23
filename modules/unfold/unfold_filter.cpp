#include "unfold_filter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "fft/fft_manager.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

// Profile parameters, in single precision as designed: n bins of full stop
// (always odd) and the edge weight d.
void band_shape(int nt, float bw, int *n_out, float *d_out) {
  const float x = static_cast<float>(nt) * bw;
  int n = static_cast<int>(std::ceil(static_cast<double>(x - 3.0f)));
  if (n % 2 == 0) ++n;
  if (n < 1) n = 1;
  float d = 1.0f - (x - static_cast<float>(n) + 1.0f) * 0.25f;
  if (d > 0.5f) d = 0.5f;
  *n_out = n;
  *d_out = d;
}

int wrap(int i, int nt) {
  if (i < 0) return i + nt;
  if (i >= nt) return i - nt;
  return i;
}

}  // namespace

int unfold_band_length(int nt, float bw) {
  int n;
  float d;
  band_shape(nt, bw, &n, &d);
  return n + 4;
}

void unfold_design(int nt, float bw, char type, float *filt) {
  int n;
  float d;
  band_shape(nt, bw, &n, &d);
  const int N = n + 4, h = N / 2;
  for (int j = 0; j < nt; ++j) filt[j] = (type == 'l') ? 0.0f : 1.0f;
  for (int i = 0; i < N; ++i) {
    float p = 0.0f;
    if (i == 0 || i == N - 1) p = d + 0.5f;
    if (i == 1 || i == N - 2) p = d;
    const int a = wrap(i - h, nt), b = wrap(nt / 2 + i - h, nt);
    if (type == 'l') {
      filt[a] = 1.0f - p;
    } else if (type == 'm') {
      filt[a] *= p;
      filt[b] *= p;
    } else {
      filt[b] = p;
    }
  }
}

namespace {

// A job filters this many time courses of one coil.
constexpr long long kJobPoints = 1024;

struct SeriesRun {
  ComplexD *a;
  int T, nt, C;
  long long P, chunks;  // chunks of kJobPoints per coil
  const float *filt;
  FftManager *managers;  // per worker, both plans made
  FftLanePoint *blocks;  // nt points per worker
};

// kFftLanes neighbouring points of a frame are the lanes of one block: each
// frame is read and written as contiguous runs, and the transforms, the
// filter and the 1/nt scaling run on all lanes at once with the operations
// fft_line would apply to each course.
void filter_chunk(void *ctx, int job, int worker) {
  const SeriesRun *run = static_cast<const SeriesRun *>(ctx);
  const int T = run->T, nt = run->nt;
  const long long P = run->P;
  const int c = static_cast<int>(job / run->chunks);
  const long long first = (job % run->chunks) * kJobPoints;
  const long long last = first + kJobPoints < P ? first + kJobPoints : P;
  FftLanePoint *block = run->blocks + static_cast<std::size_t>(nt) * worker;
  FftManager *m = &run->managers[worker];
  ComplexD *coil = run->a + static_cast<long long>(c) * T * P;
  const double scale = static_cast<double>(nt);
  for (long long p0 = first; p0 < last; p0 += kFftLanes) {
    const int lanes = static_cast<int>(last - p0 < kFftLanes ? last - p0 : kFftLanes);
    fft_lanes_load(coil + p0, P, 1, T, lanes, block);
    // frames 0 ... T-1, T-2 ... 1: a smooth periodic course
    for (int t = T; t < nt; ++t)
      std::memcpy(static_cast<void *>(&block[t]), &block[2 * T - t - 2], sizeof(FftLanePoint));
    fft_lane_block(m, nt, 'f', block, lanes);
    fft_lanes_weight(block, nt, run->filt);
    fft_lane_block(m, nt, 'b', block, lanes);
    fft_lanes_divide(block, T, scale);
    fft_lanes_store(block, T, lanes, coil + p0, P, 1);
  }
}

}  // namespace

int unfold_filter_series(ComplexD *a, const UnfoldSizes *sz, const float *filt) {
  const int T = sz->T, nt = 2 * T - 2;
  const long long P = static_cast<long long>(sz->D0) * sz->D1 * sz->S;
  const long long chunks = (P + kJobPoints - 1) / kJobPoints;
  const long long jobs = chunks * sz->C;
  if (jobs <= 0) return 0;
  // jobs fits an int: it is at most the values of a over 1024
  const int workers = vtx_pool_workers(static_cast<int>(jobs));
  FftLanePoint *blocks = fft_lanes_alloc(nt * workers);
  if (blocks == nullptr) {
    std::fprintf(stderr, "Error: unfold could not allocate its time-course scratch.\n");
    return -1;
  }
  FftManager managers[kVtxMaxWorkers] = {};
  // Every worker's plans up front: once they exist no transform can fail.
  bool ready = true;
  for (int w = 0; w < workers && ready; ++w)
    ready = fft_manager_init(&managers[w]) == 0 && alloc_fft(&managers[w], nt, 'f') >= 0 &&
            alloc_fft(&managers[w], nt, 'b') >= 0;
  if (ready) {
    SeriesRun run{a, T, nt, sz->C, P, chunks, filt, managers, blocks};
    vtx_pool_run(static_cast<int>(jobs), workers, filter_chunk, &run);
  }
  for (int w = 0; w < workers; ++w) fft_manager_post(&managers[w]);
  fft_lanes_free(blocks);
  return ready ? 0 : -1;
}
