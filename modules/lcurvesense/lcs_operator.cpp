/*
 * Applies a sampled multi-coil operator and its adjoint using module-level scratch. lcs_setup
 * allocates one image slice per worker, one slice per coil, and per-worker FFT managers with
 * forward and backward 2D plans; call it before lcs_forward or lcs_adjoint, and call lcs_teardown
 * afterwards. The forward weights the image by each coil map, transforms it, and keeps the P
 * points of idx, scaled by 1/sqrt(M*N). The adjoint scatters each coil's samples into a zeroed
 * slice and back-transforms it, then sums the slices weighted by the conjugate maps with the same
 * scale. Each coil is one pool job.
 */
#include "lcs_operator.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "fft/fft_manager.h"
#include "linalg/cmplx.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

// The module's scratch: lives from lcs_setup to lcs_teardown of one call.
// Each worker has its own image and plans.
ComplexD *lcs_image = nullptr;  // M*N per worker
// M*N per coil; adjoint_coil fills slice l, and lcs_adjoint reads all the slices only after the
// pool returns.
ComplexD *lcs_stack = nullptr;
FftManager lcs_fft[kVtxMaxWorkers] = {};
// This is also the worker count passed to vtx_pool_run, so pool worker indices stay within
// lcs_image and lcs_fft.
int lcs_workers = 0;  // managers set up

// Below this many pixels a coil's transform is too short to share out:
// starting the threads would cost more than it saves.
constexpr std::ptrdiff_t kParallelPixels = 4096;

struct CoilRun {
  const int *idx;
  int P, M, N;
  const ComplexD *W;
  const ComplexD *x;  // forward: the image
  ComplexD *samples;  // forward: out; adjoint: unused
  const ComplexD *y;  // adjoint: the samples
};

void forward_coil(void *ctx, int l, int worker) {
  const CoilRun *run = static_cast<const CoilRun *>(ctx);
  const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(run->M) * run->N;
  const double sn = std::sqrt(static_cast<double>(run->N));
  const double sm = std::sqrt(static_cast<double>(run->M));
  // The slice belongs to one worker, so coils on the same worker reuse it in turn and no two
  // workers share it.
  ComplexD *image = lcs_image + pixels * worker;
  const ComplexD *map = run->W + pixels * l;
  for (std::ptrdiff_t j = 0; j < pixels; ++j) image[j] = cmplx_mult(map[j], run->x[j]);
  run_2dfft(&lcs_fft[worker], run->M, run->N, image, 'f');
  ComplexD *o = run->samples + static_cast<std::ptrdiff_t>(run->P) * l;
  for (int i = 0; i < run->P; ++i) {
    const ComplexD v = image[run->idx[i]];
    o[i] = ComplexD{v.re / sn / sm, v.im / sn / sm};
  }
}

void adjoint_coil(void *ctx, int l, int worker) {
  const CoilRun *run = static_cast<const CoilRun *>(ctx);
  const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(run->M) * run->N;
  ComplexD *coil = lcs_stack + pixels * l;
  for (std::ptrdiff_t k = 0; k < pixels; ++k) coil[k] = ComplexD{0.0, 0.0};
  const ComplexD *samples = run->y + static_cast<std::ptrdiff_t>(run->P) * l;
  // An index listed twice keeps the later sample instead of adding the two.
  for (int i = 0; i < run->P; ++i) coil[run->idx[i]] = samples[i];
  run_2dfft(&lcs_fft[worker], run->M, run->N, coil, 'b');
}

}  // namespace

int lcs_point_index(int P, const int *x, const int *y, int M, int N, int *idx) {
  for (int i = 0; i < P; ++i) {
    if (x[i] < 0 || x[i] >= M || y[i] < 0 || y[i] >= N) {
      std::fprintf(stderr, " input phase encode point out of range: (%d,%d) > (%d,%d)\n", x[i],
                   y[i], N, M);
      return -1;
    }
    // The index is column-major: x = 2, y = 3 with M = 64 gives 2 + 64*3 = 194.
    idx[i] = x[i] + M * y[i];
  }
  return 0;
}

int lcs_setup(int M, int N, int L) {
  const std::size_t pixels = static_cast<std::size_t>(M) * N;
  // Grids below kParallelPixels get one worker, so every coil then runs on that worker in turn.
  const int workers =
      static_cast<std::ptrdiff_t>(pixels) >= kParallelPixels ? vtx_pool_workers(L) : 1;
  lcs_image = static_cast<ComplexD *>(vtx_malloc(pixels * workers * sizeof(ComplexD)));
  lcs_stack = static_cast<ComplexD *>(vtx_malloc(pixels * L * sizeof(ComplexD)));
  if (lcs_image == nullptr || lcs_stack == nullptr) {
    std::fprintf(stderr, "Error: lcs_setup could not allocate its scratch\n");
    lcs_teardown();
    return -1;
  }
  for (; lcs_workers < workers; ++lcs_workers) {
    FftManager *m = &lcs_fft[lcs_workers];
    if (fft_manager_init(m) != 0) {
      lcs_teardown();
      return -1;
    }
    if (alloc_2dfft(m, M, N, 'f') < 0 || alloc_2dfft(m, M, N, 'b') < 0) {
      // Counts this manager as set up so that lcs_teardown posts it too.
      ++lcs_workers;
      lcs_teardown();
      return -1;
    }
  }
  return 0;
}

void lcs_teardown() {
  vtx_free(lcs_image);
  vtx_free(lcs_stack);
  lcs_image = nullptr;
  lcs_stack = nullptr;
  for (int w = 0; w < lcs_workers; ++w) {
    fft_manager_post(&lcs_fft[w]);
    // Zeroes the manager so that the next lcs_setup starts from a cleared one.
    lcs_fft[w] = FftManager{0, 0, nullptr};
  }
  lcs_workers = 0;
}

void lcs_forward(const int *idx, int P, int M, int N, int L, const ComplexD *W, const ComplexD *x,
                 ComplexD *out) {
  CoilRun run{idx, P, M, N, W, x, out, nullptr};
  vtx_pool_run(L, lcs_workers, forward_coil, &run);
}

void lcs_adjoint(const int *idx, int P, int M, int N, int L, const ComplexD *W, ComplexD *out,
                 const ComplexD *y) {
  const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(M) * N;
  const double sn = std::sqrt(static_cast<double>(N)), sm = std::sqrt(static_cast<double>(M));
  CoilRun run{idx, P, M, N, W, nullptr, nullptr, y};
  vtx_pool_run(L, lcs_workers, adjoint_coil, &run);
  for (std::ptrdiff_t j = 0; j < pixels; ++j) {
    ComplexD s = {0.0, 0.0};
    for (int l = 0; l < L; ++l) {
      const ComplexD w = W[j + pixels * l];
      // This is conj(W) times the coil's slice, summed over coils in order.
      s = cmplx_add(s, cmplx_mult(ComplexD{w.re, -w.im}, lcs_stack[j + pixels * l]));
    }
    out[j] = ComplexD{s.re / sn / sm, s.im / sn / sm};
  }
}

double cvec_normalize(ComplexD *v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i].re * v[i].re + v[i].im * v[i].im;
  const double norm = std::sqrt(s);
  // A zero vector is left as it is and returns 0, with no division.
  if (norm == 0.0) return 0.0;
  for (int i = 0; i < n; ++i) {
    v[i].re /= norm;
    v[i].im /= norm;
  }
  return norm;
}
