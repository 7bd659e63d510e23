#include "grappa/grappa_calibrate.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

#include "grappa/grappa_internal.h"
#include "linalg/cmplx.h"
#include "parallel/vtx_pool.h"

namespace {

// Fit rows per ACS line, from the centre of the readout.
int calibration_width(int M, float radius) {
  if (radius > 0.0f && radius <= 1.0f) return static_cast<int>(static_cast<float>(M) * radius);
  return M / 4;
}

// ky*kx*L, or -1 when it does not fit an int.
int source_count(int ky, int kx, int L) {
  int64_t n = static_cast<int64_t>(ky) * kx;
  if (n > INT_MAX) return -1;
  n *= L;
  return n > INT_MAX ? -1 : static_cast<int>(n);
}

struct SourceFill {
  const KspaceGeometry *g;
  const ComplexD *kspace;
  int ky;
  const int *yoff;
  int kx;
  const int *xoff;
  int nacs;
  const int *acs;
  int ncols;
  int nsrc;
  ComplexD *A, *AH;
};

// Source columns u of A in [first, last): line offset l, coil cc and
// readout offset k of u = l + ky*(cc + L*k).
void fill_columns(void *ctx, long long first, long long last, int) {
  const SourceFill *f = static_cast<const SourceFill *>(ctx);
  const int M = f->g->M, N = f->g->N, L = f->g->L, ky = f->ky, ncols = f->ncols;
  const int64_t nrows = static_cast<int64_t>(ncols) * f->nacs;
  const int x0 = (M - ncols) / 2;
  for (long long u = first; u < last; ++u) {
    const int l = static_cast<int>(u % ky);
    const int cc = static_cast<int>(u / ky % L);
    const int k = static_cast<int>(u / ky / L);
    ComplexD *a = f->A + nrows * u;
    for (int i = 0; i < f->nacs; ++i) {
      const int line = grappa_wrap(static_cast<int64_t>(f->acs[i]) + f->yoff[l], N);
      const ComplexD *src = f->kspace + static_cast<int64_t>(M) * (line + static_cast<int64_t>(N) * cc);
      ComplexD *row = a + static_cast<int64_t>(ncols) * i;
      for (int col = 0; col < ncols; ++col)
        row[col] = src[grappa_wrap(static_cast<int64_t>(x0) + f->xoff[k] + col, M)];
    }
  }
}

// Tiles of AH = A^H over the rows [first, last) of A, so that both sides
// stay in cache.
constexpr int kTile = 32;

void fill_conjugate(void *ctx, long long first, long long last, int) {
  const SourceFill *f = static_cast<const SourceFill *>(ctx);
  const int nsrc = f->nsrc;
  const int64_t nrows = static_cast<int64_t>(f->ncols) * f->nacs;
  for (int64_t r0 = first; r0 < last; r0 += kTile) {
    const int64_t r1 = r0 + kTile < last ? r0 + kTile : last;
    for (int u0 = 0; u0 < nsrc; u0 += kTile) {
      const int u1 = u0 + kTile < nsrc ? u0 + kTile : nsrc;
      for (int64_t r = r0; r < r1; ++r)
        for (int u = u0; u < u1; ++u) {
          const ComplexD v = f->A[r + nrows * u];
          f->AH[u + static_cast<int64_t>(nsrc) * r] = ComplexD{v.re, -v.im};
        }
    }
  }
}

// Writes A (nrows x nsrc) and AH = A^H (nsrc x nrows): columns of A, then
// row ranges of AH, on the workers.
void fill_source_matrices(const KspaceGeometry *g, const ComplexD *kspace, int ky, const int *yoff,
                          int kx, const int *xoff, int nacs, const int *acs, int ncols, int nsrc,
                          ComplexD *A, ComplexD *AH) {
  SourceFill f{g, kspace, ky, yoff, kx, xoff, nacs, acs, ncols, nsrc, A, AH};
  vtx_pool_ranges(nsrc, 4, kVtxMaxWorkers, fill_columns, &f);
  vtx_pool_ranges(static_cast<long long>(ncols) * nacs, 8 * kTile, kVtxMaxWorkers, fill_conjugate,
                  &f);
}

}  // namespace

namespace {

// b: the target samples of the job's fit rows, in fit-row order.
void gather_target(const FitJob *job, ComplexD *b) {
  const KspaceGeometry *g = job->geom;
  const int M = g->M, N = g->N;
  const int ncols = job->ncols;
  const int x0 = (M - ncols) / 2;
  const ComplexD *coil = job->kspace + static_cast<int64_t>(M) * N * job->c;
  for (int i = 0; i < job->nacs; ++i) {
    const int line = grappa_wrap(static_cast<int64_t>(job->acs[i]) - job->o, N);
    const ComplexD *src = coil + static_cast<int64_t>(M) * line;
    ComplexD *row = b + static_cast<int64_t>(ncols) * i;
    for (int col = 0; col < ncols; ++col)
      row[col] = src[grappa_wrap(static_cast<int64_t>(x0) + col + job->m, M)];
  }
}

// Targets fitted together, at most this many at a time.
constexpr int kTargets = 8;

// The fits of count jobs of one pattern (same AH and X), each bit for bit
// what grappa_fit_target gives it: their products with AH and X share each
// pass over those matrices. A job whose scratch fails is reported and keeps
// its cleared column. Returns 0, or -1 when some job failed.
int fit_targets(FitJob *jobs, int count) {
  const int nrows = jobs[0].ncols * jobs[0].nacs;
  const int nsrc = jobs[0].ky * jobs[0].kx * jobs[0].geom->L;
  ComplexD *b[kTargets] = {}, *xb[kTargets] = {}, *w[kTargets];
  int n = 0, rc = 0;
  for (int k = 0; k < count; ++k) {
    b[n] = grappa_alloc_cmplx(nrows, false);
    if (b[n] == nullptr) {
      std::fprintf(stderr, " could not alloc b array\n");
      rc = -1;
      continue;
    }
    xb[n] = grappa_alloc_cmplx(nsrc, false);
    if (xb[n] == nullptr) {
      std::fprintf(stderr, " could not alloc Xb array\n");
      vtx_free(b[n]);
      b[n] = nullptr;
      rc = -1;
      continue;
    }
    gather_target(&jobs[k], b[n]);
    w[n++] = jobs[k].coef;
  }
  cmplx_matmul_cols(jobs[0].AH, nsrc, nsrc, nrows, n, b, xb);
  for (int k = 0; k < n; ++k) vtx_free(b[k]);
  if (cmplx_cg_solve_many(jobs[0].X, nsrc, n, xb, w, 40, 1e-9) != 0) rc = -1;
  for (int k = 0; k < n; ++k) vtx_free(xb[k]);
  return rc;
}

// X = A^H A's summed part in jobs of kGramColumns columns. The columns
// further right sum longer, so they are handed out first: the last jobs to
// start are the short ones, and the workers finish together.
constexpr int kGramColumns = 16;

struct GramRun {
  const ComplexD *AH, *A;
  int rows, cols, jobs;
  ComplexD *X;
};

void gram_columns(void *ctx, int j, int worker) {
  const GramRun *run = static_cast<const GramRun *>(ctx);
  const int first = (run->jobs - 1 - j) * kGramColumns;
  const int last = run->cols - first < kGramColumns ? run->cols : first + kGramColumns;
  GramJob job = {run->AH, run->A, run->rows, run->cols, first, last, run->X, worker};
  cmplx_gram_job(&job);
}

// One group of up to kTargets target coils per job: the groups write
// disjoint coefficient columns.
struct FitRun {
  FitJob base;  // everything but the coil, its column and the worker
  ComplexD *w;
  int L;
  bool grog_mode;
  int h;
  int64_t nsrc;
  std::atomic<int> failed;
};

void fit_group(void *ctx, int group, int worker) {
  FitRun *run = static_cast<FitRun *>(ctx);
  const int c0 = group * kTargets, L = run->L;
  const int count = L - c0 < kTargets ? L - c0 : kTargets;
  FitJob jobs[kTargets];
  for (int k = 0; k < kTargets; ++k) jobs[k] = run->base;
  for (int k = 0; k < count; ++k) {
    const int c = c0 + k;
    const int64_t column = run->grog_mode ? c + static_cast<int64_t>(L) * run->h : c;
    jobs[k].coef = run->w + run->nsrc * column;
    jobs[k].c = c;
    jobs[k].worker = worker;
  }
  if (fit_targets(jobs, count) != 0) run->failed.store(1);
}

}  // namespace

int grappa_fit_target(FitJob *job) {
  const int nrows = job->ncols * job->nacs;  // bounded by grappa_fit_pattern
  const int nsrc = job->ky * job->kx * job->geom->L;
  ComplexD *b = grappa_alloc_cmplx(nrows, false);
  if (b == nullptr) {
    std::fprintf(stderr, " could not alloc b array\n");
    return -1;
  }
  ComplexD *xb = grappa_alloc_cmplx(nsrc, false);
  if (xb == nullptr) {
    std::fprintf(stderr, " could not alloc Xb array\n");
    vtx_free(b);
    return -1;
  }
  gather_target(job, b);
  cmplx_matvec(job->AH, b, nsrc, nrows, xb);
  const int rc = cmplx_cg_solve(job->X, nsrc, xb, job->coef, 40, 1e-9);
  vtx_free(b);
  vtx_free(xb);
  return rc;
}

int grappa_fit_pattern(const KspaceGeometry *geom, const ComplexD *kspace, int ky, const int *yoff,
                       int kx, const int *xoff, int nacs, const int *acs, int ncols,
                       ComplexD **coef, int grog, int dir) {
  const int L = geom->L;
  if (ky <= 0 || kx <= 0 || L <= 0) return 0;  // a kernel without sources fits nothing
  if (ncols < 0 || geom->M <= 0) ncols = 0;
  if (nacs < 0 || acs == nullptr || geom->N <= 0) nacs = 0;
  const int nsrc = source_count(ky, kx, L);
  const int64_t nrows = static_cast<int64_t>(ncols) * nacs;
  if (nsrc < 0 || nrows > INT_MAX) {
    std::fprintf(stderr, " could not alloc AH array\n");
    return -1;
  }
  const int64_t nsrc64 = nsrc;

  ComplexD *AH = grappa_alloc_cmplx(nrows * nsrc64, false);
  if (AH == nullptr) {
    std::fprintf(stderr, " could not alloc AH array\n");
    return -1;
  }
  ComplexD *A = grappa_alloc_cmplx(nrows * nsrc64, false);
  if (A == nullptr) {
    std::fprintf(stderr, " could not alloc A array\n");
    vtx_free(AH);
    return -1;
  }
  fill_source_matrices(geom, kspace, ky, yoff, kx, xoff, nacs, acs, ncols, nsrc, A, AH);

  ComplexD *X = grappa_alloc_cmplx(nsrc64 * nsrc64, true);
  if (X == nullptr) {
    std::fprintf(stderr, " could not alloc X array\n");
    vtx_free(A);
    vtx_free(AH);
    return -1;
  }
  // X = A^H A: the summed triangle in jobs of column ranges, then its
  // mirror image.
  const int gram_jobs = (nsrc + kGramColumns - 1) / kGramColumns;
  GramRun gram{AH, A, static_cast<int>(nrows), nsrc, gram_jobs, X};
  vtx_pool_run(gram_jobs, vtx_pool_workers(gram_jobs), gram_columns, &gram);
  cmplx_gram_mirror(X, nsrc);
  vtx_free(A);

  const bool grog_mode = grog == 1 || grog == 2;
  const int64_t ncoefcols = grog_mode ? nsrc64 : L;
  ComplexD *w = *coef;
  if (w == nullptr) w = grappa_alloc_cmplx(nsrc64 * ncoefcols, false);
  if (w == nullptr) {
    std::fprintf(stderr, " could not alloc N array\n");
    vtx_free(AH);
    vtx_free(X);
    return -1;
  }
  std::memset(w, 0, static_cast<std::size_t>(nsrc64 * ncoefcols) * sizeof(ComplexD));

  int rc = 0;
  const int nshift = grog_mode ? kx : 1;
  for (int h = 0; h < nshift; ++h) {
    int m = 0, o = 0;
    if (grog_mode) {
      m = h - static_cast<int>(kx * 0.5);
      if (dir == 1) {
        m += 1;
        o = 1;
      } else if (dir == -1) {
        m -= 1;
        o = -1;
      }
    }
    // The target coils of one shift share AH and X: they are fitted in
    // groups, one group per job, each coil with its own column.
    FitRun fits{{kspace, geom, nacs, acs, ncols, AH, X, nullptr, kx, ky, 0, m, o, 0},
                w, L, grog_mode, h, nsrc64, {0}};
    const int groups = (L + kTargets - 1) / kTargets;
    vtx_pool_run(groups, vtx_pool_workers(groups), fit_group, &fits);
    if (fits.failed.load() != 0) rc = -1;
  }
  *coef = w;
  vtx_free(AH);
  vtx_free(X);
  return rc;
}

namespace {

// Pattern tables, strings, ACS lists and fits of every dk, into patterns.
int fill_patterns(const ComplexD *kspace, const int *lines, const KspaceGeometry *geom,
                  GrappaPattern **patterns, int ndk, const int *dks, int ky, int kx, int grog,
                  int ncols) {
  int rc = 0;
  for (int i = 0; i < ndk; ++i) {
    const int n = grappa_pattern_count(ky, dks[i], grog);
    if (patterns[i] == nullptr) {
      patterns[i] = static_cast<GrappaPattern *>(grappa_alloc(n, sizeof(GrappaPattern), true));
      if (patterns[i] == nullptr) {
        std::fprintf(stderr, " could not alloc patterns array\n");
        rc = -1;
        continue;
      }
    }
    if (grappa_build_patterns(patterns[i], ky, dks[i], grog) != 0) rc = -1;
  }

  int *xoff = grappa_alloc_int(kx > 0 ? kx : 0, false);
  int *yoff = grappa_alloc_int(ky > 0 ? ky : 0, true);
  int *flags = grappa_line_flags(lines, geom->nY, geom->N);
  if (xoff == nullptr || yoff == nullptr) std::fprintf(stderr, " could not alloc offsets array\n");
  if (xoff == nullptr || yoff == nullptr || flags == nullptr) {
    rc = -1;
  } else {
    grappa_readout_offsets(kx, xoff);
    if (grappa_find_all_acs_lines(patterns, ndk, dks, ky, geom->N, flags, grog) != 0) rc = -1;
    for (int i = 0; i < ndk; ++i) {
      GrappaPattern *table = patterns[i];
      if (table == nullptr) continue;
      const int n = grappa_pattern_count(ky, dks[i], grog);
      for (int j = 0; j < n; ++j) {
        GrappaPattern *p = &table[j];
        if (p->pattern == nullptr) continue;
        grappa_parse_pattern(p->pattern, yoff, ky);
        if (grappa_fit_pattern(geom, kspace, ky, yoff, kx, xoff, p->nacs, p->acs, ncols, &p->coef,
                               grog, p->dir) != 0)
          rc = -1;
      }
    }
  }
  vtx_free(xoff);
  vtx_free(yoff);
  vtx_free(flags);
  return rc;
}

}  // namespace

int grappa_calibrate(const ComplexD *kspace, const int *lines, const KspaceGeometry *geom,
                     GrappaKernelSet *set, float radius) {
  const int ncols = calibration_width(geom->M, radius);
  const int grog = set->grog == 1 || set->grog == 2 ? set->grog : 0;

  int ndk = set->ndk;
  int *dks = set->dks;
  const bool derived = ndk < 1;
  if (derived) {
    if (grappa_derive_dks(lines, geom->nY, &dks, &ndk) != 0) return -1;
    // With no dk values the old pointer array held no tables.
    vtx_free(set->patterns);
    set->patterns = nullptr;
  } else if (dks == nullptr) {
    return -1;
  }

  GrappaPattern **patterns = set->patterns;
  if (patterns == nullptr) {
    patterns = static_cast<GrappaPattern **>(grappa_alloc(ndk, sizeof(GrappaPattern *), true));
    if (patterns == nullptr) {
      std::fprintf(stderr, " could not alloc dk patterns array\n");
      if (derived) vtx_free(dks);
      return -1;
    }
  }
  const int rc =
      fill_patterns(kspace, lines, geom, patterns, ndk, dks, set->ky, set->kx, grog, ncols);
  set->patterns = patterns;
  if (derived) {
    vtx_free(set->dks);
    set->dks = dks;
    set->ndk = ndk;
  }
  return rc;
}
