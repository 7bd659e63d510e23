/*
 * Unit tests for the EPI helpers: copying alternate lines between slices, per-element phase
 * difference, magnitude masks, 2D linear phase ramps and the dominant singular pair of a complex
 * matrix, with optional weights. Inputs come from seeded normal generators, so every run sees the
 * same data. The SVD tests check results against a closed form for rank one, against power
 * iteration and bit for bit against the dense LAS2 route. Failures are injected with
 * vtx_alloc_fail_after and reset with -1 before any check. After each run the tests expect
 * svdLAS2_slots() to be -1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "epi/epi.h"
#include "linalg/las2.h"
#include "vtx_alloc.h"

namespace {

using Vec = std::vector<ComplexD>;
using cd = std::complex<double>;

Vec random_vec(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> d;
  Vec v(n);
  // Real and imaginary parts are drawn one after the other from one stream, so a seed fixes the
  // whole vector.
  for (auto &z : v) z = ComplexD{d(gen), d(gen)};
  return v;
}

cd c(ComplexD z) {
  return cd(z.re, z.im);
}

// Line numbers of the lines of one slice, so copies show where they went.
Vec numbered(int len, int Y, int slices) {
  Vec v(static_cast<std::size_t>(len) * Y * slices);
  // Element k holds its line number plus one, k / len + 1. With len 3, elements 3 to 5 hold 2.
  // Every source value has a real part of at least 1, so a zero in dst means the line was not
  // copied.
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = ComplexD{double(k / len) + 1.0, -1.0};
  return v;
}

TEST(EpiLines, CopyAlternateLinesBySliceAndStart) {
  struct Case {
    int Y, src_first, dst_first;
    // Within each slice, destination line copied[i] receives source line from[i]; lines not listed
    // must stay zero.
    std::vector<int> copied;  // destination line <- source line, per slice
    std::vector<int> from;
  } cases[] = {
      {6, 0, 0, {0, 2, 4}, {0, 2, 4}},
      {5, 1, 1, {1, 3}, {1, 3}},  // odd Y: the last copied line is Y - 2
      {5, 0, 1, {1, 3}, {0, 2}},  // line 4 would land on line 5: not copied
      {5, 1, 0, {0, 2}, {1, 3}},
      {6, 0, 1, {1, 3, 5}, {0, 2, 4}},
  };
  const int len = 3, slices = 2;
  for (const Case &t : cases) {
    SCOPED_TRACE("Y " + std::to_string(t.Y) + " from " + std::to_string(t.src_first) + " to " +
                 std::to_string(t.dst_first));
    const int dims[4] = {len, t.Y, 1, slices};
    Vec src = numbered(len, t.Y, slices), dst(src.size(), ComplexD{0, 0});
    EXPECT_EQ(copy_alternate_lines(4, dims, src.data(), t.src_first, dst.data(), t.dst_first), 0);
    Vec expect(src.size(), ComplexD{0, 0});
    for (int s = 0; s < slices; ++s)
      for (std::size_t i = 0; i < t.copied.size(); ++i)
        for (int x = 0; x < len; ++x)
          expect[(s * t.Y + t.copied[i]) * len + x] = src[(s * t.Y + t.from[i]) * len + x];
    for (std::size_t k = 0; k < dst.size(); ++k) {
      EXPECT_EQ(dst[k].re, expect[k].re) << k;
      EXPECT_EQ(dst[k].im, expect[k].im) << k;
    }
  }
}

TEST(EpiLines, PhaseDifferenceLeavesZeroMagnitudeUntouched) {
  Vec a = random_vec(12, 1), b = random_vec(12, 2);
  a[3] = ComplexD{0, 0};
  // Both signs of zero count as zero magnitude; those outputs must keep the 42, -42 sentinel.
  a[7] = ComplexD{0, -0.0};
  Vec out(12, ComplexD{42, -42});
  PhaseDiffJob job = {a.data(), b.data(), 3, 4, out.data()};
  EXPECT_EQ(phase_difference(&job), 0);
  for (int j = 0; j < 12; ++j) {
    if (j == 3 || j == 7) {
      EXPECT_EQ(out[j].re, 42);
      EXPECT_EQ(out[j].im, -42);
      continue;
    }
    // Expected value is a * conj(b) / |a|: the phase of a minus that of b, with magnitude |b|.
    const cd want = c(a[j]) * std::conj(c(b[j])) / std::abs(c(a[j]));
    EXPECT_NEAR(std::abs(c(out[j]) - want), 0.0, 1e-14);
  }
  // With itself: |a| at zero phase.
  job.b = a.data();
  phase_difference(&job);
  for (int j = 0; j < 12; ++j)
    if (j != 3 && j != 7) {
      EXPECT_NEAR(out[j].re, std::abs(c(a[j])), 1e-14);
      // When b is a, a * conj(a) has imaginary part re*im - im*re, which is exactly zero, so
      // EXPECT_EQ is used.
      EXPECT_EQ(out[j].im, 0.0);
    }
}

TEST(EpiLines, MagnitudeMaskFractionAndScratch) {
  // Magnitudes are 0, 1, 2, 5, 0.5 and 1.5, with a maximum of 5. Fraction 0.99 keeps only 5, and
  // fraction 0 keeps every nonzero element. Fractions 1.0, -0.5 and NaN all give the same mask.
  Vec z = {{0, 0}, {1, 0}, {0, 2}, {3, 4}, {-0.5, 0}, {0, -1.5}};
  struct Case {
    float fraction;
    std::vector<float> mask;
  } cases[] = {
      {0.0f, {0, 1, 1, 1, 1, 1}},  {0.3f, {0, 0, 1, 1, 0, 0}},  {1.0f, {0, 0, 1, 1, 0, 1}},
      {-0.5f, {0, 0, 1, 1, 0, 1}}, {0.99f, {0, 0, 0, 1, 0, 0}}, {NAN, {0, 0, 1, 1, 0, 1}},
  };
  // 0.3f is a little above 0.3: 1.5 = 0.3 * 5 is not masked in.
  for (const Case &t : cases) {
    std::vector<float> mask(6, 7.0f);
    Vec scratch(6, ComplexD{9, 9});
    magnitude_mask(z.data(), mask.data(), 2, 3, t.fraction, scratch.data());
    EXPECT_EQ(mask, t.mask) << t.fraction;
    // Element 3 of the scratch holds the magnitude of (3, 4), which is 5, as a real value: the
    // scratch is filled with magnitudes.
    EXPECT_EQ(scratch[3].re, 5.0);
    EXPECT_EQ(scratch[3].im, 0.0);
    std::vector<float> own(6, 7.0f);
    // With a null scratch the function gets its own buffer, and the mask must not change.
    magnitude_mask(z.data(), own.data(), 2, 3, t.fraction, nullptr);
    EXPECT_EQ(own, t.mask);
  }
  Vec zero(4, ComplexD{0, 0});
  std::vector<float> mask(4, 7.0f);
  // An all-zero input gives an all-zero mask, even though the threshold is then zero.
  magnitude_mask(zero.data(), mask.data(), 2, 2, 0.5f, nullptr);
  EXPECT_EQ(mask, std::vector<float>(4, 0.0f));
  // The first four magnitudes are 0, 1, 2 and 5. The threshold 0.3f * 5 is just over 1.5, which
  // keeps only 2 and 5, the same mask as when scratch can be allocated.
  vtx_alloc_fail_after(0);  // no scratch to be had: same mask
  magnitude_mask(z.data(), mask.data(), 2, 2, 0.3f, nullptr);
  vtx_alloc_fail_after(-1);
  EXPECT_EQ(mask, (std::vector<float>{0, 0, 1, 1}));
}

TEST(EpiLines, LinearPhaseRamp) {
  const int M = 6, N = 5, slices = 2, frames = 3;
  const Vec z0 = random_vec(M * N * slices * frames, 3);
  Vec z = z0;
  // Zero shifts must leave every element bit for bit the same.
  apply_linear_phase_2d(z.data(), M, N, slices, frames, 0.0f, 0.0f);
  for (std::size_t k = 0; k < z.size(); ++k) EXPECT_EQ(c(z[k]), c(z0[k]));
  z = z0;
  apply_linear_phase_2d(z.data(), M, N, slices, frames, 1.0f, 0.0f);
  for (std::size_t e = 0; e < z.size(); ++e) {
    const int k = static_cast<int>(e % M);
    // The phase is pi * (k - M/2), so the factor is ±1: k = 0, M = 6 gives -3, odd, so -1. C++ %
    // gives -1 for odd negatives, so the test checks for == 0.
    const double sign = ((k - M / 2) % 2 == 0) ? 1.0 : -1.0;
    EXPECT_NEAR(std::abs(c(z[e]) - sign * c(z0[e])), 0.0,
                1e-8 * std::abs(c(z0[e])));  // pi to 10 digits
  }
  z = z0;
  const float sx = 0.3f, sy = -0.7f;
  apply_linear_phase_2d(z.data(), M, N, slices, frames, sx, sy);
  for (std::size_t e = 0; e < z.size(); ++e) {
    const int k = static_cast<int>(e % M), m = static_cast<int>((e / M) % N);
    // Element e has column k = e % M and row m = (e / M) % N, and every slice and frame gets the
    // same ramp. For k 0 and m 0 the phase is pi * (-3 * 0.3 + -2 * -0.7) = 0.5 pi.
    const double th = M_PI * ((k - M / 2) * double(sx) + (m - N / 2) * double(sy));
    EXPECT_NEAR(std::abs(c(z[e]) - std::polar(1.0, th) * c(z0[e])), 0.0, 1e-6);
  }
  // Sizes beyond 16 bits are not supported: nothing changes.
  z = z0;
  apply_linear_phase_2d(z.data(), 40000, 0, 1, 1, 1.0f, 1.0f);
  for (std::size_t k = 0; k < z.size(); ++k) EXPECT_EQ(c(z[k]), c(z0[k]));
}

// Check conj(W.*A) v = sigma u with unit u, v.
void expect_pair(const Vec &A, const std::vector<float> *w, int a, int b, double sigma,
                 const Vec &u, const Vec &v, double tol) {
  // For each row, t = sum over j of conj(w * A_ij) * v_j. The largest |t - sigma * u_i| must be
  // below tol * sigma, and u and v must have unit norm.
  double nu = 0, nv = 0, err = 0;
  for (int i = 0; i < a; ++i) {
    cd t = 0;
    for (int j = 0; j < b; ++j) {
      const double wt = w != nullptr ? (*w)[i + a * j] : 1.0;
      t += std::conj(wt * c(A[i + a * j])) * c(v[j]);
    }
    err = std::max(err, std::abs(t - sigma * c(u[i])));
    nu += std::norm(c(u[i]));
  }
  for (int j = 0; j < b; ++j) nv += std::norm(c(v[j]));
  EXPECT_LT(err, tol * sigma);
  EXPECT_NEAR(nu, 1.0, tol);
  EXPECT_NEAR(nv, 1.0, tol);
}

TEST(EpiSvd, RankOneMatrixGivesConjugatesOfItsFactors) {
  const int a = 7, b = 4;
  Vec x = random_vec(a, 5), y = random_vec(b, 6);
  Vec A(a * b);
  double nx = 0, ny = 0;
  for (int i = 0; i < a; ++i) nx += std::norm(c(x[i]));
  for (int j = 0; j < b; ++j) ny += std::norm(c(y[j]));
  for (int j = 0; j < b; ++j)
    for (int i = 0; i < a; ++i) {
      // A = x y^H has rank one with sigma = |x| |y|. Then conj(A) = conj(x) y^T, so conj(A)
      // applied to p conj(y)/|y| gives sigma times p conj(x)/|x|, with the same p on both sides.
      const cd t = c(x[i]) * std::conj(c(y[j]));
      A[i + a * j] = ComplexD{t.real(), t.imag()};
    }
  double sigma = -1;
  Vec u(a), v(b);
  EXPECT_EQ(dominant_singular_pair(A.data(), nullptr, a, b, &sigma, u.data(), v.data(), 0), 0);
  EXPECT_NEAR(sigma, std::sqrt(nx * ny), 1e-12 * sigma);
  // u = phase * conj(x)/|x|, v = phase * conj(y)/|y|, one phase for both.
  const cd pu = c(u[0]) / (std::conj(c(x[0])) / std::sqrt(nx));
  const cd pv = c(v[0]) / (std::conj(c(y[0])) / std::sqrt(ny));
  EXPECT_NEAR(std::abs(pu), 1.0, 1e-10);
  EXPECT_NEAR(std::abs(pu - pv), 0.0, 1e-10);
  for (int i = 0; i < a; ++i)
    EXPECT_NEAR(std::abs(c(u[i]) - pu * std::conj(c(x[i])) / std::sqrt(nx)), 0.0, 1e-10);
  for (int j = 0; j < b; ++j)
    EXPECT_NEAR(std::abs(c(v[j]) - pu * std::conj(c(y[j])) / std::sqrt(ny)), 0.0, 1e-10);
  EXPECT_EQ(svdLAS2_slots(), -1);
}

TEST(EpiSvd, WeightedGeneralMatrixAndOptionalOutputs) {
  const int a = 40, b = 6;
  Vec A = random_vec(a * b, 8);
  std::vector<float> w(a * b);
  // Weights run from 0.5 to 0.66 with period 17, so they are not a rank-one rescaling of A.
  for (int k = 0; k < a * b; ++k) w[k] = 0.5f + 0.01f * static_cast<float>(k % 17);
  double sigma;
  Vec u(a), v(b);
  dominant_singular_pair(A.data(), w.data(), a, b, &sigma, u.data(), v.data(), 0);
  expect_pair(A, &w, a, b, sigma, u, v, 1e-9);
  // Only v wanted: the same vector.
  Vec v2(b);
  // A null sigma and a null u are allowed; v alone must come out bit-identical to the full call.
  dominant_singular_pair(A.data(), w.data(), a, b, nullptr, nullptr, v2.data(), 0);
  for (int j = 0; j < b; ++j) EXPECT_EQ(c(v2[j]), c(v[j]));
  // Unweighted: sigma against a few hundred power iterations on A^H A.
  dominant_singular_pair(A.data(), nullptr, a, b, &sigma, u.data(), v.data(), 0);
  expect_pair(A, nullptr, a, b, sigma, u, v, 1e-9);
  std::vector<cd> x(b, 1.0), y(a);
  // Power iteration on A^H A: y = A x, then x = A^H y, normalised. After it converges, |A x| is
  // the largest singular value.
  for (int it = 0; it < 2000; ++it) {
    for (int i = 0; i < a; ++i) {
      y[i] = 0;
      for (int j = 0; j < b; ++j) y[i] += c(A[i + a * j]) * x[j];
    }
    double s = 0;
    for (int j = 0; j < b; ++j) {
      x[j] = 0;
      for (int i = 0; i < a; ++i) x[j] += std::conj(c(A[i + a * j])) * y[i];
      s += std::norm(x[j]);
    }
    for (cd &t : x) t /= std::sqrt(s);
  }
  double s = 0;
  for (int i = 0; i < a; ++i) {
    cd t = 0;
    for (int j = 0; j < b; ++j) t += c(A[i + a * j]) * x[j];
    s += std::norm(t);
  }
  EXPECT_NEAR(sigma, std::sqrt(s), 1e-10 * sigma);
}

// The decomposition of R = [Re, Im; -Im, Re] of W.*A as a dense matrix
// converted to the sparse layout: the reference for the form built in place.
Vec pair_through_dense(const Vec &A, const float *w, int a, int b, double *sigma) {
  // R is the real 2a by 2b form of the weighted complex matrix. Its top right vector holds the
  // real parts of v in its first b entries and the imaginary parts in the last b.
  DMat *R = svdNewDMat(2 * a, 2 * b);
  for (int i = 0; i < a; ++i)
    for (int j = 0; j < b; ++j) {
      const int k = i + a * j;
      const double s = w != nullptr ? w[k] : 1.0;
      const double re = s * A[k].re, im = s * A[k].im;
      R->value[i][j] = re;
      R->value[i][b + j] = im;
      R->value[a + i][j] = -im;
      R->value[a + i][b + j] = re;
    }
  SMat *S = svdConvertDtoS(R);
  svdDeleteDMat(R);
  SVDRec *rec = svdLAS2A(S, 1, 0);
  svdDeleteSMat(S);
  Vec v(b);
  *sigma = rec->S[0];
  for (int j = 0; j < b; ++j) v[j] = ComplexD{rec->Vt->value[0][j], rec->Vt->value[0][j + b]};
  svdDeleteSVDRec(rec);
  return v;
}

// The form built in place (kept and refilled between runs, zeros left out
// as the conversion leaves them) gives the same bits as the dense route.
TEST(EpiSvd, FormBuiltInPlaceGivesTheBitsOfTheDenseConversion) {
  struct Case {
    int a, b;
    bool weighted, zeros;
  };
  const Case cases[] = {{300, 8, false, false}, {64, 5, true, false}, {300, 8, false, true},
                        {40, 3, false, false}};
  // One form is kept across cases of different sizes and refilled each time. real_form_post
  // releases it and sets S to null.
  RealForm form = {nullptr, 0};
  unsigned seed = 20;
  for (const Case &t : cases) {
    Vec A = random_vec(static_cast<std::size_t>(t.a) * t.b, seed++);
    // Column 1 is all zero, along with some real parts in column 0 and some imaginary parts in
    // column 2, so the converted form leaves out those entries.
    if (t.zeros)  // a zero column, zero real and imaginary parts: a sparse form
      for (int i = 0; i < t.a; ++i) {
        A[i + t.a] = ComplexD{0.0, 0.0};
        if (i % 3 == 0) A[i].re = 0.0;
        if (i % 5 == 0) A[i + 2 * t.a].im = 0.0;
      }
    std::vector<float> w(A.size());
    for (std::size_t k = 0; k < w.size(); ++k) w[k] = 0.25f + 0.125f * static_cast<float>(k % 7);
    const float *wp = t.weighted ? w.data() : nullptr;
    double s_ref = 0, s = 0;
    const Vec ref = pair_through_dense(A, wp, t.a, t.b, &s_ref);
    Vec v(t.b);
    ASSERT_EQ(dominant_singular_pair_in(A.data(), wp, t.a, t.b, &s, nullptr, v.data(), 0, &form),
              0);
    // Exact equality: refilling in place must give the same bits as converting a dense matrix.
    EXPECT_EQ(s, s_ref) << t.a << "x" << t.b;
    for (int j = 0; j < t.b; ++j) {
      EXPECT_EQ(v[j].re, ref[j].re) << t.a << "x" << t.b << " " << j;
      EXPECT_EQ(v[j].im, ref[j].im) << t.a << "x" << t.b << " " << j;
    }
  }
  real_form_post(&form);
  EXPECT_EQ(form.S, nullptr);
}

// A run that fails (here: every allocation in turn) gives zero vectors and
// -1, never a crash.
TEST(EpiSvd, FailedDecompositionGivesZeroVectors) {
  const int a = 5, b = 3;
  Vec A = random_vec(a * b, 9);
  int failed = 0;
  for (int k = 0; k < 60; ++k) {
    double sigma = -1;
    // The value 7 is a sentinel, so zeroing of u and v on failure is visible.
    Vec u(a, ComplexD{7, 7}), v(b, ComplexD{7, 7});
    testing::internal::CaptureStderr();
    vtx_alloc_fail_after(k);
    const int rc = dominant_singular_pair(A.data(), nullptr, a, b, &sigma, u.data(), v.data(), 0);
    vtx_alloc_fail_after(-1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(svdLAS2_slots(), -1);
    // Once k is past every allocation the run succeeds, and the pair must then be correct.
    if (rc == 0) {
      expect_pair(A, nullptr, a, b, sigma, u, v, 1e-9);
      continue;
    }
    ++failed;
    EXPECT_EQ(sigma, 0.0);
    for (const ComplexD &z : u) EXPECT_EQ(c(z), cd(0, 0));
    for (const ComplexD &z : v) EXPECT_EQ(c(z), cd(0, 0));
  }
  // Requires more than 10 of the 60 runs to hit an allocation and fail.
  EXPECT_GT(failed, 10);
  double sigma = -1;
  Vec v(2, ComplexD{7, 7});
  // A matrix with zero rows is refused with -1, and v is still zeroed; a null u is allowed here
  // too.
  EXPECT_EQ(dominant_singular_pair(A.data(), nullptr, 0, 2, &sigma, nullptr, v.data(), 0), -1);
  EXPECT_EQ(c(v[1]), cd(0, 0));
}

}  // namespace
