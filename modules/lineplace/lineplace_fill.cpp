/*
 * Fills nz k-space slices of nx by ny points from n_acq acquired lines per slice, then divides
 * each grid row by its density weight. The weights depend only on pos, so lineplace_fill computes
 * them once and shares them read-only with the pool jobs, one job per slice. If the weights cannot
 * be made, b is zeroed and -1 returned.
 */
#include "lineplace_fill.h"

#include <cstdio>
#include <cstring>

#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

// Read-only context shared by all jobs; job z writes only slice z of b, so jobs never overlap.
struct FillRun {
  const ComplexD *a;
  const SamplePos *pos;
  const float *w;
  int16_t n_acq, nx, ny;
  ComplexD *b;
};

// Job z places and weights slice z.
void fill_slice(void *ctx, int z, int) {
  const FillRun *run = static_cast<const FillRun *>(ctx);
  const int nx = run->nx, ny = run->ny;
  const long long slice_in = static_cast<long long>(nx) * run->n_acq;
  const long long slice_out = static_cast<long long>(nx) * ny;
  ComplexD *slice = run->b + z * slice_out;
  kspace_place_lines(run->nx, run->ny, 1, run->n_acq, 1, 0, 0, run->pos, run->pos,
                     run->a + z * slice_in, slice);
  for (int l = 0; l < ny; ++l) {
    // A zero weight is skipped to avoid dividing by zero, which leaves that row as placed.
    if (run->w[l] == 0.0f || run->w[l] == 1.0f) continue;  // empty, or unchanged by 1
    const double d = run->w[l];
    ComplexD *line = slice + static_cast<long long>(l) * nx;
    for (int j = 0; j < nx; ++j) {
      line[j].re /= d;
      line[j].im /= d;
    }
  }
}

}  // namespace

int lineplace_fill(const ComplexD *a, const SamplePos *pos, int16_t n_acq, int16_t nx, int16_t ny,
                   int16_t nz, ComplexD *b) {
  const long long slice_out = static_cast<long long>(nx) * ny;
  float *w = static_cast<float *>(vtx_malloc(static_cast<std::size_t>(ny) * sizeof(float)));
  if (w == nullptr || kspace_density_weights(pos, pos, n_acq, 1, 1, ny, w) != 0) {
    if (w == nullptr) std::fprintf(stderr, "lineplace: could not allocate the density weights\n");
    // All nx*ny*nz values of b are zeroed on failure, so the output is still fully defined.
    std::memset(b, 0, static_cast<std::size_t>(slice_out * nz) * sizeof(ComplexD));
    vtx_free(w);
    return -1;
  }
  FillRun run{a, pos, w, n_acq, nx, ny, b};
  vtx_pool_run(nz, vtx_pool_workers(nz), fill_slice, &run);
  vtx_free(w);
  return 0;
}
