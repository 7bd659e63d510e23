/*
 * Solves many Hermitian positive definite systems that share one matrix by conjugate gradients, in
 * groups of up to kGroup. cmplx_cg_solve_many fills in the default tol and max_iter and hands each
 * group to solve_group. solve_group allocates each system's scratch, forms the starting residuals
 * and then iterates. At every step, the matrix products of all still-running systems go through
 * one products call. Systems drop out of the live list once they converge, and a group ends when
 * none remain or the budget runs out.
 */
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "linalg/cmplx.h"
#include "vtx_alloc.h"

namespace {

// Right-hand sides solved together: their products share each pass over A.
constexpr int kGroup = 8;

// One system's state: the scratch vectors and scalars of cmplx_cg_solve.
struct CgState {
  // r is the residual, p the search direction, ap = A p, and ax = A x, which is only needed for
  // the starting residual.
  ComplexD *r, *p, *ap, *ax;
  ComplexD *x;
  // The residual norm of the previous iteration, used for the ratio in beta.
  double prev_norm;
  bool active;
};

void release(CgState *s) {
  vtx_free(s->r);
  vtx_free(s->p);
  vtx_free(s->ap);
  vtx_free(s->ax);
}

// The products A v[k] of the listed systems, each bit for bit cmplx_matvec.
void products(const ComplexD *A, int n, CgState *const *list, int count, bool of_x) {
  const ComplexD *in[kGroup];
  ComplexD *out[kGroup];
  for (int k = 0; k < count; ++k) {
    in[k] = of_x ? list[k]->x : list[k]->p;
    out[k] = of_x ? list[k]->ax : list[k]->ap;
  }
  // With lda = rows = inner = n, each output is A times one vector; count 0 does nothing, since
  // cmplx_matmul_cols returns at once for ncols <= 0.
  cmplx_matmul_cols(A, n, n, n, count, in, out);
}

// Up to kGroup systems, each through exactly the steps of cmplx_cg_solve.
int solve_group(const ComplexD *A, int n, int count, const ComplexD *const *b, ComplexD *const *x,
                int max_iter, double tol) {
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(ComplexD);
  const ComplexD one = {1.0, 0.0};
  const ComplexD minus_one = {-1.0, 0.0};
  CgState state[kGroup];
  CgState *live[kGroup] = {};
  int nlive = 0, rc = 0;
  for (int k = 0; k < count; ++k) {
    CgState *s = &state[k];
    s->r = static_cast<ComplexD *>(vtx_malloc(bytes));
    s->p = static_cast<ComplexD *>(vtx_malloc(bytes));
    s->ap = static_cast<ComplexD *>(vtx_malloc(bytes));
    s->ax = static_cast<ComplexD *>(vtx_malloc(bytes));
    s->x = x[k];
    s->prev_norm = 0.0;
    s->active = s->r != nullptr && s->p != nullptr && s->ap != nullptr && s->ax != nullptr;
    if (!s->active) {
      // This system is left as it was; the others go on.
      std::fprintf(stderr, "cmplx_cg_solve: could not alloc scratch vectors of %d elements\n", n);
      rc = -1;
      continue;
    }
    std::memcpy(s->r, b[k], bytes);
    std::memset(s->p, 0, bytes);
    std::memset(s->ax, 0, bytes);
    live[nlive++] = s;
  }
  products(A, n, live, nlive, true);
  // r was set to b, so r <- 1*r + (-1)*ax leaves r = b - A x.
  for (int k = 0; k < nlive; ++k) cmplx_axpby(&one, live[k]->r, &minus_one, live[k]->ax, n);

  for (int i = 0; i < max_iter && nlive > 0; ++i) {
    double norm[kGroup];
    int next = 0;
    for (int k = 0; k < nlive; ++k) {
      CgState *s = live[k];
      const ComplexD rho = cmplx_dotc(s->r, s->r, n);
      // Only the real part of r^H r is used; a warning is printed when the imaginary part exceeds
      // 1e-6.
      if (rho.im > 1e-6)
        std::fprintf(stderr, "WARNING: ignoring significant complex value in square root.\n");
      const double nrm = std::sqrt(rho.re);
      if (tol > nrm) continue;  // this system has converged
      ComplexD beta = {0.0, 0.0};
      // beta = (nrm / prev_norm)^2, for example 0.5 / 1.0 gives 0.25; on the first iteration beta
      // stays 0, so p becomes r.
      if (i > 0) {
        const double q = nrm / s->prev_norm;
        beta.re = q * q;
      }
      cmplx_axpby(&beta, s->p, &one, s->r, n);
      norm[next] = nrm;
      // live is compacted in place, and next never passes k, so unread entries are not
      // overwritten; norm uses the same order, so norm[k] below belongs to live[k].
      live[next++] = s;
    }
    nlive = next;
    products(A, n, live, nlive, false);
    for (int k = 0; k < nlive; ++k) {
      CgState *s = live[k];
      // alpha = rho / (p^H A p), with rho rebuilt as nrm * nrm.
      const ComplexD alpha =
          cmplx_div(ComplexD{norm[k] * norm[k], 0.0}, cmplx_dotc(s->p, s->ap, n));
      cmplx_axpby(&one, s->x, &alpha, s->p, n);
      const ComplexD minus_alpha = {-alpha.re, -alpha.im};
      cmplx_axpby(&one, s->r, &minus_alpha, s->ap, n);
      s->prev_norm = norm[k];
    }
  }
  for (int k = 0; k < count; ++k) release(&state[k]);
  return rc;
}

}  // namespace

int cmplx_cg_solve_many(const ComplexD *A, int n, int nrhs, const ComplexD *const *b,
                        ComplexD *const *x, int max_iter, double tol) {
  if (tol == 0.0) tol = 1e-9;
  if (max_iter == 0) max_iter = 20;
  // The defaults are applied before the size check; a negative max_iter runs no iteration beyond
  // the starting residual.
  if (n <= 0 || nrhs <= 0) return 0;
  int rc = 0;
  for (int k0 = 0; k0 < nrhs; k0 += kGroup) {
    const int count = nrhs - k0 < kGroup ? nrhs - k0 : kGroup;
    // A group that reports a failure sets the result to -1, but the later groups still run.
    if (solve_group(A, n, count, b + k0, x + k0, max_iter, tol) != 0) rc = -1;
  }
  return rc;
}
