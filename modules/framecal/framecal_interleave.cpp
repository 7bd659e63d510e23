// The merge of an even and an odd frame into one reference k-space.
#include <cstdio>
#include <cstring>

#include "epi/epi.h"
#include "framecal_align.h"
#include "framecal_state.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

// The frame's elements as ComplexD: "dblc" data as they are, "fltc" widened
// into a new buffer (*owned). False for any other tag or memory failure.
bool frame_data(const NdArray *f, int64_t n, const ComplexD **data, ComplexD **owned) {
  *owned = nullptr;
  // Double-complex data are used in place: *owned stays null, so only a widened copy is ever left
  // for the caller to free.
  if (ndarray_has_type(f, kTagDblc)) {
    *data = static_cast<const ComplexD *>(f->data);
    return true;
  }
  // "fltc" data are interleaved float pairs, element k being src[2k] (real) and src[2k+1]
  // (imaginary); n must be the record's element count, since the loop reads 2n floats.
  if (!ndarray_has_type(f, kTagFltc)) return false;
  *owned = static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(n) * sizeof(ComplexD)));
  if (*owned == nullptr) return false;
  const float *src = static_cast<const float *>(f->data);
  for (int64_t k = 0; k < n; ++k) (*owned)[k] = ComplexD{src[2 * k], src[2 * k + 1]};
  *data = *owned;
  return true;
}

// Read-only context shared by every transform job; managers is indexed by worker, so no two
// concurrent transforms use one FftManager.
struct SliceRun {
  ComplexD *v;
  int M, N;
  char dir;
  FftManager **managers;  // per worker
};

void transform_job(void *ctx, int s, int worker) {
  const SliceRun *run = static_cast<const SliceRun *>(ctx);
  // The cast makes s * M * N an int64 product, so slice offsets past the int range do not
  // overflow.
  ComplexD *slice = run->v + static_cast<int64_t>(s) * run->M * run->N;
  fftshift_2d(slice, run->M, run->N);
  run_2dfft(run->managers[worker], run->M, run->N, slice, run->dir);
  fftshift_2d(slice, run->M, run->N);
}

// r = (A + B) / scale / 2 over [first, last).
struct MergeRun {
  // scale is the slice size M*N, the same per-slice division the coil mean in framecal_reconstruct
  // applies.
  const ComplexD *A, *B;
  ComplexD *r;
  double scale;
};

// Each call writes only its own index range [first, last), so concurrent ranges never touch the
// same element of r.
void merge_range(void *ctx, long long first, long long last, int) {
  const MergeRun *m = static_cast<const MergeRun *>(ctx);
  for (long long k = first; k < last; ++k) {
    m->r[k].re = (m->A[k].re + m->B[k].re) / m->scale * 0.5;
    m->r[k].im = (m->A[k].im + m->B[k].im) / m->scale * 0.5;
  }
}

// Out's block takes the even byte where the frames agree and 255 where not.
void merge_aux(const NdArray *even, const NdArray *odd, NdArray *out) {
  // When any block is missing or the lengths differ, out's block is left as it was; otherwise
  // bytes 3,7 against 3,9 give 3,255.
  if (even->aux == nullptr || odd->aux == nullptr || out->aux == nullptr) return;
  if (even->aux_length != odd->aux_length || even->aux_length != out->aux_length) return;
  const unsigned char *e = static_cast<const unsigned char *>(even->aux);
  const unsigned char *o = static_cast<const unsigned char *>(odd->aux);
  unsigned char *r = static_cast<unsigned char *>(out->aux);
  for (int k = 0; k < out->aux_length; ++k) r[k] = e[k] == o[k] ? e[k] : 255;
}

}  // namespace

void framecal_transform_slices(FftManager *own, ComplexD *v, int M, int N, int64_t S, char dir) {
  if (S <= 0) return;
  // Workers are capped by the slice count and kVtxMaxWorkers: S = 3 asks the pool for at most 3.
  int workers = vtx_pool_workers(S < kVtxMaxWorkers ? static_cast<int>(S) : kVtxMaxWorkers);
  // Worker 0 reuses the caller's manager, so only workers - 1 extra managers are allocated.
  FftManager *more = workers > 1 ? static_cast<FftManager *>(vtx_calloc(
                                       static_cast<std::size_t>(workers - 1), sizeof(FftManager)))
                                 : nullptr;
  FftManager *managers[kVtxMaxWorkers];
  managers[0] = own;
  int made = 0;
  // Workers whose manager cannot be set up are not started.
  while (more != nullptr && made < workers - 1 && fft_manager_init(&more[made]) == 0) {
    managers[made + 1] = &more[made];
    ++made;
  }
  workers = made + 1;
  SliceRun run{v, M, N, dir, managers};
  vtx_pool_run(static_cast<int>(S), workers, transform_job, &run);
  // Only the made managers were initialised, so only they are posted before the block is freed.
  for (int i = 0; i < made; ++i) fft_manager_post(&more[i]);
  vtx_free(more);
}

int framecal_interleave_frames(const NdArray *even, const NdArray *odd, NdArray *out,
                               int keep_image, FramecalState *state) {
  if (even->ndims != odd->ndims) {
    std::fprintf(stderr,
                 "framecal_interleave_frames: even and odd frames have different array size.  "
                 "Interleave failed.\n");
    return -1;
  }
  for (int k = 0; k < even->ndims; ++k)
    if (even->dims[k] != odd->dims[k]) {
      std::fprintf(stderr,
                   "framecal_interleave_frames: even and odd frames have different dim %d (%d vs "
                   "%d).  Interleave failed.\n",
                   k, even->dims[k], odd->dims[k]);
      return -1;
    }
  const int ndims = even->ndims;
  const int64_t n = ndarray_count(even);
  // The work volumes hold the state's frames: other sizes would overrun them.
  if (ndims < 2 || n < 0 || !state->active || n != ndarray_count_dims(state->ndims, state->dims) ||
      out->data == nullptr) {
    std::fprintf(stderr,
                 "framecal_interleave_frames: frames do not match the work volumes.  Interleave "
                 "failed.\n");
    return -1;
  }
  if (!ndarray_has_type(even, kTagDblc) && !ndarray_has_type(even, kTagFltc)) {
    std::fprintf(stderr,
                 "framecal_interleave_frames: even input frame data needs to be 'dblc' or "
                 "'fltc'.\n\tInterleave failed.\n");
    return -1;
  }
  if (!ndarray_has_type(odd, kTagDblc) && !ndarray_has_type(odd, kTagFltc)) {
    std::fprintf(stderr,
                 "framecal_interleave_frames: odd input frame data needs to be 'dblc' or "
                 "'fltc'.\n\tInterleave failed.\n");
    return -1;
  }
  const ComplexD *e = nullptr, *o = nullptr;
  ComplexD *e_own = nullptr, *o_own = nullptr;
  // frame_data nulls *owned before it can fail, so when the odd frame fails only a widened even
  // copy needs freeing.
  if (!frame_data(even, n, &e, &e_own) || !frame_data(odd, n, &o, &o_own)) {
    vtx_free(e_own);
    std::fprintf(stderr, "framecal_interleave_frames: out of memory.  Interleave failed.\n");
    return -1;
  }
  out->ndims = ndims;
  for (int k = 0; k < ndims; ++k) out->dims[k] = even->dims[k];
  const int M = even->dims[0], N = even->dims[1];
  // S is the product of the sizes after the first two, Z * L for a folded record: one 2D transform
  // per slice.
  const int64_t S = ndarray_count_dims(ndims - 2, even->dims + 2);

  // A and B: complete, complementary mixtures of the two frames.
  ComplexD *A = state->A, *B = state->B;
  // B takes the even frame's parity-0 lines and the odd frame's parity-1 lines, A the reverse, so
  // each line of A and B comes from exactly one frame.
  copy_alternate_lines(ndims, even->dims, e, 0, B, 0);
  copy_alternate_lines(ndims, even->dims, e, 1, A, 1);
  copy_alternate_lines(ndims, even->dims, o, 1, B, 1);
  copy_alternate_lines(ndims, even->dims, o, 0, A, 0);
  // Alignment works on images, so both mixtures are transformed backward before
  // align_phase_volumes.
  framecal_transform_slices(&state->fft, A, M, N, S, 'b');
  framecal_transform_slices(&state->fft, B, M, N, S, 'b');
  align_phase_volumes(A, B, ndims, even->dims);

  ComplexD *r = static_cast<ComplexD *>(out->data);
  // For 64 x 64 frames each sum A + B is divided by 4096, then halved.
  MergeRun merge{A, B, r, static_cast<double>(static_cast<int64_t>(M) * N)};
  vtx_pool_ranges(n, 1 << 14, kVtxMaxWorkers, merge_range, &merge);
  merge_aux(even, odd, out);
  // With keep_image nonzero out is left in the image domain.
  if (keep_image == 0) framecal_transform_slices(&state->fft, r, M, N, S, 'f');
  vtx_free(e_own);
  vtx_free(o_own);
  return 0;
}
