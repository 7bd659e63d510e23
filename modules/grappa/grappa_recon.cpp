#include "grappa_recon.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "fft/fft_manager.h"
#include "grappa/grappa_apply.h"
#include "grappa/grappa_calibrate.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

bool grappa_kernel_fits(int L, int ky, int kx) {
  if (ky < 1 || kx < 1 || L < 0) return false;
  long long nsrc = static_cast<long long>(ky) * kx;
  if (nsrc > INT_MAX) return false;
  nsrc *= L;
  return nsrc * nsrc <= INT_MAX;
}

bool grappa_gaps_fit(int ky, int kx, int L, const int *dks, int ndk) {
  const long long per_pattern = static_cast<long long>(ky) * kx * L * L;  // kernel_fits bounds it
  long long patterns = 0;
  for (int i = 0; i < ndk; ++i) {
    if (dks[i] < 2 || ky < 2) continue;  // none, or the fixed single-line ones
    if (static_cast<long long>(ky - 1) * dks[i] + 3 > INT_MAX) return false;
    patterns += static_cast<long long>(ky - 1) * (dks[i] - 1);
    if (patterns > INT_MAX || patterns * per_pattern > INT_MAX) return false;
  }
  return true;
}

namespace {

// Every line of every coil: acquired line j of a coil to grid line lines[j]
// (a line listed twice keeps the later data), zeros elsewhere. One job per
// coil, so the grid's pages are first written on every worker.
struct PlaceRun {
  const GrappaJob *job;
  ComplexD *grid;
};

void place_coil(void *ctx, int c, int) {
  const PlaceRun *run = static_cast<const PlaceRun *>(ctx);
  const KspaceGeometry &g = run->job->geom;
  const std::size_t row = static_cast<std::size_t>(g.M) * sizeof(ComplexD);
  ComplexD *slice = run->grid + static_cast<long long>(g.M) * g.N * c;
  std::memset(slice, 0, row * static_cast<std::size_t>(g.N));
  for (int j = 0; j < g.nY; ++j) {
    const ComplexD *src =
        run->job->data + static_cast<long long>(g.M) * (j + static_cast<long long>(g.nY) * c);
    std::memcpy(slice + static_cast<long long>(g.M) * run->job->lines[j], src, row);
  }
}

void place_lines(const GrappaJob *job, ComplexD *grid) {
  PlaceRun run{job, grid};
  vtx_pool_run(job->geom.L, vtx_pool_workers(job->geom.L), place_coil, &run);
}

}  // namespace

namespace {

// Coils first .. first+count-1 to the image domain, one per job, each in
// its own scratch slice through its worker's manager.
struct CoilImages {
  const ComplexD *grid;
  int M, N, first;
  ComplexD *slices;
  FftManager *managers;
};

void coil_image(void *ctx, int j, int worker) {
  const CoilImages *run = static_cast<const CoilImages *>(ctx);
  const long long n = static_cast<long long>(run->M) * run->N;
  ComplexD *slice = run->slices + n * j;
  std::memcpy(slice, run->grid + n * (run->first + j), static_cast<std::size_t>(n) * sizeof(ComplexD));
  fftshift_2d(slice, run->M, run->N);
  run_2dfft(&run->managers[worker], run->M, run->N, slice, 'b');
}

}  // namespace

namespace {

// Coils summed per batch: a few per worker, so the sums of a batch are
// shared out in pixel ranges instead of waiting on one thread.
constexpr int kCoilsPerWorker = 4;
constexpr long long kPixelGrain = 4096;

// image += the squared magnitudes of count slices over a pixel range, coil
// by coil for every pixel; the last batch takes the root.
struct CoilSums {
  const ComplexD *slices;
  long long n;
  int count;
  double scale;
  bool last;
  ComplexD *image;
};

void sum_pixels(void *ctx, long long begin, long long end, int) {
  const CoilSums *run = static_cast<const CoilSums *>(ctx);
  for (long long k = begin; k < end; ++k) {
    double acc = run->image[k].re;
    for (int j = 0; j < run->count; ++j) {
      const ComplexD v = run->slices[run->n * j + k];
      double re = v.re / run->scale;
      double im = v.im / run->scale;
      acc += re * re + im * im;
    }
    run->image[k] = ComplexD{run->last ? std::sqrt(acc) : acc, 0.0};
  }
}

}  // namespace

int grappa_rss_image(const ComplexD *grid, int M, int N, int L, ComplexD *image) {
  const long long n = static_cast<long long>(M) * N;
  const int workers = vtx_pool_workers(L);
  int batch = workers * kCoilsPerWorker;
  if (batch > L) batch = L;
  if (batch < 1) batch = 1;
  ComplexD *slices = static_cast<ComplexD *>(
      vtx_malloc(static_cast<std::size_t>(n) * batch * sizeof(ComplexD)));
  if (slices == nullptr) return -1;
  for (long long k = 0; k < n; ++k) image[k] = ComplexD{0.0, 0.0};
  if (n == 0 || L == 0) {  // an empty grid: nothing to transform
    vtx_free(slices);
    return 0;
  }
  const double scale = static_cast<double>(M) * N;
  FftManager managers[kVtxMaxWorkers];
  for (int w = 0; w < workers; ++w) fft_manager_init(&managers[w]);
  for (int first = 0; first < L; first += batch) {
    const int count = L - first < batch ? L - first : batch;
    CoilImages run{grid, M, N, first, slices, managers};
    vtx_pool_run(count, workers, coil_image, &run);
    CoilSums sums{slices, n, count, scale, first + count == L, image};
    vtx_pool_ranges(n, kPixelGrain, kVtxMaxWorkers, sum_pixels, &sums);
  }
  for (int w = 0; w < workers; ++w) fft_manager_post(&managers[w]);
  vtx_free(slices);
  return 0;
}

int grappa_recon(const GrappaJob *job, bool want_image, GrappaResult *out) {
  const KspaceGeometry &g = job->geom;
  out->image = nullptr;
  if (!out->kspace_given)
    out->kspace = static_cast<ComplexD *>(
        vtx_malloc(static_cast<std::size_t>(g.M) * g.N * g.L * sizeof(ComplexD)));
  if (out->kspace == nullptr) return -1;
  place_lines(job, out->kspace);

  // An empty grid (M or L of 0) has nothing to calibrate from and nothing
  // to fill, while its line count alone may be vast; it gets no kernels.
  if (g.M == 0 || g.L == 0) {
    if (!job->given) grappa_release_kernels(job->kernels);
  } else {
    if (!job->given) grappa_calibrate(out->kspace, job->lines, &g, job->kernels, job->radius);
    grappa_apply(out->kspace, job->lines, &g, nullptr, nullptr, 1.0f, job->kernels);
  }

  if (want_image) {
    out->image =
        static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(g.M) * g.N * sizeof(ComplexD)));
    if (out->image == nullptr || grappa_rss_image(out->kspace, g.M, g.N, g.L, out->image) != 0) {
      grappa_result_release(out);
      return -1;
    }
  }
  return 0;
}

void grappa_result_release(GrappaResult *out) {
  if (!out->kspace_given) vtx_free(out->kspace);
  vtx_free(out->image);
  out->kspace = nullptr;
  out->image = nullptr;
}
