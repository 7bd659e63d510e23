#include "xform2_slices.h"

#include "fft/fft_manager.h"
#include "parallel/vtx_pool.h"

namespace {

struct SliceRun {
  const ComplexD *in;
  ComplexD *out;
  int M, N;
  char dir;
  FftManager *managers;  // one per worker: plans are not shared
  int *failed;           // per worker
};

void transform_slice(void *ctx, int s, int worker) {
  const SliceRun *run = static_cast<const SliceRun *>(ctx);
  const long long slice = static_cast<long long>(run->M) * run->N;
  // The scaling divides each value as the transform's last pass stores it.
  const double divisor = run->dir == 'b' ? static_cast<double>(run->M * run->N) : 1.0;
  if (run_2dfft_into(&run->managers[worker], run->M, run->N, run->in + s * slice,
                     run->out + s * slice, run->dir, divisor) != 0)
    run->failed[worker] = 1;
}

}  // namespace

int xform2_slices(const ComplexD *in, ComplexD *out, int M, int N, int L, char dir) {
  if (dir != 'f' && dir != 'b') return -1;
  FftManager managers[kVtxMaxWorkers];
  int failed[kVtxMaxWorkers] = {};
  const int workers = vtx_pool_workers(L);
  // The managers are made on this thread: their set-up counts in a
  // process-wide counter.
  int result = 0;
  for (int w = 0; w < workers; ++w)
    if (fft_manager_init(&managers[w]) != 0) result = -1;
  if (result == 0) {
    SliceRun run{in, out, M, N, dir, managers, failed};
    vtx_pool_run(L, workers, transform_slice, &run);
  }
  for (int w = 0; w < workers; ++w) {
    fft_manager_post(&managers[w]);
    if (failed[w] != 0) result = -1;
  }
  return result;
}
