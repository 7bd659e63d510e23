// The correction of the data lines and the whole call.
#include <cstdio>

#include "epi/epi.h"
#include "ghostfix.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

// apply_linear_phase_2d takes sizes up to 32767; the ramp runs
// along the readout only, so a block goes in pieces.
const int kMax16 = 32767;

// The readout transform of lines first, first + 2, ... of one block: the
// other lines of a family buffer are zero and stay zero either way.
int transform_family(ComplexD *block, int M, int N, int first, char dir, FftManager *fft,
                     ComplexD *work) {
  int result = 0;
  FftLine l = {dir, nullptr, M, work, 1, fft};
  for (int64_t n = first; n < N; n += 2) {
    l.line = block + n * M;
    if (fft_line(&l) != 0) result = -1;
  }
  return result;
}

void ramp_block(ComplexD *block, int M, int N, float sx) {
  for (int n0 = 0; n0 < N; n0 += kMax16) {
    const int lines = N - n0 < kMax16 ? N - n0 : kMax16;
    apply_linear_phase_2d(block + static_cast<int64_t>(n0) * M, M, lines, 1, 1, sx, 0.0f);
  }
}

// Job p corrects block p: its lines into the two family buffers, both
// families through its worker's manager and work line, and their sum into
// block p of out (which may be the data's own block: the job has read it).
struct ApplyRun {
  GhostWork *w;
  const ComplexD *data;
  ComplexD *out;
  int M, N;
  const float *slopes;
  FftManager *managers;
  ComplexD *work;  // M values per worker
  int *result;     // per block
};

void apply_block(void *ctx, int p, int worker) {
  const ApplyRun *run = static_cast<const ApplyRun *>(ctx);
  const int M = run->M, N = run->N;
  const int64_t block = static_cast<int64_t>(M) * N;
  ComplexD *even = run->w->even_lines + p * block;
  ComplexD *odd = run->w->odd_lines + p * block;
  FftManager *fft = &run->managers[worker];
  ComplexD *work = run->work + static_cast<int64_t>(M) * worker;
  const int dims[3] = {M, N, 1};
  copy_alternate_lines(3, dims, run->data + p * block, 0, even, 0);
  copy_alternate_lines(3, dims, run->data + p * block, 1, odd, 1);
  if (transform_family(even, M, N, 0, 'b', fft, work) != 0 ||
      transform_family(odd, M, N, 1, 'b', fft, work) != 0) {
    run->result[p] = -1;
    return;
  }
  const float c = run->slopes[p] * 0.5f / 3.1415927f;
  ramp_block(odd, M, N, c);
  ramp_block(even, M, N, -c);
  if (transform_family(even, M, N, 0, 'f', fft, work) != 0 ||
      transform_family(odd, M, N, 1, 'f', fft, work) != 0) {
    run->result[p] = -1;
    return;
  }
  ComplexD *sum = run->out + p * block;
  for (int64_t i = 0; i < block; ++i)
    sum[i] = ComplexD{even[i].re + odd[i].re, even[i].im + odd[i].im};
}

}  // namespace

int ghost_apply(GhostWork *w, const NdArray *k, const NdArray *slopes, FftManager *fft,
                ComplexD *out) {
  const int M = k->dims[0], N = k->dims[1], P = k->dims[2];
  const int64_t count = static_cast<int64_t>(M) * N * P;
  if (count == 0) return 0;
  const ComplexD *data = static_cast<const ComplexD *>(k->data);
  const int workers = vtx_pool_workers(P);
  FftManager managers[kVtxMaxWorkers];
  managers[0] = *fft;
  int status = 0;
  for (int i = 1; i < workers; ++i)
    if (fft_manager_init(&managers[i]) != 0) status = -1;
  ComplexD *work = static_cast<ComplexD *>(
      vtx_malloc(static_cast<std::size_t>(M) * workers * sizeof(ComplexD)));
  int *result = static_cast<int *>(vtx_calloc(P, sizeof(int)));
  if (work == nullptr || result == nullptr) status = -1;
  if (status == 0) {
    ApplyRun run{w, data, out, M, N, static_cast<const float *>(slopes->data), managers, work, result};
    vtx_pool_run(P, workers, apply_block, &run);
    for (int p = 0; p < P; ++p)
      if (result[p] != 0) status = -1;
  }
  *fft = managers[0];  // the caller's manager keeps the plans it gained
  for (int i = 1; i < workers; ++i) fft_manager_post(&managers[i]);
  vtx_free(result);
  vtx_free(work);
  return status != 0 ? -1 : 0;
}

int ghostfix_correct(const NdArray *k, const NdArray *r, NdArray *slopes, ComplexD *out) {
  if (!ndarray_has_type(k, kTagDblc) || !ndarray_has_type(r, kTagDblc) || k->ndims != 3 ||
      r->ndims != 3 || k->dims[2] != r->dims[2] || k->dims[0] % 2 != 0 || k->dims[0] > kMax16 ||
      r->dims[0] % 2 != 0 || r->dims[1] < 2) {
    std::fprintf(stderr, "Error: ghostfix takes k-space M x N x P and a reference M' x K x P.\n");
    return -1;
  }
  const int Q = r->dims[2];
  NdArray even, odd;
  ndarray_init(&even);
  ndarray_init(&odd);
  GhostWork work;
  FftManager fft = {0, 0, nullptr};
  int result = -1;
  const int sdims[1] = {Q};
  if (ndarray_alloc(slopes, kTagFltr, 1, sdims) == 0 && navigator_means(r, &even, &odd) == 0 &&
      ghost_work_init(&work, r->dims[0], Q, ndarray_count(k)) == 0) {
    if (fft_manager_init(&fft) == 0 && ghost_estimate(&work, &even, &odd, &fft, slopes) == 0 &&
        ghost_apply(&work, k, slopes, &fft, out) == 0)
      result = 0;
    fft_manager_post(&fft);
    ghost_work_post(&work);
  }
  if (result != 0) std::fprintf(stderr, "Error: ghostfix could not allocate its work memory.\n");
  ndarray_release(&even);
  ndarray_release(&odd);
  return result;
}
