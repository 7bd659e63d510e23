/*
 * Estimates per-coil sensitivity maps from multi-coil k-space lines. The acquired lines are
 * completed onto an N x M grid (undersampled lists), placed on it, or read in place, and the line
 * mask built along the way fixes a central block. A Gaussian window of a rows is applied to each
 * coil into out, and each coil is shifted and backward transformed in place. Each coil image is
 * then normalised against the root-sum-of-squares image, optionally with a histogram-threshold
 * mask. Per-coil work runs on the pool, but every sum over coils runs in coil order.
 */
#include "coilsens_estimate.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "coilsens_complete.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

// Coils per batch: L = 20 gives two batches, coils 0 to 15 and 16 to 19, each run to completion
// before the next batch is filled.
constexpr int kChunk = 16;  // coils per batch of jobs
// Histogram bins used to find the mask threshold.
constexpr int kBins = 8;

// True only for the list 0, 1, ..., N-1, the one case where k already is the N-row grid and can be
// read in place.
bool lines_are_the_grid(const int *lines, int nY, int N) {
  if (nY != N) return false;
  for (int i = 0; i < nY; ++i)
    if (lines[i] != i) return false;
  return true;
}

// Acquired line i of k (nY x M per coil) to row lines[i] of an N x M grid.
void place_lines_fastest(const ComplexD *k, const KspaceGeometry *g, const int *lines,
                         ComplexD *grid) {
  // Rows not listed are never written, so grid must already be zero; cj runs over column and coil
  // together, both of which come after the rows in memory.
  const std::size_t nY = g->nY, N = g->N;
  for (std::size_t cj = 0; cj < static_cast<std::size_t>(g->M) * g->L; ++cj)
    for (std::size_t i = 0; i < nY; ++i) grid[lines[i] + N * cj] = k[i + nY * cj];
}

// The windowing and the normalisation run per coil, in batches of up to
// kChunk coils whose jobs the pool shares out.
void run_window_job(void *ctx, int j, int worker) {
  // The worker number is stored in the job before the call, since the job record is the routine's
  // only input.
  WindowJob *job = static_cast<WindowJob *>(ctx) + j;
  job->worker = worker;
  coilsens_window_lines(job);
}

void run_normalize_job(void *ctx, int j, int worker) {
  NormalizeJob *job = static_cast<NormalizeJob *>(ctx) + j;
  job->worker = worker;
  coilsens_normalize(job);
}

void window_coils(ComplexD *out, const ComplexD *in, int in_rows, const KspaceGeometry *g,
                  const double *window, int a, int d) {
  const std::size_t slice = static_cast<std::size_t>(g->N) * g->M;
  // The input has nY rows when read in place and N when taken from the grid, so its coil stride
  // differs from out's.
  const std::size_t in_slice = static_cast<std::size_t>(in_rows) * g->M;
  // L * 0.0625, truncated, plus one gives L / 16 + 1 batches.
  const int chunks = static_cast<int>(g->L * 0.0625) + 1;
  for (int chunk = 0; chunk < chunks; ++chunk) {
    WindowJob jobs[kChunk];
    int n = 0;
    for (int c = chunk * kChunk; c < g->L && n < kChunk; ++c, ++n)
      jobs[n] = WindowJob{out + slice * c, g->N, in + in_slice * c, in_rows, d, window, a, g->M, 0};
    // Each batch finishes before the loop moves on, so the stack array jobs outlives every use of
    // it.
    vtx_pool_run(n, vtx_pool_workers(n), run_window_job, jobs);
  }
}

void normalize_coils(ComplexD *out, const KspaceGeometry *g, const double *rss,
                     const unsigned char *mask) {
  const std::size_t slice = static_cast<std::size_t>(g->N) * g->M;
  const int chunks = static_cast<int>(g->L * 0.0625) + 1;
  for (int chunk = 0; chunk < chunks; ++chunk) {
    NormalizeJob jobs[kChunk];
    int n = 0;
    for (int c = chunk * kChunk; c < g->L && n < kChunk; ++c, ++n)
      jobs[n] = NormalizeJob{out + slice * c, rss, mask, g->N * g->M, 0};
    vtx_pool_run(n, vtx_pool_workers(n), run_normalize_job, jobs);
  }
}

// Coil c's low-resolution image, through its worker's manager.
struct ImageRun {
  ComplexD *out;
  int N, M;
  FftManager **managers;
  int *result;  // per coil
};

void coil_image(void *ctx, int c, int worker) {
  const ImageRun *run = static_cast<const ImageRun *>(ctx);
  ComplexD *slice = run->out + static_cast<std::size_t>(run->N) * run->M * c;
  fftshift_2d(slice, run->N, run->M);
  // The transform's status is kept per coil and checked only after every coil has run.
  run->result[c] = run_2dfft(run->managers[worker], run->N, run->M, slice, 'b');
}

// The coil images, then their root-sum-of-squares, summed in coil order
// whatever ran them. 0, or -1 when a transform was refused.
int coil_images(ComplexD *out, const KspaceGeometry *g, FftManager *fft, double *rss) {
  const int N = g->N, M = g->M, L = g->L;
  const std::size_t pixels = static_cast<std::size_t>(N) * M;
  const int workers = vtx_pool_workers(L);
  FftManager extra[kVtxMaxWorkers];
  FftManager *managers[kVtxMaxWorkers];
  // At least one int, even when L is 0.
  int *result = static_cast<int *>(vtx_calloc(L > 0 ? L : 1, sizeof(int)));
  if (result == nullptr) {
    std::fprintf(stderr, " could not alloc Abs image\n");
    return -1;
  }
  // Worker 0 uses the caller's manager; workers 1 and up get their own, set up here and released
  // after the run, so concurrent transforms never share a manager.
  managers[0] = fft;
  for (int w = 1; w < workers; ++w) {
    fft_manager_init(&extra[w]);
    managers[w] = &extra[w];
  }
  ImageRun run{out, N, M, managers, result};
  vtx_pool_run(L, workers, coil_image, &run);
  for (int w = 1; w < workers; ++w) fft_manager_post(&extra[w]);
  int status = 0;
  // Power is added in coil order after the parallel run, so rss does not depend on which worker
  // did which coil; the first failed coil stops the sum.
  for (int c = 0; c < L && status == 0; ++c) {
    if (result[c] != 0) {
      status = -1;
      break;
    }
    coilsens_add_power(rss, out + pixels * c, static_cast<int>(pixels));
  }
  vtx_free(result);
  if (status != 0) return -1;
  // rss holds sums of squares until here.
  for (std::size_t p = 0; p < pixels; ++p) rss[p] = std::sqrt(rss[p]);
  return 0;
}

}  // namespace

int coilsens_estimate(const ComplexD *k, const KspaceGeometry *geom, const int *lines,
                      ComplexD *out, FftManager *fft, int mask) {
  const int M = geom->M, N = geom->N, L = geom->L, nY = geom->nY;
  const std::size_t pixels = static_cast<std::size_t>(N) * M;
  int result = -1;
  double *abs_image = nullptr;
  unsigned char *line_mask = nullptr;
  ComplexD *grid = nullptr;
  double *window = nullptr;
  unsigned char *pixel_mask = nullptr;
  const ComplexD *in = k;
  int in_rows = nY;
  int K = 0, a = 0, d = 0;

  // out is cleared before any allocation, so it is zero on every failure path as well.
  for (std::size_t p = 0; p < pixels * L; ++p) out[p] = ComplexD{0.0, 0.0};
  // Zeroed because coil_images only adds power into it.
  abs_image = static_cast<double *>(vtx_calloc(pixels, sizeof(double)));
  if (abs_image == nullptr) {
    std::fprintf(stderr, " could not alloc Abs image\n");
    goto done;
  }
  // One byte per grid row, set for rows that hold data.
  line_mask = static_cast<unsigned char *>(vtx_calloc(N, 1));
  if (line_mask == nullptr) {
    std::fprintf(stderr, " could not alloc bins array\n");
    goto done;
  }

  // Undersampled lists are completed into a full grid, which also fills line_mask.
  if (coilsens_undersampled(lines, nY)) {
    grid = static_cast<ComplexD *>(vtx_calloc(pixels * L, sizeof(ComplexD)));
    if (grid == nullptr) {
      std::fprintf(stderr, " could not alloc Output array \n");
      goto done;
    }
    if (coilsens_complete(k, geom, lines, grid, line_mask) != 0) goto done;
    in = grid;
    in_rows = N;
  } else {
    for (int i = 0; i < nY; ++i) line_mask[lines[i]] = 1;
    // Any other list is put on the grid first, so that the block rows are
    // grid lines and never rows beyond the nY of the data.
    if (!lines_are_the_grid(lines, nY, N)) {
      grid = static_cast<ComplexD *>(vtx_calloc(pixels * L, sizeof(ComplexD)));
      if (grid == nullptr) {
        std::fprintf(stderr, " could not alloc Output array \n");
        goto done;
      }
      place_lines_fastest(k, geom, lines, grid);
      in = grid;
      in_rows = N;
    }
  }

  // K, a and d come from the rows marked in line_mask; the mask is then freed and nulled so the
  // exit path does not free it again.
  coilsens_central_block(line_mask, N, &K, &a, &d);
  vtx_free(line_mask);
  line_mask = nullptr;

  window = static_cast<double *>(vtx_malloc(static_cast<std::size_t>(a) * M * sizeof(double)));
  if (window == nullptr) {
    std::fprintf(stderr, " could not alloc 2D window\n");
    goto done;
  }
  coilsens_gauss_window(window, a, M);
  window_coils(out, in, in_rows, geom, window, a, d);

  // Fills abs_image with the RSS image; a refused transform ends the call with -1.
  if (coil_images(out, geom, fft, abs_image) != 0) goto done;

  if (mask) {
    pixel_mask = static_cast<unsigned char *>(vtx_malloc(pixels));
    if (pixel_mask == nullptr) {
      std::fprintf(stderr, " could not alloc mask memory\n");
      goto done;
    }
    int histogram[kBins];
    double threshold = 0.0;
    // The threshold comes from an 8-bin histogram of the RSS; without mask, pixel_mask stays null
    // and is passed on as such.
    coilsens_histogram_threshold(abs_image, static_cast<int>(pixels), kBins, histogram, &threshold);
    coilsens_mask(abs_image, N, M, 1, threshold, pixel_mask);
  }
  normalize_coils(out, geom, abs_image, pixel_mask);
  result = 0;

// Every pointer starts null and result starts at -1, so each goto and the normal end share these
// frees; result is 0 only when every step ran.
done:
  vtx_free(pixel_mask);
  vtx_free(window);
  vtx_free(grid);
  vtx_free(line_mask);
  vtx_free(abs_image);
  return result;
}
