#include "sense_unmix.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

void sense_alias_table(int Ny, int R, AliasShift *table) {
  for (int m = 0; m < R; ++m) {
    table[m].t = static_cast<float>(m) * static_cast<float>(Ny) / static_cast<float>(R);
    table[m].tz = 0.0f;
    // trunc(t) as it would be in exact arithmetic: single precision holds
    // m*Ny exactly only up to 2^24, and a shift one row short would pick
    // the wrong member.
    table[m].dy = m * (Ny / R);
  }
}

namespace {

// Job j solves the groups of image column x = j; the groups of one column
// write only their own members' coefficients.
struct UnmixRun {
  int Nx, Ny, L, R;
  float tau;
  const AliasShift *alias;
  const ComplexD *W;
  double *coef;
  SenseSystem *systems;  // one per worker
  uint16_t *active;      // R per worker, each worker's on cache lines of its own
  std::ptrdiff_t active_stride;
  int8_t *status;        // per group: a column's groups side by side, y + (Ny/R)*x
};

void unmix_column(void *ctx, int x, int worker) {
  const UnmixRun *run = static_cast<const UnmixRun *>(ctx);
  const int Nx = run->Nx, L = run->L, R = run->R;
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(Nx) * run->Ny;
  const std::size_t block = 2 * static_cast<std::size_t>(L);
  const AliasShift *alias = run->alias;
  SenseSystem &sys = run->systems[worker];
  uint16_t *active = run->active + run->active_stride * worker;
  // The members of group y sit at y + m*(Ny/R): rows 0 .. Ny/R-1 lead.
  for (int y = 0; y < run->Ny / R; ++y) {
    int D = 0;
    for (int m = 0; m < R; ++m) {
      const std::ptrdiff_t p = x + Nx * static_cast<std::ptrdiff_t>(y + alias[m].dy);
      double power = 0.0;
      for (int q = 0; q < L; ++q) {
        const ComplexD s = run->W[p + plane * q];
        power += s.re * s.re + s.im * s.im;
      }
      active[m] = power != 0.0;
      D += active[m];
    }
    for (int i = 0; i < 2 * L; ++i)
      for (int j = 0; j < 2 * R; ++j) sys.A[i][j] = 0.0;
    for (int i = 0; i < 2 * R; ++i)
      for (int j = 0; j < 2 * L; ++j) sys.P[i][j] = 0.0;
    for (int m = 0, j = 0; m < R; ++m) {
      const std::ptrdiff_t p = x + Nx * static_cast<std::ptrdiff_t>(y + alias[m].dy);
      if (!active[m]) continue;
      for (int q = 0; q < L; ++q) {
        const ComplexD s = run->W[p + plane * q];
        sys.A[q][j] = s.re;
        sys.A[q][D + j] = -s.im;
        sys.A[L + q][j] = s.im;
        sys.A[L + q][D + j] = s.re;
      }
      ++j;
    }

    const int status = sense_group_unmix(&sys, D, run->tau);
    run->status[y + static_cast<std::ptrdiff_t>(run->Ny / R) * x] = static_cast<int8_t>(status);
    if (status < 0) return;
    for (int m = 0, j = 0; m < R; ++m) {
      const std::ptrdiff_t p = x + Nx * static_cast<std::ptrdiff_t>(y + alias[m].dy);
      double *out = run->coef + block * p;
      if (active[m]) {
        for (std::size_t k = 0; k < block; ++k) out[k] = sys.P[j][k];
        ++j;
      } else {
        for (std::size_t k = 0; k < block; ++k) out[k] = 0.0;
      }
    }
  }
}

}  // namespace

int sense_unmix_coefficients(int Nx, int Ny, int slices, int L, float tau, int R,
                             const AliasShift *alias, const ComplexD *W, double *coef) {
  (void)slices;  // one slice: every tz is 0
  const std::ptrdiff_t groups = static_cast<std::ptrdiff_t>(Nx) * (Ny / R);
  const int workers = vtx_pool_workers(Nx);
  SenseSystem systems[kVtxMaxWorkers] = {};
  int8_t *status = static_cast<int8_t *>(vtx_calloc(groups, sizeof(int8_t)));
  // A line's worth of slack between workers: no two write one cache line.
  const std::ptrdiff_t active_stride = (R + 31) / 32 * 32 + 32;
  uint16_t *active = static_cast<uint16_t *>(
      vtx_calloc(static_cast<std::size_t>(active_stride) * workers, sizeof(uint16_t)));
  bool ready = status != nullptr && active != nullptr;
  for (int w = 0; w < workers && ready; ++w) ready = sense_system_init(&systems[w], L, R) == 0;
  int result = 0;
  if (!ready) {
    std::fprintf(stderr, "Error: sense_unmix_coefficients could not allocate its work arrays\n");
    result = -1;
  } else {
    UnmixRun run{Nx, Ny, L, R, tau, alias, W, coef, systems, active, active_stride, status};
    vtx_pool_run(Nx, workers, unmix_column, &run);
    // Reported here, in the order of the groups, whatever ran them.
    int failed = 0;
    for (int x = 0; x < Nx && result == 0; ++x) {
      for (int y = 0; y < Ny / R; ++y) {
        const int s = status[y + static_cast<std::ptrdiff_t>(Ny / R) * x];
        if (s < 0) {
          std::fprintf(stderr,
                       "Error: sense_unmix_coefficients could not allocate its work arrays\n");
          result = -1;
          break;
        }
        if (s == 1) {
          std::printf("\t\tsvd failed at point (%d,%d,%d)\n", x, y, 0);
          ++failed;
        }
      }
    }
    if (failed > 0)
      std::printf("\t\tsvd failed at %d locations out of %d\n", failed,
                  static_cast<int>(static_cast<std::ptrdiff_t>(Nx) * Ny / R));
    std::fflush(stdout);
  }
  for (int w = 0; w < workers; ++w) sense_system_post(&systems[w]);
  vtx_free(status);
  vtx_free(active);
  return result;
}

namespace {

constexpr std::ptrdiff_t kPixelsPerJob = 2048;

struct ApplyRun {
  std::ptrdiff_t plane;
  int Nf, L;
  const ComplexD *S;
  const double *coef;
  ComplexD *img;
};

// Job j: every frame of pixels j*kPixelsPerJob and on.
void apply_pixels(void *ctx, int j, int) {
  const ApplyRun *run = static_cast<const ApplyRun *>(ctx);
  const std::ptrdiff_t plane = run->plane;
  const std::ptrdiff_t volume = plane * run->Nf;
  const int L = run->L;
  const std::size_t block = 2 * static_cast<std::size_t>(L);
  const std::ptrdiff_t first = j * kPixelsPerJob;
  const std::ptrdiff_t last = first + kPixelsPerJob < plane ? first + kPixelsPerJob : plane;
  for (std::ptrdiff_t p = first; p < last; ++p) {
    const double *a = run->coef + block * p;  // real parts
    const double *b = a + L;                  // negated imaginary parts
    for (int f = 0; f < run->Nf; ++f) {
      const std::ptrdiff_t k = p + plane * f;
      double re = 0.0, im = 0.0;
      for (int q = 0; q < L; ++q) {
        const ComplexD s = run->S[k + volume * q];
        re += a[q] * s.re + b[q] * s.im;
        im += a[q] * s.im - b[q] * s.re;
      }
      run->img[k] = ComplexD{re, im};
    }
  }
}

}  // namespace

void sense_apply_unmix(int Nx, int Ny, int slices, int Nf, int L, const ComplexD *S,
                       const double *coef, ComplexD *img) {
  (void)slices;
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(Nx) * Ny;
  const int jobs = static_cast<int>((plane + kPixelsPerJob - 1) / kPixelsPerJob);
  ApplyRun run{plane, Nf, L, S, coef, img};
  vtx_pool_run(jobs, vtx_pool_workers(jobs), apply_pixels, &run);
}
