#include <cstddef>

#include "linalg/cmplx.h"
#include "linalg/cmplx_vec.h"

namespace {

// Columns handled together, and rows per register block: the accumulators
// of one block (kRows x kCols complex values) stay in vector registers while
// the inner index runs. One pass covers kInner inner indices, so that its
// panel of A stays in the second-level cache across column groups.
constexpr int kCols = 4;
constexpr int kRows = 4;
constexpr int kInner = 128;

#if defined(__GNUC__)
using namespace cmplx_vec;
constexpr int kVecs = kRows / kVals;

// c[j][i] += A[i, k] * b[j][k] for i in [i0, i0 + kRows), k in [k0, k1), j < G.
// Every element keeps its own sum, term by term in ascending k: the real
// part adds a.re*b.re + (-a.im)*b.im, which is a.re*b.re - a.im*b.im exactly,
// the imaginary part a.im*b.re + a.re*b.im, each as cmplx_mult and cmplx_add
// round them. The vector lanes are independent outputs.
template <int G>
void block(const ComplexD *A, std::size_t lda, int i0, int k0, int k1, const ComplexD *const *b,
           ComplexD *const *c) {
  V acc[G][kVecs];
  for (int j = 0; j < G; ++j)
    for (int h = 0; h < kVecs; ++h) acc[j][h] = load_v(c[j] + i0 + kVals * h);
  for (int k = k0; k < k1; ++k) {
    const ComplexD *a = A + lda * static_cast<std::size_t>(k) + i0;
    V ar[kVecs], as[kVecs];
    for (int h = 0; h < kVecs; ++h) {
      ar[h] = load_v(a + kVals * h);
      as[h] = rotate(ar[h]);
    }
    for (int j = 0; j < G; ++j) {
      const V br = V{} + b[j][k].re, bi = V{} + b[j][k].im;
      for (int h = 0; h < kVecs; ++h) acc[j][h] = acc[j][h] + (ar[h] * br + as[h] * bi);
    }
  }
  for (int j = 0; j < G; ++j)
    for (int h = 0; h < kVecs; ++h) store_v(c[j] + i0 + kVals * h, acc[j][h]);
}
#else
template <int G>
void block(const ComplexD *A, std::size_t lda, int i0, int k0, int k1, const ComplexD *const *b,
           ComplexD *const *c) {
  for (int j = 0; j < G; ++j)
    for (int i = i0; i < i0 + kRows; ++i) {
      ComplexD s = c[j][i];
      for (int k = k0; k < k1; ++k)
        s = cmplx_add(s, cmplx_mult(A[lda * static_cast<std::size_t>(k) + i], b[j][k]));
      c[j][i] = s;
    }
}
#endif

// The rows past the last whole register block, one element at a time.
void tail_rows(const ComplexD *A, std::size_t lda, int i0, int rows, int k0, int k1, int ncols,
               const ComplexD *const *b, ComplexD *const *c) {
  for (int j = 0; j < ncols; ++j)
    for (int i = i0; i < rows; ++i) {
      ComplexD s = c[j][i];
      for (int k = k0; k < k1; ++k)
        s = cmplx_add(s, cmplx_mult(A[lda * static_cast<std::size_t>(k) + i], b[j][k]));
      c[j][i] = s;
    }
}

template <int G>
void pass(const ComplexD *A, std::size_t lda, int rows, int k0, int k1, const ComplexD *const *b,
          ComplexD *const *c) {
  int i0 = 0;
  for (; i0 + kRows <= rows; i0 += kRows) block<G>(A, lda, i0, k0, k1, b, c);
  tail_rows(A, lda, i0, rows, k0, k1, G, b, c);
}

// g <= kCols columns in one pass.
void pass_any(const ComplexD *A, std::size_t lda, int rows, int k0, int k1, int g,
              const ComplexD *const *b, ComplexD *const *c) {
  static_assert(kCols == 4, "one case per group width");
  switch (g) {
    case 4:
      pass<4>(A, lda, rows, k0, k1, b, c);
      break;
    case 3:
      pass<3>(A, lda, rows, k0, k1, b, c);
      break;
    case 2:
      pass<2>(A, lda, rows, k0, k1, b, c);
      break;
    case 1:
      pass<1>(A, lda, rows, k0, k1, b, c);
      break;
    default:
      break;
  }
}

}  // namespace

void cmplx_matmul_cols(const ComplexD *A, int lda, int rows, int inner, int ncols,
                       const ComplexD *const *b, ComplexD *const *c) {
  if (rows <= 0 || ncols <= 0) return;
  for (int j = 0; j < ncols; ++j)
    for (int i = 0; i < rows; ++i) c[j][i] = ComplexD{0.0, 0.0};
  const std::size_t ld = static_cast<std::size_t>(lda);
  // Inner-index passes in ascending order continue every element's sum
  // where the previous pass left it.
  for (int k0 = 0; k0 < inner; k0 += kInner) {
    const int k1 = inner - k0 > kInner ? k0 + kInner : inner;
    for (int j = 0; j < ncols; j += kCols)
      pass_any(A, ld, rows, k0, k1, ncols - j < kCols ? ncols - j : kCols, b + j, c + j);
  }
}

int cmplx_gram_job(GramJob *job) {
  const int rows = job->rows, cols = job->cols;
  const int first = job->first < 0 ? 0 : job->first;
  const int last = job->last > cols ? cols : job->last;
  if (cols <= 0 || first >= last) return 0;
  const std::size_t n = static_cast<std::size_t>(cols);
  ComplexD *X = job->X;
  for (int j = first; j < last; ++j)
    for (std::size_t i = 0; i < n; ++i) X[i + n * j] = ComplexD{0.0, 0.0};
  // Every column group is summed down to the end of its own diagonal
  // block, pass by pass over the rows of A, so that one pass's panel of AH
  // serves all groups from the cache.
  const std::size_t ld = static_cast<std::size_t>(rows);
  for (int k0 = 0; k0 < rows; k0 += kInner) {
    const int k1 = rows - k0 > kInner ? k0 + kInner : rows;
    for (int j0 = first; j0 < last; j0 += kCols) {
      const int g = last - j0 < kCols ? last - j0 : kCols;
      const ComplexD *b[kCols];
      ComplexD *c[kCols];
      for (int j = 0; j < g; ++j) {
        b[j] = job->A + ld * static_cast<std::size_t>(j0 + j);
        c[j] = X + n * static_cast<std::size_t>(j0 + j);
      }
      pass_any(job->AH, n, j0 + g, k0, k1, g, b, c);
    }
  }
  return 0;
}

void cmplx_gram_mirror(ComplexD *X, int cols) {
  if (cols <= 0) return;
  const std::size_t n = static_cast<std::size_t>(cols);
  // X[i, j] = conj(X[j, i]) exactly: both sums hold the same products, the
  // imaginary parts negated, added in the same order. 0 - v rather than -v
  // keeps a zero sum +0, as the sum from zero itself gives.
  const int tile = 32;
  for (int j0 = 0; j0 < cols; j0 += tile) {
    const int j1 = j0 + tile < cols ? j0 + tile : cols;
    for (int i0 = j0; i0 < cols; i0 += tile) {
      const int i1 = i0 + tile < cols ? i0 + tile : cols;
      for (int j = j0; j < j1; ++j)
        for (int i = i0 > j + 1 ? i0 : j + 1; i < i1; ++i) {
          const ComplexD v = X[static_cast<std::size_t>(j) + n * i];
          X[static_cast<std::size_t>(i) + n * j] = ComplexD{v.re, 0.0 - v.im};
        }
    }
  }
}

void cmplx_gram(const ComplexD *AH, const ComplexD *A, int rows, int cols, ComplexD *X) {
  GramJob job = {AH, A, rows, cols, 0, cols, X, 0};
  cmplx_gram_job(&job);
  cmplx_gram_mirror(X, cols);
}
