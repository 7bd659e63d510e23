#include "halfscan_recon.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "halfscan_design.h"
#include "kspace/kspace.h"
#include "kspace/kspace_lines.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

// Lines or columns per job.
constexpr int kGrain = 16;

// Both slices' centred inverse transforms and the phase correction, on the
// workers: first ranges of lines (placed, weighted, the reference taken,
// then transformed along the readout), then ranges of columns (both slices
// transformed along the lines, the image corrected by the reference's
// phase). Each worker has its own manager; a line's and a column's result
// do not depend on the cut.
struct HomodyneRun {
  const ComplexD *a;  // the n_acq acquired lines, the first of the grid
  ComplexD *img, *r;
  const float *f1, *f2;
  int nx, ny, n_acq;
  FftManager *managers;     // per worker
  std::atomic<int> failed;  // a transform was refused, or scratch was short
};

void weigh_and_transform_lines(void *ctx, long long first, long long last, int worker) {
  HomodyneRun *run = static_cast<HomodyneRun *>(ctx);
  const int nx = run->nx;
  const std::size_t row = static_cast<std::size_t>(nx) * sizeof(ComplexD);
  for (long long l = first; l < last; ++l) {
    const double weight = run->f2[l];
    ComplexD *line = run->img + l * nx;
    if (l < run->n_acq)
      std::memcpy(line, run->a + l * nx, row);
    else
      std::memset(line, 0, row);
    for (int x = 0; x < nx; ++x) {
      line[x].re *= weight;
      line[x].im *= weight;
    }
    // The phase reference: the weighted acquired lines under the window.
    if (l < run->n_acq) {
      const double window = run->f1[l];
      ComplexD *ref = run->r + l * nx;
      for (int x = 0; x < nx; ++x) ref[x] = ComplexD{line[x].re * window, line[x].im * window};
    } else {
      std::memset(run->r + l * nx, 0, row);
    }
  }
  FftManager *m = &run->managers[worker];
  const int count = static_cast<int>(last - first);
  if (fft_lines_dim1(1, 1, count, nx, 'b', m, 1, run->r + first * nx) != 0 ||
      fft_lines_dim1(1, 1, count, nx, 'b', m, 1, run->img + first * nx) != 0)
    run->failed.store(1, std::memory_order_relaxed);
}

void transform_and_correct_columns(void *ctx, long long first, long long last, int worker) {
  HomodyneRun *run = static_cast<HomodyneRun *>(ctx);
  const int nx = run->nx, ny = run->ny;
  ComplexD *s =
      static_cast<ComplexD *>(vtx_malloc(3 * static_cast<std::size_t>(ny) * sizeof(ComplexD)));
  if (s == nullptr) {
    std::fprintf(stderr, "halfscan: could not allocate the scratch column\n");
    run->failed.store(1, std::memory_order_relaxed);
    return;
  }
  ComplexD *b = s, *ref = s + ny;
  FftLine l = {'b', nullptr, ny, s + 2 * ny, 1, &run->managers[worker]};
  for (long long x = first; x < last; ++x) {
    for (int j = 0; j < ny; ++j) {
      b[j] = run->img[x + static_cast<long long>(j) * nx];
      ref[j] = run->r[x + static_cast<long long>(j) * nx];
    }
    l.line = ref;
    const int rr = fft_line(&l);
    l.line = b;
    if (rr != 0 || fft_line(&l) != 0) {
      run->failed.store(1, std::memory_order_relaxed);
      continue;
    }
    homodyne_phase_correct(b, ref, ny);
    for (int j = 0; j < ny; ++j) run->img[x + static_cast<long long>(j) * nx] = b[j];
  }
  vtx_free(s);
}

}  // namespace

int halfscan_recon(const ComplexD *a, int16_t nx, int16_t n_acq, int16_t ny, int filt_type,
                   ComplexD *img, float *f2) {
  const long long n = static_cast<long long>(nx) * ny;
  SamplePos *pos = static_cast<SamplePos *>(vtx_malloc(n_acq * sizeof(SamplePos)));
  float *w = static_cast<float *>(vtx_malloc(ny * sizeof(float)));
  float *f1 = static_cast<float *>(vtx_malloc(ny * sizeof(float)));
  ComplexD *r = static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(n) * sizeof(ComplexD)));
  FftManager *managers = nullptr;
  int made = 0;  // managers initialised
  int result = 0;
  if (pos == nullptr || w == nullptr || f1 == nullptr || r == nullptr) {
    std::fprintf(stderr, "halfscan: could not allocate the working arrays\n");
    result = -1;
    goto done;
  }

  // The acquired lines are the first n_acq lines of the grid.
  for (int s = 0; s < n_acq; ++s) pos[s] = SamplePos{static_cast<float>(s), 0.0f};
  if (kspace_density_weights(pos, pos, n_acq, 1, 1, ny, w) != 0) {
    result = -1;
    goto done;
  }
  HomodyneCentre centre;
  if (homodyne_design(w, ny, filt_type, f2, &centre) != 0) {
    result = kHalfscanNarrowCentre;
    goto done;
  }
  gauss_window(centre.K, centre.m, ny, f1);

  {
    const int workers = vtx_pool_workers((ny > nx ? ny : nx) / kGrain + 1);
    managers = static_cast<FftManager *>(
        vtx_calloc(static_cast<std::size_t>(workers), sizeof(FftManager)));
    for (int i = 0; managers != nullptr && i < workers; ++i, ++made)
      if (fft_manager_init(&managers[i]) != 0) break;
    if (managers == nullptr || made < workers) {
      result = -1;
      goto done;
    }
    HomodyneRun run{a, img, r, f1, f2, nx, ny, n_acq, managers, {0}};
    vtx_pool_ranges(ny, kGrain, workers, weigh_and_transform_lines, &run);
    if (run.failed.load() == 0)
      vtx_pool_ranges(nx, kGrain, workers, transform_and_correct_columns, &run);
    if (run.failed.load() != 0) result = -1;
  }

done:
  for (int i = 0; i < made; ++i) fft_manager_post(&managers[i]);
  vtx_free(managers);
  vtx_free(r);
  vtx_free(f1);
  vtx_free(w);
  vtx_free(pos);
  return result;
}
