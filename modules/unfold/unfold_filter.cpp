#include "unfold_filter.h"

#include <cmath>
#include <cstdio>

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

// Time courses gathered at once: consecutive points of a frame are
// contiguous, so a block of them reads whole cache lines.
constexpr int kBlock = 16;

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

// A job filters kJobPoints time courses of one coil.
constexpr long long kJobPoints = 64 * kBlock;

struct SeriesRun {
  ComplexD *a;
  int T, nt, C;
  long long P, chunks;  // chunks of kJobPoints per coil
  const float *filt;
  FftManager *managers;  // per worker, both plans made
  ComplexD *scratch;     // (kBlock + 1) * nt per worker
};

void filter_chunk(void *ctx, int job, int worker) {
  const SeriesRun *run = static_cast<const SeriesRun *>(ctx);
  const int T = run->T, nt = run->nt;
  const long long P = run->P;
  const int c = static_cast<int>(job / run->chunks);
  const long long first = (job % run->chunks) * kJobPoints;
  const long long last = first + kJobPoints < P ? first + kJobPoints : P;
  ComplexD *lines = run->scratch + static_cast<std::size_t>(kBlock + 1) * nt * worker;
  ComplexD *work = lines + static_cast<std::size_t>(kBlock) * nt;
  FftManager *m = &run->managers[worker];
  ComplexD *coil = run->a + static_cast<long long>(c) * T * P;
  for (long long p0 = first; p0 < last; p0 += kBlock) {
    const int nb = static_cast<int>(last - p0 < kBlock ? last - p0 : kBlock);
    for (int t = 0; t < T; ++t) {
      const ComplexD *src = coil + t * P + p0;
      for (int b = 0; b < nb; ++b) lines[b * nt + t] = src[b];
    }
    for (int b = 0; b < nb; ++b) {
      ComplexD *line = lines + b * nt;
      // frames 0 ... T-1, T-2 ... 1: a smooth periodic course
      for (int t = T; t < nt; ++t) line[t] = line[2 * T - t - 2];
      FftLine fwd = {'f', line, nt, work, 0, m};
      fft_line(&fwd);
      for (int j = 0; j < nt; ++j) {
        const double f = static_cast<double>(run->filt[j]);
        line[j].re *= f;
        line[j].im *= f;
      }
      FftLine bwd = {'b', line, nt, work, 0, m};
      fft_line(&bwd);
    }
    for (int t = 0; t < T; ++t) {
      ComplexD *dst = coil + t * P + p0;
      for (int b = 0; b < nb; ++b) dst[b] = lines[b * nt + t];
    }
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
  ComplexD *scratch = static_cast<ComplexD *>(
      vtx_malloc(static_cast<std::size_t>(kBlock + 1) * nt * workers * sizeof(ComplexD)));
  if (scratch == nullptr) {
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
    SeriesRun run{a, T, nt, sz->C, P, chunks, filt, managers, scratch};
    vtx_pool_run(static_cast<int>(jobs), workers, filter_chunk, &run);
  }
  for (int w = 0; w < workers; ++w) fft_manager_post(&managers[w]);
  vtx_free(scratch);
  return ready ? 0 : -1;
}
