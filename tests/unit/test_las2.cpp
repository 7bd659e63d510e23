/*
 * Tests the sparse SVD code: conversion between dense matrices and column-compressed sparse
 * records, the operator products used inside a run, and the triplets svdLAS2A returns, checked
 * against references built here. The helpers make random dense matrices, matrices with chosen
 * singular values from orthonormal factors, and a leading triplet by power iteration.
 * expect_triplet checks A v = s u and A'u = s v directly, so it does not depend on sign or basis
 * choices. Further tests cover slot setup and release through svdLAS2_init and svdLAS2_post,
 * parameter errors and their messages, and allocation failures injected with vtx_alloc_fail_after,
 * after which every run must leave no slots behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "linalg/las2.h"
#include "linalg/las2_internal.h"
#include "vtx_alloc.h"

namespace {

// Row-major dense matrix for the references.
struct Dense {
  // Entry (i, j) lives at a[i * cols + j], so a holds rows * cols values.
  int rows, cols;
  std::vector<double> a;
  double at(int i, int j) const { return a[static_cast<std::size_t>(i) * cols + j]; }
};

// Each entry draws a uniform value and, if it falls below density, a standard normal; otherwise
// the entry is zero. With density 1.0 every entry is normal, because the uniform draw lies in [0,
// 1). The same seed and density always reproduce the same matrix.
Dense random_dense(int rows, int cols, unsigned seed, double density = 1.0) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> nd;
  std::uniform_real_distribution<double> ud(0.0, 1.0);
  Dense d{rows, cols, std::vector<double>(static_cast<std::size_t>(rows) * cols)};
  for (double &x : d.a) x = ud(gen) < density ? nd(gen) : 0.0;
  return d;
}

// Gram-Schmidt on Gaussian vectors gives k orthonormal vectors of length n, returned as q[t] =
// column t.
std::vector<std::vector<double>> orthonormal_columns(int n, int k, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> nd;
  std::vector<std::vector<double>> q;
  while (static_cast<int>(q.size()) < k) {
    std::vector<double> v(n);
    for (double &x : v) x = nd(gen);
    // A second pass against every earlier vector removes the component that rounding leaves after
    // one pass, so the columns stay orthogonal to near machine precision.
    for (int pass = 0; pass < 2; ++pass)
      for (const auto &u : q) {
        double t = 0;
        for (int i = 0; i < n; ++i) t += u[i] * v[i];
        for (int i = 0; i < n; ++i) v[i] -= t * u[i];
      }
    double s = 0;
    for (double x : v) s += x * x;
    // Normalising after projection gives each vector unit length before it is used to
    // orthogonalise later ones.
    for (double &x : v) x /= std::sqrt(s);
    q.push_back(v);
  }
  return q;
}

// A = U diag(s) V' with known factors.
Dense with_singular_values(int rows, int cols, const std::vector<double> &s, unsigned seed) {
  const int k = static_cast<int>(s.size());
  // U and V use different seeds (seed and seed + 1), so the left and right factors are
  // independent.
  auto U = orthonormal_columns(rows, k, seed), V = orthonormal_columns(cols, k, seed + 1);
  Dense d{rows, cols, std::vector<double>(static_cast<std::size_t>(rows) * cols, 0.0)};
  // The sum of rank-one terms s[t] u_t v_t' has exactly the singular values in s, up to rounding,
  // because U and V have orthonormal columns.
  for (int t = 0; t < k; ++t)
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j)
        d.a[static_cast<std::size_t>(i) * cols + j] += s[t] * U[t][i] * V[t][j];
  return d;
}

// Builds the sparse record through svdConvertDtoS so the conversion under test is also exercised;
// the DMat is freed here, and the caller releases the SMat with svdDeleteSMat.
SMat *sparse(const Dense &d) {
  DMat *D = svdNewDMat(d.rows, d.cols);
  for (int i = 0; i < d.rows; ++i)
    for (int j = 0; j < d.cols; ++j) D->value[i][j] = d.at(i, j);
  SMat *S = svdConvertDtoS(D);
  svdDeleteDMat(D);
  return S;
}

// Leading triplet by power iteration on A'A.
void power_triplet(const Dense &d, double *sigma, std::vector<double> *u, std::vector<double> *v) {
  // The start vector is not constant: for 3 columns it is 1, 1.01, 1.02.
  std::vector<double> x(d.cols, 1.0), y(d.rows);
  for (int j = 0; j < d.cols; ++j) x[j] += 0.01 * j;
  // Each step applies A and then A' and normalises x. There is no convergence test: 20000 steps
  // are run every time.
  for (int it = 0; it < 20000; ++it) {
    for (int i = 0; i < d.rows; ++i) {
      y[i] = 0;
      for (int j = 0; j < d.cols; ++j) y[i] += d.at(i, j) * x[j];
    }
    double s = 0;
    for (int j = 0; j < d.cols; ++j) {
      x[j] = 0;
      for (int i = 0; i < d.rows; ++i) x[j] += d.at(i, j) * y[i];
      s += x[j] * x[j];
    }
    for (double &t : x) t /= std::sqrt(s);
  }
  // With x of unit length, sigma = |A x| and u = A x / sigma. For the matrix (3, 4; -4, 3), |A x|
  // = 5 for any unit x.
  double s = 0;
  for (int i = 0; i < d.rows; ++i) {
    y[i] = 0;
    for (int j = 0; j < d.cols; ++j) y[i] += d.at(i, j) * x[j];
    s += y[i] * y[i];
  }
  *sigma = std::sqrt(s);
  for (double &t : y) t /= *sigma;
  *u = y;
  *v = x;
}

// Absolute value because a singular vector is only fixed up to sign; parallel unit vectors give 1.
double abs_dot(const double *a, const std::vector<double> &b) {
  double t = 0;
  for (std::size_t i = 0; i < b.size(); ++i) t += a[i] * b[i];
  return std::fabs(t);
}

// Triplet k of R describes d: A v = sigma u, A'u = sigma v, unit vectors.
void expect_triplet(const Dense &d, const SVDRec *R, int k, double tol) {
  // The result stores vectors as rows: Ut->value[k] is the k-th left vector with rows entries, and
  // Vt->value[k] the right one with cols entries.
  const double *u = R->Ut->value[k], *v = R->Vt->value[k];
  const double s = R->S[k];
  double err = 0, nu = 0, nv = 0;
  for (int i = 0; i < d.rows; ++i) {
    double t = 0;
    for (int j = 0; j < d.cols; ++j) t += d.at(i, j) * v[j];
    err = std::max(err, std::fabs(t - s * u[i]));
    nu += u[i] * u[i];
  }
  for (int j = 0; j < d.cols; ++j) {
    double t = 0;
    for (int i = 0; i < d.rows; ++i) t += d.at(i, j) * u[i];
    err = std::max(err, std::fabs(t - s * v[j]));
    nv += v[j] * v[j];
  }
  // Scaling by max(s, 1) makes the tolerance relative for large singular values and absolute for
  // ones below 1.
  EXPECT_LT(err, tol * std::max(s, 1.0)) << "triplet " << k;
  EXPECT_NEAR(nu, 1.0, tol);
  EXPECT_NEAR(nv, 1.0, tol);
}

// A'(A x) over the stored entries: t summed over columns ascending, each
// y[c] over its rows ascending from 0.
std::vector<double> reference_opb(const SMat *S, const std::vector<double> &x) {
  // The order is fixed: t = A x accumulated column by column, then y[c] = column c dotted with t.
  // The tests compare with memcmp, so las2_opb must round in this same order.
  std::vector<double> t(S->rows, 0.0), y(S->cols);
  for (int c = 0; c < S->cols; ++c)
    for (int i = S->pointr[c]; i < S->pointr[c + 1]; ++i) t[S->rowind[i]] += S->value[i] * x[c];
  for (int c = 0; c < S->cols; ++c) {
    double s = 0.0;
    for (int i = S->pointr[c]; i < S->pointr[c + 1]; ++i) s += S->value[i] * t[S->rowind[i]];
    y[c] = s;
  }
  return y;
}

// Dense matrices (every entry stored) take a one-pass product over their
// blocks of rows; it gives the same bits as the sparse loops, and so does
// the sparse path itself; so does A x alone.
TEST(Las2Run, OperatorProductIsTheSparseLoopsBitForBit) {
  const struct {
    int rows, cols;
    double density;
  } cases[] = {{1300, 7, 1.0}, {512, 4, 1.0}, {3, 1, 1.0},   {700, 9, 0.5},
               {1030, 19, 1.0}, {517, 8, 1.0}, {1026, 64, 1.0}};  // vector groups and tails
  for (const auto &c : cases) {
    const Dense d = random_dense(c.rows, c.cols, 40 + c.cols, c.density);
    SMat *S = sparse(d);
    ASSERT_NE(S, nullptr);
    std::mt19937 gen(c.rows);
    std::normal_distribution<double> nd;
    // y starts at 5.0 and ax at 7.0, so any output entry the routine failed to write shows up as a
    // mismatch.
    std::vector<double> x(c.cols), t(c.rows), y(c.cols, 5.0);
    for (double &v : x) v = nd(gen);
    Las2Run run = {};
    run.A = S;
    run.n = c.cols;
    run.opb_temp = t.data();
    const long before = las2_op_count;
    las2_opb(&run, x.data(), y.data());
    // One las2_opb call adds exactly 2 to las2_op_count.
    EXPECT_EQ(las2_op_count, before + 2);
    const std::vector<double> ref = reference_opb(S, x);
    EXPECT_EQ(std::memcmp(y.data(), ref.data(), y.size() * sizeof(double)), 0)
        << c.rows << "x" << c.cols;
    // A x alone, as the sparse loop sums it
    std::vector<double> ax(c.rows, 7.0), ref_ax(c.rows, 0.0);
    las2_opa(S, x.data(), ax.data());
    // Same column-by-column accumulation as the sparse loop, starting from zero.
    for (int col = 0; col < c.cols; ++col)
      for (int k = S->pointr[col]; k < S->pointr[col + 1]; ++k)
        ref_ax[S->rowind[k]] += S->value[k] * x[col];
    EXPECT_EQ(std::memcmp(ax.data(), ref_ax.data(), ax.size() * sizeof(double)), 0)
        << c.rows << "x" << c.cols;
    svdDeleteSMat(S);
  }
}

// The stored entries are column 0 at rows 0 and 2, column 1 at row 1 (NaN), and column 2 at row 0.
// That gives vals 4, pointr {0, 2, 3, 4} and rowind {0, 2, 1, 0}. NaN is stored because NaN != 0
// holds.
TEST(Las2Records, ConvertKeepsColumnOrderAndCountsNaN) {
  DMat *D = svdNewDMat(3, 3);
  D->value[0][0] = 1;
  D->value[2][0] = 2;
  D->value[1][1] = NAN;
  D->value[0][2] = 3;
  D->value[2][2] = -0.0;  // equal to 0: not stored
  SMat *S = svdConvertDtoS(D);
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->vals, 4);
  EXPECT_EQ(std::vector<int>(S->pointr, S->pointr + 4), (std::vector<int>{0, 2, 3, 4}));
  EXPECT_EQ(std::vector<int>(S->rowind, S->rowind + 4), (std::vector<int>{0, 2, 1, 0}));
  EXPECT_EQ(S->value[1], 2);
  EXPECT_TRUE(std::isnan(S->value[2]));
  svdDeleteSMat(S);
  svdDeleteDMat(D);
}

// Across the blocks of rows the conversion works in: each column's
// entries in ascending rows, exactly the nonzeros of D.
TEST(Las2Records, ConvertAcrossRowBlocksMatchesAColumnScan) {
  // With 300 rows the conversion works over several row blocks, and density 0.5 leaves gaps inside
  // each column.
  const Dense d = random_dense(300, 5, 21, 0.5);
  SMat *S = sparse(d);
  ASSERT_NE(S, nullptr);
  std::vector<int> pointr = {0}, rowind;
  std::vector<double> value;
  // Scanning each column top to bottom gives the expected compressed arrays directly.
  for (int j = 0; j < d.cols; ++j) {
    for (int i = 0; i < d.rows; ++i)
      if (d.at(i, j) != 0.0) {
        rowind.push_back(i);
        value.push_back(d.at(i, j));
      }
    pointr.push_back(static_cast<int>(rowind.size()));
  }
  ASSERT_EQ(S->vals, static_cast<int>(value.size()));
  EXPECT_EQ(std::vector<int>(S->pointr, S->pointr + d.cols + 1), pointr);
  EXPECT_EQ(std::vector<int>(S->rowind, S->rowind + S->vals), rowind);
  EXPECT_EQ(std::vector<double>(S->value, S->value + S->vals), value);
  svdDeleteSMat(S);
}

TEST(Las2Records, TransposeMatchesDenseTransposeWithEmptyRowsAndColumns) {
  // Density 0.4 and the one-row and one-column shapes can produce empty rows and columns, which
  // become empty columns or rows of the transpose.
  for (const auto &shape : std::vector<std::pair<int, int>>{{5, 7}, {7, 5}, {1, 4}, {6, 1}}) {
    Dense d = random_dense(shape.first, shape.second, 11 + shape.first, 0.4);
    SMat *S = sparse(d);
    SMat *T = svdTransposeSMat(S);
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->rows, d.cols);
    EXPECT_EQ(T->cols, d.rows);
    EXPECT_EQ(T->pointr[T->cols], S->vals);
    std::vector<double> back(d.a.size(), 0.0);
    for (int c = 0; c < T->cols; ++c)
      for (int k = T->pointr[c]; k < T->pointr[c + 1]; ++k) {
        if (k > T->pointr[c]) {
          EXPECT_LT(T->rowind[k - 1], T->rowind[k]);  // rows ascend
        }
        // Column c of T is row c of d, so T->rowind[k] is a column of d. Writing back row-major
        // must reproduce d.a exactly, zeros included.
        back[static_cast<std::size_t>(c) * d.cols + T->rowind[k]] = T->value[k];
      }
    EXPECT_EQ(back, d.a);
    svdDeleteSMat(T);
    svdDeleteSMat(S);
  }
}

TEST(Las2Records, ReleaseAcceptsNullAndEmpty) {
  svdDeleteSMat(nullptr);
  svdDeleteDMat(nullptr);
  svdDeleteSVDRec(nullptr);
  // A zero-row DMat must still be releasable.
  svdDeleteDMat(svdNewDMat(0, 5));
  SVDRec *R = svdNewSVDRec();
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->d, 0);
  svdDeleteSVDRec(R);
  // A negative dimension gives null rather than a record.
  EXPECT_EQ(svdNewSMat(-1, 2, 0), nullptr);
}

// Dense and sparse random matrices, tall, square-ish and wide (the wide ones
// are worked on transposed): the leading triplet against power iteration.
TEST(Las2Run, LeadingTripletOfRandomMatricesMatchesPowerIteration) {
  struct Case {
    int rows, cols;
    double density;
  } cases[] = {{30, 12, 1.0}, {12, 30, 1.0}, {20, 23, 1.0}, {20, 24, 1.0},
               {60, 25, 0.2}, {25, 60, 0.2}, {1, 9, 1.0},   {9, 1, 1.0}};
  // The seed is incremented before use, so the first case uses 101 and each case gets a different
  // matrix.
  unsigned seed = 100;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    Dense d = random_dense(c.rows, c.cols, ++seed, c.density);
    SMat *S = sparse(d);
    SVDRec *R = svdLAS2A(S, 1, 0);
    ASSERT_NE(R, nullptr);
    ASSERT_EQ(R->d, 1);
    EXPECT_EQ(R->Ut->rows, 1);
    EXPECT_EQ(R->Ut->cols, c.rows);
    EXPECT_EQ(R->Vt->cols, c.cols);
    double sigma;
    std::vector<double> u, v;
    power_triplet(d, &sigma, &u, &v);
    // Singular value agreement is relative, 1e-10 of sigma; the vectors are compared through
    // abs_dot, so sign is ignored.
    EXPECT_NEAR(R->S[0], sigma, 1e-10 * sigma);
    EXPECT_NEAR(abs_dot(R->Ut->value[0], u), 1.0, 1e-8);
    EXPECT_NEAR(abs_dot(R->Vt->value[0], v), 1.0, 1e-8);
    expect_triplet(d, R, 0, 1e-9);
    svdDeleteSVDRec(R);
    svdDeleteSMat(S);
  }
  EXPECT_EQ(svdLAS2_slots(), -1);  // set up and released around each run
}

// Known singular values; dimensions 0 and beyond min(rows, cols) mean all.
TEST(Las2Run, AllTripletsOfAKnownSpectrumLargestFirst) {
  const std::vector<double> s = {9, 7, 5, 3.5, 2, 1.25, 0.5, 0.1};
  // Asking for 0, 8 or 50 dimensions all yield the 8 triplets of the rank-8 matrix.
  for (int dims : {0, 8, 50}) {
    for (bool wide : {false, true}) {
      // Tall 20x8 and wide 8x20 share seed 7, so both the wide path and the tall path are checked
      // on the same spectrum.
      Dense d = wide ? with_singular_values(8, 20, s, 7) : with_singular_values(20, 8, s, 7);
      SMat *S = sparse(d);
      SVDRec *R = svdLAS2A(S, dims, 0);
      ASSERT_NE(R, nullptr);
      ASSERT_EQ(R->d, 8) << "dims " << dims;
      for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(R->S[k], s[k], 1e-10);
        expect_triplet(d, R, k, 1e-8);
      }
      svdDeleteSVDRec(R);
      svdDeleteSMat(S);
    }
  }
}

// Rank 3 of 8: the Krylov space closes after three steps, the restart
// finds no new direction, and only the three true triplets come back.
TEST(Las2Run, RankDeficientMatrixStopsAtItsRank) {
  const std::vector<double> s = {4, 2, 1};
  Dense d = with_singular_values(20, 8, s, 17);
  SMat *S = sparse(d);
  SVDRec *R = svdLAS2A(S, 0, 0);
  ASSERT_NE(R, nullptr);
  // More than three triplets may come back; any beyond the rank must have singular values below
  // 1e-7.
  ASSERT_GE(R->d, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(R->S[k], s[k], 1e-10);
    expect_triplet(d, R, k, 1e-8);
  }
  for (int k = 3; k < R->d; ++k) EXPECT_LT(R->S[k], 1e-7);
  svdDeleteSVDRec(R);
  svdDeleteSMat(S);
}

TEST(Las2Run, FewTripletsOfALargerSparseMatrix) {
  Dense d = random_dense(200, 80, 5, 0.05);
  SMat *S = sparse(d);
  SVDRec *R = svdLAS2A(S, 3, 0);
  ASSERT_NE(R, nullptr);
  ASSERT_EQ(R->d, 3);
  EXPECT_GE(R->S[0], R->S[1]);
  EXPECT_GE(R->S[1], R->S[2]);
  for (int k = 0; k < 3; ++k) expect_triplet(d, R, k, 1e-8);
  double sigma;
  std::vector<double> u, v;
  power_triplet(d, &sigma, &u, &v);
  EXPECT_NEAR(R->S[0], sigma, 1e-10 * sigma);
  svdDeleteSVDRec(R);
  svdDeleteSMat(S);
}

TEST(Las2Run, ZeroMatrixEndsAfterStepZeroWithZeroTriplets) {
  Dense d{6, 4, std::vector<double>(24, 0.0)};
  DMat *D = svdNewDMat(6, 4);
  // A fresh DMat from svdNewDMat converts to no stored values, as the next check asserts.
  SMat *S = svdConvertDtoS(D);
  EXPECT_EQ(S->vals, 0);
  SVDRec *R = svdLAS2A(S, 2, 0);
  // The run on an all-zero matrix must leave this code in svdLAS2_ierr.
  EXPECT_EQ(svdLAS2_ierr(), 8192);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->d, 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(R->S[k], 0.0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(R->Ut->value[k][i], 0.0);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(R->Vt->value[k][j], 0.0);
  }
  svdDeleteSVDRec(R);
  svdDeleteSMat(S);
  svdDeleteDMat(D);
}

// (a, -b; b, a): both singular values are |a + ib|; the triplet is some
// pair of that two-dimensional subspace.
TEST(Las2Run, RealFormOfAComplexScalar) {
  // The matrix is (3, 4; -4, 3). Then A'A = 25 I, so every unit vector is a right singular vector
  // with sigma = |3 - 4i| = 5.
  const double a = 3, b = -4;
  Dense d{2, 2, {a, -b, b, a}};
  SMat *S = sparse(d);
  SVDRec *R = svdLAS2A(S, 1, 0);
  ASSERT_NE(R, nullptr);
  ASSERT_EQ(R->d, 1);
  EXPECT_NEAR(R->S[0], 5.0, 1e-12);
  expect_triplet(d, R, 0, 1e-12);
  svdDeleteSVDRec(R);
  svdDeleteSMat(S);
}

TEST(Las2Slots, ExistingSlotsAreLeftAloneAndMisuseOnlyWarns) {
  Dense d = random_dense(10, 6, 3);
  SMat *S = sparse(d);
  // After three slots are set up, a second init with 5 is refused, warns, and keeps the three.
  ASSERT_EQ(svdLAS2_init(3), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(svdLAS2_init(5), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "svdLAS2_init called, yet it appears 3 threads are already in use.\n\tPlease double "
            "check your code.\n");
  for (int slot = 0; slot < 3; ++slot) {
    SVDRec *R = svdLAS2A(S, 1, slot);
    ASSERT_NE(R, nullptr);
    expect_triplet(d, R, 0, 1e-9);
    svdDeleteSVDRec(R);
    // With slots set up beforehand, a run neither creates nor releases them; the count stays 3.
    EXPECT_EQ(svdLAS2_slots(), 3);
  }
  // A slot beyond those set up is refused, not written.
  testing::internal::CaptureStderr();
  EXPECT_EQ(svdLAS2A(S, 1, 3), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("slot 3"), std::string::npos);
  // The first post releases the slots; a second finds none, returns -1 and prints its message.
  EXPECT_EQ(svdLAS2_post(), 0);
  EXPECT_EQ(svdLAS2_slots(), -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(svdLAS2_post(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "svdLAS2_post called, but no SVD memory appears to be allocated\n");
  // Without slots, svdLAS2A sets up slot + 1 of them for its run.
  SVDRec *R = svdLAS2A(S, 1, 4);
  ASSERT_NE(R, nullptr);
  svdDeleteSVDRec(R);
  EXPECT_EQ(svdLAS2_slots(), -1);
  svdDeleteSMat(S);
}

TEST(Las2Run, ParameterErrorsInTheirOrder) {
  Dense d = random_dense(4, 3, 9);
  SMat *S = sparse(d);
  SMat *E = svdNewSMat(0, 3, 0);
  // bad has endl above endr; good brackets zero with endl below endr.
  const double bad[2] = {1, -1}, good[2] = {-1e-30, 1e-30};
  struct Case {
    const SMat *A;
    const double *end;
    const char *msg;
  } cases[] = {
      {S, bad, "svdLAS2 parameter error: ENDL MUST BE LESS THAN ENDR\n"},
      {E, bad, "svdLAS2 parameter error: ENDL MUST BE LESS THAN ENDR\n"},
      {E, good, "svdLAS2 parameter error: ONE OF YOUR DIMENSIONS IS LESS THAN OR EQUAL TO ZERO\n"},
      {nullptr, good, "svdLAS2A called with NULL array\n"},
  };
  svdLAS2_init(1);
  // The ENDL check comes before the dimension check, since E fails on ENDL with bad and only
  // reaches the dimension message with good. A null matrix is reported only when the ends are
  // valid.
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(svdLAS2(c.A, 1, 0, c.end, 1e-6, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.msg);
  }
  svdLAS2_post();
  testing::internal::CaptureStderr();
  // With no slots set up, a null matrix still gets the same message and a null return.
  EXPECT_EQ(svdLAS2A(nullptr, 1, 0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "svdLAS2A called with NULL array\n");
  svdDeleteSMat(E);
  svdDeleteSMat(S);
}

// Every allocation of a run fails in turn: the run returns null with its
// message (the store failures included, which must not end the process), or
// a correct result; the slots are released either way.
TEST(Las2Run, InjectedAllocationFailuresFailTheRunOnly) {
  Dense d = random_dense(24, 10, 21);
  SMat *S = sparse(d);
  bool store_failed = false, work_failed = false, result_failed = false;
  // Trial k makes the k-th allocation fail. Larger k let the whole run allocate, so later trials
  // must succeed with correct triplets.
  for (int k = 0; k < 200; ++k) {
    testing::internal::CaptureStderr();
    vtx_alloc_fail_after(k);
    SVDRec *R = svdLAS2A(S, 2, 0);
    vtx_alloc_fail_after(-1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(svdLAS2_slots(), -1);
    if (R == nullptr) {
      EXPECT_FALSE(err.empty()) << "k = " << k;
      // A store failure message starts with a bell and "ERROR" and ends with a bell and a newline.
      store_failed |= err.find("\aERROR: svdLAS2: failed to allocate LanStore[") == 0 &&
                      err.substr(err.size() - 2) == "\a\n";
      work_failed |= err == "\aERROR: svdLAS2: fatal error, aborting\n";
      result_failed |= err.find("svdLAS2: allocation of R failed") != std::string::npos;
    } else {
      ASSERT_EQ(R->d, 2);
      expect_triplet(d, R, 0, 1e-9);
      expect_triplet(d, R, 1, 1e-9);
    }
    svdDeleteSVDRec(R);
  }
  // Across the 200 trials, each of the three failure paths (store, work, result) must occur at
  // least once.
  EXPECT_TRUE(store_failed);
  EXPECT_TRUE(work_failed);
  EXPECT_TRUE(result_failed);
  svdDeleteSMat(S);
}

}  // namespace
