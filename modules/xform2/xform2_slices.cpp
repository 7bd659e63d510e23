#include "xform2_slices.h"

#include "fft/fft_manager.h"
#include "parallel/vtx_pool.h"

namespace {

struct SliceRun {
  ComplexD *buf;
  int M, N;
  char dir;
  FftManager *managers;  // one per worker: plans are not shared
};

void transform_slice(void *ctx, int s, int worker) {
  const SliceRun *run = static_cast<const SliceRun *>(ctx);
  const long long slice = static_cast<long long>(run->M) * run->N;
  ComplexD *data = run->buf + s * slice;
  run_2dfft(&run->managers[worker], run->M, run->N, data, run->dir);
  if (run->dir == 'b') {
    double scale = static_cast<double>(run->M * run->N);
    for (long long k = 0; k < slice; ++k) {
      data[k].re = data[k].re / scale;
      data[k].im = data[k].im / scale;
    }
  }
}

}  // namespace

void xform2_slices(ComplexD *buf, int M, int N, int L, char dir) {
  FftManager managers[kVtxMaxWorkers];
  const int workers = vtx_pool_workers(L);
  // The managers are made on this thread: their set-up counts in a
  // process-wide counter.
  for (int w = 0; w < workers; ++w) fft_manager_init(&managers[w]);
  SliceRun run{buf, M, N, dir, managers};
  vtx_pool_run(L, workers, transform_slice, &run);
  for (int w = 0; w < workers; ++w) fft_manager_post(&managers[w]);
}
