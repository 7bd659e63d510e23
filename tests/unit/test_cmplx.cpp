#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "linalg/cmplx.h"
#include "vtx_alloc.h"

namespace {

using Vec = std::vector<ComplexD>;

Vec random_vec(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Vec v(n);
  for (auto &z : v) z = ComplexD{d(gen), d(gen)};
  return v;
}

bool same_bits(const Vec &a, const Vec &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ComplexD)) == 0;
}

// One output element at a time over ascending columns: the defining order.
Vec reference_matvec(const Vec &A, const Vec &x, int rows, int cols) {
  Vec y(rows, ComplexD{0, 0});
  for (int i = 0; i < rows; ++i) {
    ComplexD s = {0, 0};
    for (int j = 0; j < cols; ++j) s = cmplx_add(s, cmplx_mult(A[i + rows * j], x[j]));
    y[i] = s;
  }
  return y;
}

TEST(CmplxScalar, ArithmeticAndUnguardedDivision) {
  const ComplexD a = {3, -2}, b = {1, 4};
  const ComplexD m = cmplx_mult(a, b);
  EXPECT_EQ(m.re, 11);
  EXPECT_EQ(m.im, 10);
  const ComplexD s = cmplx_add(a, b);
  EXPECT_EQ(s.re, 4);
  EXPECT_EQ(s.im, 2);
  const ComplexD q = cmplx_div(m, b);
  EXPECT_EQ(q.re, 3);
  EXPECT_EQ(q.im, -2);
  const ComplexD z = cmplx_div(a, ComplexD{0, 0});
  EXPECT_FALSE(std::isfinite(z.re));
  EXPECT_FALSE(std::isfinite(z.im));
}

TEST(CmplxVector, AxpbyMatchesElementFormulaIncludingRemainder) {
  const int n = 7;
  Vec y = random_vec(n, 1), x = random_vec(n, 2);
  const ComplexD alpha = {0.5, -1.5}, beta = {-2.0, 0.25};
  Vec expect(n);
  for (int i = 0; i < n; ++i) {
    expect[i].re =
        (y[i].re * alpha.re - y[i].im * alpha.im) + (x[i].re * beta.re - x[i].im * beta.im);
    expect[i].im =
        (alpha.im * y[i].re + y[i].im * alpha.re) + (beta.im * x[i].re + x[i].im * beta.re);
  }
  cmplx_axpby(&alpha, y.data(), &beta, x.data(), n);
  EXPECT_TRUE(same_bits(y, expect));
}

TEST(CmplxVector, DotcConjugatesFirstArgumentAndSumsInIndexOrder) {
  const Vec x = {{0, 1}}, y = {{2, 3}};
  const ComplexD d = cmplx_dotc(x.data(), y.data(), 1);  // conj(i) * (2 + 3i) = 3 - 2i
  EXPECT_EQ(d.re, 3);
  EXPECT_EQ(d.im, -2);

  // Left-to-right summation absorbs the 1 into 1e16 before the cancellation;
  // six terms cover the unrolled body and the remainder.
  const Vec big = {{1e16, 0}, {1, 0}, {-1e16, 0}, {1, 0}, {1e16, 0}, {-1e16, 0}};
  const Vec ones(6, ComplexD{1, 0});
  EXPECT_EQ(cmplx_dotc(big.data(), ones.data(), 6).re, 0.0);
  EXPECT_EQ(cmplx_dotc(ones.data(), big.data(), 3).re, 0.0);

  const Vec r = random_vec(37, 3);
  EXPECT_EQ(cmplx_dotc(r.data(), r.data(), 37).im, 0.0);
  EXPECT_EQ(cmplx_dotc(r.data(), r.data(), 0).re, 0.0);
}

TEST(CmplxMatrix, MatvecEqualsOneElementAtATimeBitForBit) {
  const int shapes[][2] = {{1, 1}, {5, 4}, {7, 9}, {33, 18}, {3, 0}};
  for (const auto &s : shapes) {
    const int rows = s[0], cols = s[1];
    const Vec A = random_vec(static_cast<std::size_t>(rows) * cols, 10 + rows);
    const Vec x = random_vec(cols, 20 + cols);
    Vec y(rows, ComplexD{99, 99});  // must be cleared first
    cmplx_matvec(A.data(), x.data(), rows, cols, y.data());
    EXPECT_TRUE(same_bits(y, reference_matvec(A, x, rows, cols))) << rows << "x" << cols;

    Vec yj(rows, ComplexD{-5, 5});
    MatvecJob job = {A.data(), x.data(), rows, cols, yj.data(), 3};
    EXPECT_EQ(cmplx_matvec_job(&job), 0);
    EXPECT_TRUE(same_bits(yj, y));
  }
  // Ascending column order: 1e16 + 1 loses the 1 before -1e16 cancels.
  const Vec A = {{1e16, 0}, {1, 0}, {-1e16, 0}, {1, 0}, {1, 0}};
  const Vec x(5, ComplexD{1, 0});
  Vec y(1);
  cmplx_matvec(A.data(), x.data(), 1, 5, y.data());
  EXPECT_EQ(y[0].re, 2.0);
}

Vec conj_transpose(const Vec &A, int rows, int cols) {
  Vec AH(A.size());
  for (int r = 0; r < rows; ++r)
    for (int u = 0; u < cols; ++u) {
      const ComplexD v = A[r + std::size_t(rows) * u];
      AH[u + std::size_t(cols) * r] = ComplexD{v.re, -v.im};
    }
  return AH;
}

// The calibration's defining product: AH materialised, then one
// matrix-vector product per column of A.
Vec gram_by_columns(const Vec &A, int rows, int cols) {
  const Vec AH = conj_transpose(A, rows, cols);
  Vec X(std::size_t(cols) * cols);
  for (int j = 0; j < cols; ++j)
    cmplx_matvec(AH.data(), A.data() + std::size_t(rows) * j, cols, rows, X.data() + cols * j);
  return X;
}

// Shapes across the register blocks (4 columns, 4 rows), the passes over
// 128 rows of A, and their remainders; columns that are real, zero or
// repeated make exact cancellations, so signed zeros are checked too.
TEST(CmplxMatrix, GramIsTheColumnByColumnProductBitForBit) {
  const int shapes[][2] = {{1, 1}, {5, 3}, {300, 37}, {129, 8}, {0, 6}, {260, 20}};
  for (const auto &s : shapes) {
    const int rows = s[0], cols = s[1];
    Vec A = random_vec(std::size_t(rows) * cols, 30 + cols);
    for (int r = 0; r < rows && cols > 3; ++r) {
      A[r + std::size_t(rows) * 1].im = 0.0;                  // a real column
      A[r + std::size_t(rows) * 2] = ComplexD{0.0, 0.0};      // a zero column
      A[r + std::size_t(rows) * 3] = A[r + std::size_t(rows) * 1];
    }
    const Vec AH = conj_transpose(A, rows, cols);
    const Vec expected = gram_by_columns(A, rows, cols);
    Vec X(std::size_t(cols) * cols, ComplexD{7, 7});  // must be overwritten
    cmplx_gram(AH.data(), A.data(), rows, cols, X.data());
    EXPECT_TRUE(same_bits(X, expected)) << rows << "x" << cols;

    // The same as jobs over column ranges, then the mirror.
    Vec Xj(std::size_t(cols) * cols, ComplexD{-1, 1});
    for (int first = 0; first < cols; first += 6) {
      GramJob job = {AH.data(), A.data(), rows, cols, first, first + 6, Xj.data(), 1};
      EXPECT_EQ(cmplx_gram_job(&job), 0);
    }
    cmplx_gram_mirror(Xj.data(), cols);
    EXPECT_TRUE(same_bits(Xj, expected)) << rows << "x" << cols;
  }
}

TEST(CmplxMatrix, MatmulColumnsAreTheirOwnMatvecsBitForBit) {
  const int lda = 23, rows = 21, inner = 140;  // rows < lda: a sub-block of A
  const Vec A = random_vec(std::size_t(lda) * inner, 41);
  for (int ncols : {1, 4, 7}) {
    std::vector<Vec> b, c, expected;
    for (int j = 0; j < ncols; ++j) {
      b.push_back(random_vec(inner, 50 + j));
      c.push_back(Vec(rows, ComplexD{3, 3}));
      // The matvec of the rows x inner block, copied out of A.
      Vec block(std::size_t(rows) * inner);
      for (int k = 0; k < inner; ++k)
        for (int i = 0; i < rows; ++i) block[i + std::size_t(rows) * k] = A[i + std::size_t(lda) * k];
      Vec y(rows);
      cmplx_matvec(block.data(), b[j].data(), rows, inner, y.data());
      expected.push_back(y);
    }
    std::vector<const ComplexD *> bp;
    std::vector<ComplexD *> cp;
    for (int j = 0; j < ncols; ++j) {
      bp.push_back(b[j].data());
      cp.push_back(c[j].data());
    }
    cmplx_matmul_cols(A.data(), lda, rows, inner, ncols, bp.data(), cp.data());
    for (int j = 0; j < ncols; ++j) EXPECT_TRUE(same_bits(c[j], expected[j])) << ncols << " " << j;
  }
}

TEST(CmplxMatrix, TransposeShapes) {
  const int rows = 3, cols = 5;
  Vec m(rows * cols);
  for (int k = 0; k < rows * cols; ++k) m[k] = ComplexD{double(k), -double(k)};
  const Vec orig = m;
  ASSERT_EQ(cmplx_transpose(m.data(), rows, cols), 0);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      EXPECT_EQ(m[j + cols * i].re, orig[i + rows * j].re);
      EXPECT_EQ(m[j + cols * i].im, orig[i + rows * j].im);  // not conjugated
    }
  ASSERT_EQ(cmplx_transpose(m.data(), cols, rows), 0);
  EXPECT_TRUE(same_bits(m, orig));

  // Large enough to cross several cache tiles in both directions.
  Vec big = random_vec(70 * 45, 4);
  const Vec big0 = big;
  cmplx_transpose(big.data(), 70, 45);
  cmplx_transpose(big.data(), 45, 70);
  EXPECT_TRUE(same_bits(big, big0));

  for (int r : {1, 15}) {
    Vec v = orig;
    cmplx_transpose(v.data(), r, 15 / r);
    EXPECT_TRUE(same_bits(v, orig));
  }
  Vec v = orig;
  EXPECT_EQ(cmplx_transpose(v.data(), 0, 5), 0);
  EXPECT_EQ(cmplx_transpose(v.data(), 5, 0), 0);
  EXPECT_TRUE(same_bits(v, orig));
}

TEST(CmplxMatrix, TransposeScratchFailureLeavesMatrixAndReports) {
  Vec m = random_vec(6, 5);
  const Vec orig = m;
  testing::internal::CaptureStderr();
  vtx_alloc_fail_after(0);
  const int rc = cmplx_transpose(m.data(), 2, 3);
  vtx_alloc_fail_after(-1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(same_bits(m, orig));
  EXPECT_EQ(err, "cmplx_transpose: could not alloc 2 x 3 scratch matrix\n");
}

// A = B^H B + I: Hermitian positive definite and well conditioned.
Vec hpd_matrix(int n, unsigned seed) {
  const Vec B = random_vec(static_cast<std::size_t>(n) * n, seed);
  Vec A(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      ComplexD s = cmplx_dotc(&B[n * i], &B[n * j], n);
      if (i == j) s.re += 1.0;
      A[i + n * j] = s;
    }
  return A;
}

class CgSolve : public testing::Test {
 protected:
  const int n = 6;
  Vec A = hpd_matrix(n, 7);
  Vec xtrue = random_vec(n, 8);
  Vec b = [this] {
    Vec r(n);
    cmplx_matvec(A.data(), xtrue.data(), n, n, r.data());
    return r;
  }();
};

TEST_F(CgSolve, RecoversKnownSolutionOfHermitianSystem) {
  Vec x(n, ComplexD{0, 0});
  testing::internal::CaptureStderr();
  EXPECT_EQ(cmplx_cg_solve(A.data(), n, b.data(), x.data(), 40, 1e-12), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(x[i].re, xtrue[i].re, 1e-10);
    EXPECT_NEAR(x[i].im, xtrue[i].im, 1e-10);
  }
}

TEST(CgSolveDefaults, ZeroIterationBudgetMeansTwenty) {
  // B^H B of a random 40 x 40 B is too ill-conditioned to converge in 20 steps.
  const int n = 40;
  Vec A = hpd_matrix(n, 13);
  for (int i = 0; i < n; ++i) A[i + n * i].re -= 1.0;
  const Vec b = random_vec(n, 14);
  auto solve = [&](int max_iter) {
    Vec x(n, ComplexD{0, 0});
    cmplx_cg_solve(A.data(), n, b.data(), x.data(), max_iter, 1e-9);
    return x;
  };
  const Vec x0 = solve(0);
  EXPECT_TRUE(same_bits(x0, solve(20)));
  EXPECT_FALSE(same_bits(x0, solve(19)));
  EXPECT_FALSE(same_bits(x0, solve(21)));
}

TEST(CgSolveDefaults, ZeroToleranceMeansTenToTheMinusNine) {
  // On diag(1, 2) with b = s (1, 1) the residual norms are s sqrt(2), s sqrt(2)/3, 0;
  // s puts the second one between 1e-10 and 1e-9.
  const Vec A = {{1, 0}, {0, 0}, {0, 0}, {2, 0}};
  const double s = 5e-10 / (std::sqrt(2.0) / 3.0);
  const Vec b = {{s, 0}, {s, 0}};
  auto solve = [&](double tol) {
    Vec x(2, ComplexD{0, 0});
    cmplx_cg_solve(A.data(), 2, b.data(), x.data(), 40, tol);
    return x;
  };
  const Vec x0 = solve(0.0);
  EXPECT_TRUE(same_bits(x0, solve(1e-9)));
  EXPECT_FALSE(same_bits(x0, solve(1e-10)));
}

TEST_F(CgSolve, StartVectorThatSolvesTheSystemIsKept) {
  // Integer data make b = A x exact, so the first residual norm is 0.
  Vec H(n * n, ComplexD{0, 0});
  for (int i = 0; i < n; ++i) H[i + n * i] = ComplexD{2, 0};
  H[1] = ComplexD{1, 1};
  H[n] = ComplexD{1, -1};
  Vec x = {{1, 2}, {-3, 0}, {0, 4}, {5, -1}, {2, 2}, {-1, -1}};
  Vec bb(n);
  cmplx_matvec(H.data(), x.data(), n, n, bb.data());
  const Vec x0 = x;
  cmplx_cg_solve(H.data(), n, bb.data(), x.data(), 40, 1e-9);
  EXPECT_TRUE(same_bits(x, x0));

  // A negative budget runs no iteration at all.
  Vec z(n, ComplexD{0, 0});
  cmplx_cg_solve(A.data(), n, b.data(), z.data(), -1, 1e-9);
  EXPECT_TRUE(same_bits(z, Vec(n, ComplexD{0, 0})));
}

TEST(CgSolveIdentity, ReturnsRightHandSideAfterOneIteration) {
  const int n = 9;
  Vec I(n * n, ComplexD{0, 0});
  for (int i = 0; i < n; ++i) I[i + n * i] = ComplexD{1, 0};
  const Vec b = random_vec(n, 11);
  Vec x(n, ComplexD{0, 0}), x1(n, ComplexD{0, 0});
  cmplx_cg_solve(I.data(), n, b.data(), x.data(), 40, 1e-9);
  cmplx_cg_solve(I.data(), n, b.data(), x1.data(), 1, 1e-9);
  EXPECT_TRUE(same_bits(x, x1));  // the second norm test stopped it
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(x[i].re, b[i].re, 1e-15);
    EXPECT_NEAR(x[i].im, b[i].im, 1e-15);
  }
}

TEST_F(CgSolve, ScratchFailureLeavesStartVectorAndReports) {
  for (int k = 0; k < 4; ++k) {
    Vec x = random_vec(n, 12);
    const Vec x0 = x;
    testing::internal::CaptureStderr();
    vtx_alloc_fail_after(k);
    const int rc = cmplx_cg_solve(A.data(), n, b.data(), x.data(), 40, 1e-9);
    vtx_alloc_fail_after(-1);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cmplx_cg_solve: could not alloc scratch vectors of 6 elements\n");
    EXPECT_TRUE(same_bits(x, x0));
  }
}

}  // namespace

namespace {

// Bit for bit, except that a NaN matches any NaN.
bool same_bits_or_nan(const Vec &a, const Vec &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int part = 0; part < 2; ++part) {
      const double u = part == 0 ? a[i].re : a[i].im, v = part == 0 ? b[i].re : b[i].im;
      if (std::memcmp(&u, &v, sizeof u) != 0 && !(std::isnan(u) && std::isnan(v))) return false;
    }
  return true;
}

// Systems sharing one matrix, solved together and one by one: every
// solution bit for bit its own solve's, whatever the others do.
TEST(CgSolveMany, EverySystemIsItsOwnSolveBitForBit) {
  const int n = 37;
  Vec A = hpd_matrix(n, 60);
  for (int i = 0; i < n; ++i) A[i + n * i].re -= 0.999;  // slow: uneven stops
  const int nrhs = 11;                                   // more than one group
  std::vector<Vec> b, start;
  for (int k = 0; k < nrhs; ++k) {
    b.push_back(random_vec(n, 70 + k));
    start.push_back(k % 3 == 0 ? random_vec(n, 90 + k) : Vec(n, ComplexD{0, 0}));
  }
  b[2] = Vec(n, ComplexD{0, 0});              // stops at the first test
  b[5][0] = ComplexD{1e-3, 0};               // converges early
  for (int i = 1; i < n; ++i) b[5][i] = ComplexD{0, 0};
  b[7][3].re = std::nan("");  // NaN norms run the whole budget; NaNs may differ in sign
  for (const auto &run : {std::pair<int, double>{40, 1e-9}, {0, 0.0}, {3, 1e-9}, {-1, 1e-9}}) {
    std::vector<Vec> x = start, solo = start;
    std::vector<const ComplexD *> bp;
    std::vector<ComplexD *> xp;
    for (int k = 0; k < nrhs; ++k) {
      bp.push_back(b[k].data());
      xp.push_back(x[k].data());
      cmplx_cg_solve(A.data(), n, b[k].data(), solo[k].data(), run.first, run.second);
    }
    EXPECT_EQ(cmplx_cg_solve_many(A.data(), n, nrhs, bp.data(), xp.data(), run.first, run.second),
              0);
    for (int k = 0; k < nrhs; ++k) EXPECT_TRUE(same_bits_or_nan(x[k], solo[k])) << run.first << " " << k;
  }
}

TEST(CgSolveMany, ScratchFailureLeavesThatSystemAlone) {
  const int n = 6, nrhs = 3;
  const Vec A = hpd_matrix(n, 61);
  std::vector<Vec> b, solo;
  for (int k = 0; k < nrhs; ++k) {
    b.push_back(random_vec(n, 80 + k));
    solo.push_back(Vec(n, ComplexD{0, 0}));
    cmplx_cg_solve(A.data(), n, b[k].data(), solo[k].data(), 40, 1e-9);
  }
  // Four scratch vectors per system: failing the sixth allocation hits the second.
  std::vector<Vec> x(nrhs, Vec(n, ComplexD{0, 0}));
  std::vector<const ComplexD *> bp = {b[0].data(), b[1].data(), b[2].data()};
  std::vector<ComplexD *> xp = {x[0].data(), x[1].data(), x[2].data()};
  testing::internal::CaptureStderr();
  vtx_alloc_fail_after(5);
  const int rc = cmplx_cg_solve_many(A.data(), n, nrhs, bp.data(), xp.data(), 40, 1e-9);
  vtx_alloc_fail_after(-1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cmplx_cg_solve: could not alloc scratch vectors of 6 elements\n");
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(same_bits(x[0], solo[0]));
  EXPECT_TRUE(same_bits(x[1], Vec(n, ComplexD{0, 0})));
  EXPECT_TRUE(same_bits(x[2], solo[2]));
}

}  // namespace
