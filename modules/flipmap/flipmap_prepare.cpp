/*
 * Turns multi-coil k-space into a normalised B1 series held in r. Coils are summed line by line
 * with a sine weight along the readout, and each Nx x Ny slice is shifted and backward
 * transformed. Each voxel's magnitude over its Nt frames gives two masks, and every voxel inside
 * the final mask is divided by that magnitude. Prepare carries the buffers all stages share, and
 * each stage finishes before the next, since each reads what the one before wrote to r or m. Every
 * sum runs in a fixed order, so results do not depend on how ranges are split.
 */
#include "flipmap_prepare.h"

#include <cmath>
#include <cstdio>

#include "fft/fft_manager.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

struct Prepare {
  const ComplexD *k;
  const FlipmapSizes *sz;
  const double *w;
  ComplexD *c;
  // One entry per worker index of the slice stage, each planned for an Nx x Ny backward transform.
  FftManager *managers;  // per worker, the plan made
  double *m;
  const uint8_t *f;
};

// C = w[x] * (sum over coils, in coil order) / Nc, for readout lines
// [first, last).
void combine_coils(void *ctx, long long first, long long last, int) {
  const Prepare *p = static_cast<const Prepare *>(ctx);
  const FlipmapSizes *sz = p->sz;
  const ComplexD *k = p->k;
  const double *w = p->w;
  ComplexD *c = p->c;
  const long long nx = sz->Nx;
  // A line is one readout at fixed y, z and t; c holds each line once, and k repeats the whole set
  // for each coil.
  const long long lines = static_cast<long long>(sz->Ny) * sz->Nz * sz->Nt;
  const long long coil_stride = nx * lines;
  const double nc = static_cast<double>(sz->Nc);
  for (long long l = first; l < last; ++l) {
    ComplexD *out = c + l * nx;
    for (long long x = 0; x < nx; ++x) out[x] = ComplexD{0.0, 0.0};
    for (int coil = 0; coil < sz->Nc; ++coil) {
      const ComplexD *in = k + coil * coil_stride + l * nx;
      for (long long x = 0; x < nx; ++x) {
        out[x].re += in[x].re;
        out[x].im += in[x].im;
      }
    }
    // The sine weight and the division by Nc come after the full coil sum; with Nx = 4, w is 0,
    // 0.707, 1, 0.707.
    for (long long x = 0; x < nx; ++x) {
      out[x].re = out[x].re * w[x] / nc;
      out[x].im = out[x].im * w[x] / nc;
    }
  }
}

// Slices [first, last) of the combined series, centred and transformed.
void reconstruct_slices(void *ctx, long long first, long long last, int worker) {
  const Prepare *p = static_cast<const Prepare *>(ctx);
  const long long plane = static_cast<long long>(p->sz->Nx) * p->sz->Ny;
  for (long long s = first; s < last; ++s) {
    // The worker's own plan is used, so this stage must run with no more workers than were
    // planned.
    fftshift_2d(p->c + s * plane, p->sz->Nx, p->sz->Ny);
    run_2dfft(&p->managers[worker], p->sz->Nx, p->sz->Ny, p->c + s * plane, 'b');
  }
}

// M = sqrt(sum over the series of |C|^2), in series order, for voxels
// [first, last).
void series_magnitude(void *ctx, long long first, long long last, int) {
  const Prepare *p = static_cast<const Prepare *>(ctx);
  const long long voxels = static_cast<long long>(p->sz->Nx) * p->sz->Ny * p->sz->Nz;
  double *m = p->m;
  for (long long v = first; v < last; ++v) m[v] = 0.0;
  // Frames outer and voxels inner keeps memory access sequential, while each voxel still adds its
  // frames in order from t = 0.
  for (int t = 0; t < p->sz->Nt; ++t) {
    const ComplexD *frame = p->c + t * voxels;
    for (long long v = first; v < last; ++v)
      m[v] += frame[v].re * frame[v].re + frame[v].im * frame[v].im;
  }
  for (long long v = first; v < last; ++v) m[v] = std::sqrt(m[v]);
}

// Every frame of voxels [first, last) divided by its magnitude, or 0
// outside the mask.
void normalise_series(void *ctx, long long first, long long last, int) {
  const Prepare *p = static_cast<const Prepare *>(ctx);
  const long long voxels = static_cast<long long>(p->sz->Nx) * p->sz->Ny * p->sz->Nz;
  for (int t = 0; t < p->sz->Nt; ++t) {
    ComplexD *frame = p->c + t * voxels;
    for (long long v = first; v < last; ++v) {
      // Voxels outside f or with zero magnitude become 0; the others end with unit
      // root-sum-of-squares over their frames.
      if (p->f[v] == 0 || p->m[v] == 0.0) {
        frame[v] = ComplexD{0.0, 0.0};
      } else {
        frame[v].re /= p->m[v];
        frame[v].im /= p->m[v];
      }
    }
  }
}

constexpr long long kGrain = 4096;  // lines or voxels per job

}  // namespace

// a marks voxels whose magnitude is at least thr times the largest, and f keeps the a voxels that
// have at least 3 of their 8 in-plane neighbours also in a. Neighbours wrap around the slice
// edges, so x = 0 sees x = Nx - 1. When all magnitudes are 0 the level is 0, so every voxel is in
// a.
void flipmap_masks(const double *m, int Nx, int Ny, int Nz, float thr, uint8_t *a, uint8_t *f) {
  const long long plane = static_cast<long long>(Nx) * Ny, voxels = plane * Nz;
  double mmax = 0.0;
  for (long long v = 0; v < voxels; ++v)
    if (m[v] > mmax) mmax = m[v];
  const double level = static_cast<double>(thr) * mmax;
  for (long long v = 0; v < voxels; ++v) a[v] = m[v] >= level ? 1 : 0;
  for (int z = 0; z < Nz; ++z) {
    const uint8_t *az = a + z * plane;
    uint8_t *fz = f + z * plane;
    for (int y = 0; y < Ny; ++y) {
      const int ym = y == 0 ? Ny - 1 : y - 1, yp = y == Ny - 1 ? 0 : y + 1;
      for (int x = 0; x < Nx; ++x) {
        const long long v = x + static_cast<long long>(y) * Nx;
        if (az[v] == 0) {
          fz[v] = 0;
          continue;
        }
        const int xm = x == 0 ? Nx - 1 : x - 1, xp = x == Nx - 1 ? 0 : x + 1;
        const uint8_t *rm = az + static_cast<long long>(ym) * Nx;
        const uint8_t *r0 = az + static_cast<long long>(y) * Nx;
        const uint8_t *rp = az + static_cast<long long>(yp) * Nx;
        const int count = rm[xm] + rm[x] + rm[xp] + r0[xm] + r0[xp] + rp[xm] + rp[x] + rp[xp];
        // A voxel with two or fewer marked neighbours, as inside a one-voxel-wide line, drops out.
        fz[v] = count >= 3 ? 1 : 0;
      }
    }
  }
}

int flipmap_prepare(const ComplexD *k, const FlipmapSizes *sz, float thr, ComplexD *r) {
  const long long plane = static_cast<long long>(sz->Nx) * sz->Ny;
  const long long voxels = plane * sz->Nz;
  // Nz * Nt planes are transformed.
  const long long slices = static_cast<long long>(sz->Nz) * sz->Nt;
  double *w = static_cast<double *>(vtx_malloc(static_cast<std::size_t>(sz->Nx) * sizeof(double)));
  double *m = static_cast<double *>(vtx_malloc(static_cast<std::size_t>(voxels) * sizeof(double)));
  uint8_t *a = static_cast<uint8_t *>(vtx_calloc(static_cast<std::size_t>(voxels), 1));
  uint8_t *f = static_cast<uint8_t *>(vtx_calloc(static_cast<std::size_t>(voxels), 1));
  FftManager managers[kVtxMaxWorkers] = {};
  // Slice-stage workers: at most one per slice and at most kVtxMaxWorkers, the size of managers.
  const int workers = vtx_pool_workers(slices > kVtxMaxWorkers ? kVtxMaxWorkers
                                                                : static_cast<int>(slices));
  bool planned = true;
  // Planning stops at the first failure; with an empty plane no plan is made.
  for (int i = 0; i < workers && planned; ++i)
    planned = fft_manager_init(&managers[i]) == 0 &&
              (plane == 0 || alloc_2dfft(&managers[i], sz->Nx, sz->Ny, 'b') >= 0);
  int result = -1;
  // A failed plan also leaves result at -1, but without a message.
  if (w == nullptr || m == nullptr || a == nullptr || f == nullptr) {
    std::fprintf(stderr, "Error: flipmap could not allocate its masks.\n");
  } else if (planned) {
    for (int x = 0; x < sz->Nx; ++x) w[x] = std::sin(x * 3.141592654 / sz->Nx);
    // r holds the combined series, reconstructed and normalised in place.
    Prepare p{k, sz, w, r, managers, m, f};
    const long long lines = static_cast<long long>(sz->Ny) * slices;
    // Lines go in jobs of kGrain / 16 = 256 and voxels in jobs of 4096.
    vtx_pool_ranges(lines, kGrain / 16, kVtxMaxWorkers, combine_coils, &p);
    vtx_pool_ranges(slices, 1, workers, reconstruct_slices, &p);
    vtx_pool_ranges(voxels, kGrain, kVtxMaxWorkers, series_magnitude, &p);
    // Runs on the calling thread between the magnitude and normalise stages, since it needs the
    // maximum over all voxels.
    flipmap_masks(m, sz->Nx, sz->Ny, sz->Nz, thr, a, f);
    vtx_pool_ranges(voxels, kGrain, kVtxMaxWorkers, normalise_series, &p);
    result = 0;
  }
  // Each worker's manager is released on every path, whether result is 0 or -1.
  for (int i = 0; i < workers; ++i) fft_manager_post(&managers[i]);
  vtx_free(w);
  vtx_free(m);
  vtx_free(a);
  vtx_free(f);
  return result;
}
