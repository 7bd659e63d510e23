#include "coilmerge_vbc.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "complexd.h"
#include "epi/epi.h"
#include "linalg/cmplx.h"
#include "linalg/las2.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

// B's record: A's sizes with the coil dimension set to 1.
int alloc_image(const NdArray *A, NdArray *B) {
  int dims[kNdArrayMaxDims];
  for (int k = 0; k < A->ndims; ++k) dims[k] = A->dims[k];
  dims[A->ndims - 1] = 1;
  return ndarray_alloc(B, kTagDblc, A->ndims, dims);
}

// out[p] = sum over coils, ascending, of A(p, f, c) w[c]; the one sum both
// forms use, so that applying returned weights gives the same image. Coil
// by coil over all pixels: each pixel still adds its coils in order.
void combine_frame(const ComplexD *a, int P, int Nf, int L, int f, const ComplexD *w,
                   ComplexD *out) {
  const int64_t frame = static_cast<int64_t>(P) * f, coil = static_cast<int64_t>(P) * Nf;
  for (int p = 0; p < P; ++p) out[p] = ComplexD{0.0, 0.0};
  for (int c = 0; c < L; ++c) {
    const ComplexD *x = a + frame + coil * c;
    const ComplexD wc = w[c];
    for (int p = 0; p < P; ++p) {
      const ComplexD t = cmplx_mult(x[p], wc);
      out[p].re += t.re;
      out[p].im += t.im;
    }
  }
}

// The dominant right singular vector of frame f's unit-norm coil matrix
// into w (L values; still conjugated, any phase) and the coil norms into
// norm: column c of X is coil c scaled to unit norm (all-zero coils stay
// zero).
void frame_vector(const ComplexD *a, int P, int Nf, int L, int f, ComplexD *X, RealForm *form,
                  double *norm, ComplexD *w, int slot) {
  const int64_t frame = static_cast<int64_t>(P) * f, coil = static_cast<int64_t>(P) * Nf;
  for (int c = 0; c < L; ++c) {
    ComplexD *x = X + static_cast<int64_t>(P) * c;
    std::memcpy(x, a + frame + coil * c, static_cast<std::size_t>(P) * sizeof(ComplexD));
    norm[c] = std::sqrt(cmplx_dotc(x, x, P).re);
    const double n = norm[c];
    if (n == 0.0) continue;
    for (int p = 0; p < P; ++p) {
      x[p].re /= n;
      x[p].im /= n;
    }
  }
  double sigma;
  dominant_singular_pair_in(X, nullptr, P, L, &sigma, nullptr, w, slot, form);
}

// Frame f's weights from its vector w (as frame_vector leaves it): aligned
// to frame 0's weights w0 unless null, conjugated, 0 for all-zero coils.
void finish_weights(int L, const double *norm, ComplexD *w, const ComplexD *w0) {
  if (w0 != nullptr) {
    // Unit q that makes sum W_f[c] conj(W_0[c]) real and >= 0, so that the
    // series keeps the phase of its first frame (w0 holds W_0, w still
    // conj(W_f)): with u = sum w[c] W_0[c], q = conj(u) / |u|. Nothing to
    // align to when u is 0.
    ComplexD u = {0.0, 0.0};
    for (int c = 0; c < L; ++c) u = cmplx_add(u, cmplx_mult(w[c], w0[c]));
    const double m = std::sqrt(u.re * u.re + u.im * u.im);
    if (m > 0.0) {
      const ComplexD q = {u.re / m, -u.im / m};
      for (int c = 0; c < L; ++c) w[c] = cmplx_mult(w[c], q);
    }
  }
  for (int c = 0; c < L; ++c) {
    w[c].im = -w[c].im;
    if (norm[c] == 0.0) w[c] = ComplexD{0.0, 0.0};
  }
}

// Frames are independent until frame 0's weights align the others: first
// every frame's vector (one job per frame, each worker with its own
// scratch and Lanczos slot), then every frame's alignment and image.
struct WeightsRun {
  const ComplexD *a;
  int P, Nf, L;
  ComplexD *X;      // P * L per worker
  RealForm *forms;  // per worker
  double *norm;     // L per frame
  ComplexD *w;
  ComplexD *img;
};

void frame_vector_job(void *ctx, int f, int worker) {
  const WeightsRun *run = static_cast<const WeightsRun *>(ctx);
  const int P = run->P, L = run->L;
  frame_vector(run->a, P, run->Nf, L, f, run->X + static_cast<int64_t>(P) * L * worker,
               &run->forms[worker], run->norm + static_cast<int64_t>(L) * f,
               run->w + static_cast<int64_t>(L) * f, worker);
}

void frame_image_job(void *ctx, int f, int) {
  const WeightsRun *run = static_cast<const WeightsRun *>(ctx);
  const int P = run->P, L = run->L;
  ComplexD *wf = run->w + static_cast<int64_t>(L) * f;
  if (f > 0) finish_weights(L, run->norm + static_cast<int64_t>(L) * f, wf, run->w);
  combine_frame(run->a, P, run->Nf, L, f, wf, run->img + static_cast<int64_t>(P) * f);
}

struct ApplyRun {
  const ComplexD *a;
  int P, Nf, L;
  const ComplexD *w;
  ComplexD *img;
};

void apply_frame(void *ctx, int f, int) {
  const ApplyRun *run = static_cast<const ApplyRun *>(ctx);
  combine_frame(run->a, run->P, run->Nf, run->L, f, run->w + static_cast<int64_t>(run->L) * f,
                run->img + static_cast<int64_t>(run->P) * f);
}

}  // namespace

void coilmerge_sizes(const NdArray *A, int *P, int *Nf, int *L) {
  *P = A->dims[0] * A->dims[1];
  *Nf = A->ndims > 3 ? A->dims[2] : 1;
  *L = A->dims[A->ndims > 3 ? 3 : 2];
}

int coilmerge_weights(const NdArray *A, NdArray *B, NdArray *Wt) {
  if (!ndarray_has_type(A, kTagDblc)) {
    std::fprintf(stderr, "VBC function only supports 'dblc' type data at this time.\n");
    return -1;
  }
  int P, Nf, L;
  coilmerge_sizes(A, &P, &Nf, &L);
  const int wdims[2] = {L, Nf};
  const int workers = vtx_pool_workers(Nf);
  ComplexD *X = static_cast<ComplexD *>(vtx_malloc(
      static_cast<std::size_t>(P) * static_cast<std::size_t>(L) * workers * sizeof(ComplexD)));
  RealForm *forms =
      static_cast<RealForm *>(vtx_calloc(static_cast<std::size_t>(workers), sizeof(RealForm)));
  double *norm = static_cast<double *>(vtx_malloc(
      static_cast<std::size_t>(L) * static_cast<std::size_t>(Nf > 0 ? Nf : 1) * sizeof(double)));
  if (alloc_image(A, B) != 0 || ndarray_alloc(Wt, kTagDblc, 2, wdims) != 0 || X == nullptr ||
      forms == nullptr || norm == nullptr) {
    std::fprintf(stderr, "coilmerge: not enough memory for %d pixels of %d coils\n", P, L);
    ndarray_release(B);
    ndarray_release(Wt);
    vtx_free(X);
    vtx_free(forms);
    vtx_free(norm);
    return -1;
  }
  const ComplexD *a = static_cast<const ComplexD *>(A->data);
  ComplexD *w = static_cast<ComplexD *>(Wt->data);
  ComplexD *img = static_cast<ComplexD *>(B->data);
  WeightsRun run{a, P, Nf, L, X, forms, norm, w, img};
  // One Lanczos slot per worker, set up here on the calling thread; a
  // single worker's runs set up their own.
  const bool own_slots = workers > 1 && svdLAS2_slots() < 0 && svdLAS2_init(workers) == 0;
  vtx_pool_run(Nf, own_slots ? workers : 1, frame_vector_job, &run);
  if (own_slots) svdLAS2_post();
  for (int i = 0; i < workers; ++i) real_form_post(&forms[i]);
  if (Nf > 0) finish_weights(L, norm, w, nullptr);
  vtx_pool_run(Nf, workers, frame_image_job, &run);
  vtx_free(X);
  vtx_free(forms);
  vtx_free(norm);
  return 0;
}

int coilmerge_apply(const NdArray *A, NdArray *B, const NdArray *W) {
  int P, Nf, L;
  coilmerge_sizes(A, &P, &Nf, &L);
  if (alloc_image(A, B) != 0) {
    std::fprintf(stderr, "coilmerge: not enough memory for %d frames of %d pixels\n", Nf, P);
    return -1;
  }
  for (int k = 0; k < 5; ++k) B->type[k] = A->type[k];
  const ComplexD *a = static_cast<const ComplexD *>(A->data);
  const ComplexD *w = static_cast<const ComplexD *>(W->data);
  ComplexD *img = static_cast<ComplexD *>(B->data);
  ApplyRun run{a, P, Nf, L, w, img};
  vtx_pool_run(Nf, vtx_pool_workers(Nf), apply_frame, &run);
  return 0;
}
