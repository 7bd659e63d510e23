// The dominant singular pair of a weighted complex matrix through the
// Lanczos SVD of its real form.
#include <climits>
#include <cstdint>
#include <cstring>

#include "epi/epi.h"
#include "linalg/las2.h"

namespace {

void zero_outputs(int a, int b, double *sigma, ComplexD *u, ComplexD *v) {
  if (sigma != nullptr) *sigma = 0.0;
  if (u != nullptr && a > 0) std::memset(u, 0, static_cast<std::size_t>(a) * sizeof(ComplexD));
  if (v != nullptr && b > 0) std::memset(v, 0, static_cast<std::size_t>(b) * sizeof(ComplexD));
}

// Part `part` of W.*A's column x (0: Re, 1: Im, 2: -Im) for rows
// [0, a), as the dense real form holds it.
template <int part>
inline double form_value(const ComplexD *x, const float *w, int i) {
  const double s = w != nullptr ? w[i] : 1.0;
  if (part == 0) return s * x[i].re;
  const double im = s * x[i].im;
  return part == 1 ? im : -im;
}

// Appends the nonzero values of one half column (rows first + i) to S at
// *k. NaN counts as nonzero.
template <int part>
void append_half(const ComplexD *x, const float *w, int a, int first, SMat *S, int *k) {
  int n = *k;
  for (int i = 0; i < a; ++i) {
    const double v = form_value<part>(x, w, i);
    if (v != 0.0) {
      S->rowind[n] = first + i;
      S->value[n] = v;
      ++n;
    }
  }
  *k = n;
}

// R in form->S, column by column, rows ascending and zeros left out (the
// layout svdConvertDtoS gives the dense R). False when memory runs out.
bool build_form(const ComplexD *A, const float *weights, int a, int b, RealForm *form) {
  const long long most = 4LL * a * b;
  SMat *S = form->S;
  if (S == nullptr || S->rows != 2 * a || S->cols != 2 * b || form->capacity < most) {
    real_form_post(form);
    S = svdNewSMat(2 * a, 2 * b, static_cast<int>(most));
    if (S == nullptr) return false;
    form->S = S;
    form->capacity = most;
  }
  int k = 0;
  S->pointr[0] = 0;
  for (int j = 0; j < 2 * b; ++j) {
    const bool right = j >= b;
    const int64_t c = right ? j - b : j;
    const ComplexD *x = A + c * a;
    const float *w = weights != nullptr ? weights + c * a : nullptr;
    // [Re; -Im] on the left, [Im; Re] on the right
    if (right) {
      append_half<1>(x, w, a, 0, S, &k);
      append_half<0>(x, w, a, a, S, &k);
    } else {
      append_half<0>(x, w, a, 0, S, &k);
      append_half<2>(x, w, a, a, S, &k);
    }
    S->pointr[j + 1] = k;
  }
  S->vals = k;
  return true;
}

}  // namespace

void real_form_post(RealForm *form) {
  svdDeleteSMat(form->S);
  form->S = nullptr;
  form->capacity = 0;
}

int dominant_singular_pair(const ComplexD *A, const float *weights, int a, int b, double *sigma,
                           ComplexD *u, ComplexD *v, int slot) {
  RealForm form = {nullptr, 0};
  const int rc = dominant_singular_pair_in(A, weights, a, b, sigma, u, v, slot, &form);
  real_form_post(&form);
  return rc;
}

int dominant_singular_pair_in(const ComplexD *A, const float *weights, int a, int b, double *sigma,
                              ComplexD *u, ComplexD *v, int slot, RealForm *form) {
  // The sparse form counts its entries in int32.
  if (a <= 0 || b <= 0 || 4 * static_cast<int64_t>(a) * b > INT_MAX) {
    zero_outputs(a, b, sigma, u, v);
    return -1;
  }
  // svdNewSMat reports a failed allocation
  SVDRec *rec = build_form(A, weights, a, b, form) ? svdLAS2A(form->S, 1, slot) : nullptr;
  if (rec == nullptr || rec->d < 1) {
    svdDeleteSVDRec(rec);
    zero_outputs(a, b, sigma, u, v);
    return -1;
  }
  if (sigma != nullptr) *sigma = rec->S[0];
  const double *ut = rec->Ut->value[0], *vt = rec->Vt->value[0];
  const int cu = rec->Ut->cols / 2, cv = rec->Vt->cols / 2;
  if (u != nullptr)
    for (int i = 0; i < cu; ++i) u[i] = ComplexD{ut[i], ut[i + cu]};
  if (v != nullptr)
    for (int i = 0; i < cv; ++i) v[i] = ComplexD{vt[i], vt[i + cv]};
  svdDeleteSVDRec(rec);
  return 0;
}
