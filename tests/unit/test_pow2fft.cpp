/*
 * Checks the power-of-two complex FFTs, which work on interleaved re/im doubles, against a
 * long-double direct DFT. cfft_pow2 transforms a single line and reuses its ip/w tables across
 * sizes. cfft_pow2_lanes must give each lane of an FftLanePoint block exactly the bits of that
 * lane's one-line transform. The scrambled transform and its unscramble counterpart are checked
 * through bit-reversed indices. cfft2d_pow2 is checked against a two-pass direct DFT, with and
 * without caller scratch, and when its scratch allocation fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fft/fft_lanes.h"
#include "fft/pow2fft.h"
#include "vtx_alloc.h"

namespace {

// Work areas of exactly the smallest size the back-end promises to live in,
// so that an overrun shows under AddressSanitizer.
struct Tables {
  std::vector<int> ip;
  std::vector<double> w;
  // n counts doubles. For example, n=1024 gives 2+32=34 ints of ip and 256 doubles of w.
  explicit Tables(int n)
      : ip(2 + static_cast<int>(std::sqrt(static_cast<double>(n))), 0), w(n / 4) {}
};

std::vector<double> random_signal(int doubles, unsigned seed) {
  std::vector<double> x(doubles);
  // This is a linear congruential sequence, so the same seed always gives the same signal. The
  // value s>>8 lies in [0, 2^24); dividing by 2^23 and subtracting 1 maps it to [-1, 1).
  unsigned s = seed * 2654435761u + 1;
  for (double &v : x) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<double>(s >> 8) / 8388608.0 - 1.0;
  }
  return x;
}

// Direct DFT in long double along one axis: m values at stride (in complex
// elements) `stride`, count such lines `lines` apart.
void direct_dft(std::vector<long double> &x, int m, int stride, int lines, int line_step,
                int isgn) {
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<long double> c(m), s(m), out(2 * m);
  for (int j = 0; j < m; ++j) {
    // The m twiddles are computed once. isgn sets the sign of the sine, so each output is the sum
    // of x[j]·e^(±2πi·jk/m).
    c[j] = std::cos(2 * pi * j / m);
    s[j] = (isgn < 0 ? -1 : 1) * std::sin(2 * pi * j / m);
  }
  for (int l = 0; l < lines; ++l) {
    // line_step and stride count complex elements, hence the factor of 2 to reach doubles.
    long double *base = x.data() + 2 * l * line_step;
    for (int k = 0; k < m; ++k) {
      long double re = 0, im = 0;
      for (int j = 0; j < m; ++j) {
        // The product j*k is reduced mod m to pick a precomputed twiddle; it is formed in long
        // long so that it cannot overflow int.
        const int e = static_cast<int>((static_cast<long long>(j) * k) % m);
        const long double xr = base[2 * j * stride], xi = base[2 * j * stride + 1];
        re += xr * c[e] - xi * s[e];
        im += xr * s[e] + xi * c[e];
      }
      // Results are collected in out because writing them back during the sum would corrupt the
      // inputs that later k values still need.
      out[2 * k] = re;
      out[2 * k + 1] = im;
    }
    for (int k = 0; k < m; ++k) {
      base[2 * k * stride] = out[2 * k];
      base[2 * k * stride + 1] = out[2 * k + 1];
    }
  }
}

// Largest error relative to the largest reference magnitude.
double relative_error(const std::vector<double> &got, const std::vector<long double> &ref) {
  long double err = 0, scale = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The error is scaled by the largest reference magnitude rather than element by element, so
    // bins near zero do not inflate the ratio.
    err = std::max(err, std::fabs(got[i] - ref[i]));
    scale = std::max(scale, std::fabs(ref[i]));
  }
  return static_cast<double>(err / scale);
}

std::vector<double> fft1(std::vector<double> x, int isgn) {
  const int n = static_cast<int>(x.size());
  Tables t(n);
  // cfft_pow2 takes its length in doubles, here 2m for m complex points. x is passed by value, so
  // the caller's vector stays unchanged.
  cfft_pow2(n, isgn, x.data(), t.ip.data(), t.w.data());
  return x;
}

TEST(CfftPow2, MatchesDirectDftForEverySizeAndSign) {
  for (int m = 1; m <= 4096; m *= 2) {
    for (int isgn : {-1, 1}) {
      const std::vector<double> x = random_signal(2 * m, m);
      std::vector<long double> ref(x.begin(), x.end());
      direct_dft(ref, m, 1, 1, 0, isgn);
      EXPECT_LT(relative_error(fft1(x, isgn), ref), 1e-13) << "m=" << m << " isgn=" << isgn;
    }
  }
}

TEST(CfftPow2, SmallestSizes) {
  for (int isgn : {-1, 1}) {
    EXPECT_EQ(fft1({1.5, -2.5}, isgn), (std::vector<double>{1.5, -2.5}));
    // The points 1+2i and 3+5i give their sum 4+7i and their difference -2-3i. At m=2 the twiddles
    // are ±1, so both signs give the same result.
    EXPECT_EQ(fft1({1, 2, 3, 5}, isgn), (std::vector<double>{4, 7, -2, -3}));
  }
}

TEST(CfftPow2, ImpulseGivesOnesAndRoundTripScalesByLength) {
  for (int m = 1; m <= 2048; m *= 2) {
    std::vector<double> impulse(2 * m, 0.0);
    impulse[0] = 1.0;
    for (int isgn : {-1, 1}) {
      const std::vector<double> y = fft1(impulse, isgn);
      for (int k = 0; k < m; ++k) {
        EXPECT_NEAR(y[2 * k], 1.0, 1e-15) << "m=" << m;
        EXPECT_NEAR(y[2 * k + 1], 0.0, 1e-15) << "m=" << m;
      }
    }
    const std::vector<double> x = random_signal(2 * m, 7 * m);
    // The transforms are unnormalised, so a forward pass followed by a backward pass returns m·x.
    // The tolerance grows with m to match.
    const std::vector<double> back = fft1(fft1(x, -1), 1);
    for (int i = 0; i < 2 * m; ++i) EXPECT_NEAR(back[i], m * x[i], 1e-12 * m) << "m=" << m;
  }
}

TEST(CfftPow2, TablesServeSmallerSizesAndGrowForLarger) {
  Tables t(1024);  // room for 512 points
  std::vector<double> a = random_signal(512, 1);
  cfft_pow2(512, -1, a.data(), t.ip.data(), t.w.data());
  // After a 512-double transform, ip[0] is 128.
  EXPECT_EQ(t.ip[0], 128);

  const std::vector<double> x = random_signal(128, 2);
  std::vector<long double> ref(x.begin(), x.end());
  direct_dft(ref, 64, 1, 1, 0, 1);
  std::vector<double> b = x;
  cfft_pow2(128, 1, b.data(), t.ip.data(), t.w.data());
  // A smaller transform (128 doubles, 64 points) reuses the tables, so ip[0] stays at 128.
  EXPECT_EQ(t.ip[0], 128);
  EXPECT_LT(relative_error(b, ref), 1e-13);

  const std::vector<double> y = random_signal(1024, 3);
  std::vector<long double> ref2(y.begin(), y.end());
  direct_dft(ref2, 512, 1, 1, 0, -1);
  std::vector<double> c = y;
  cfft_pow2(1024, -1, c.data(), t.ip.data(), t.w.data());
  // A larger transform (1024 doubles) rebuilds the tables, and ip[0] becomes 256.
  EXPECT_EQ(t.ip[0], 256);
  EXPECT_LT(relative_error(c, ref2), 1e-13);
}

// Every lane of a lane block must come out with exactly the bits of its own
// one-line transform: with fresh tables of its size, and with tables built
// for a larger size, as a manager's slot shares them.
TEST(CfftPow2Lanes, EachLaneHasTheBitsOfItsOwnTransform) {
  const int largest = 1 << 14;
  Tables shared(2 * largest);
  std::vector<double> warm(2 * largest, 0.0);
  // Warming the tables with the largest size means every smaller m in the shared pass reuses
  // tables built for 2^15 points.
  cfft_pow2(2 * largest, -1, warm.data(), shared.ip.data(), shared.w.data());
  for (bool share : {false, true}) {
    for (int m = 1; m <= largest; m *= 2) {
      for (int isgn : {-1, 1}) {
        std::vector<std::vector<double>> lines(kFftLanes);
        std::vector<FftLanePoint> block(m);
        for (int l = 0; l < kFftLanes; ++l) {
          lines[l] = random_signal(2 * m, 31 * m + l + (isgn > 0 ? 7 : 0));
          for (int j = 0; j < m; ++j) {
            // Lane l of point j in the block holds point j of line l, so a block carries kFftLanes
            // lines side by side.
            block[j].re[l] = lines[l][2 * j];
            block[j].im[l] = lines[l][2 * j + 1];
          }
        }
        Tables own_single(2 * m), own_lanes(2 * m);
        Tables &ts = share ? shared : own_single, &tl = share ? shared : own_lanes;
        for (auto &line : lines) cfft_pow2(2 * m, isgn, line.data(), ts.ip.data(), ts.w.data());
        // The lane routine takes its length in points (m), while cfft_pow2 takes doubles (2m).
        cfft_pow2_lanes(m, isgn, block.data(), tl.ip.data(), tl.w.data());
        for (int l = 0; l < kFftLanes; ++l) {
          std::vector<double> got(2 * m);
          for (int j = 0; j < m; ++j) {
            got[2 * j] = block[j].re[l];
            got[2 * j + 1] = block[j].im[l];
          }
          // memcmp demands identical bits, not closeness within a tolerance.
          ASSERT_EQ(std::memcmp(got.data(), lines[l].data(), got.size() * sizeof(double)), 0)
              << "m=" << m << " isgn=" << isgn << " lane=" << l << " shared=" << share;
        }
      }
    }
  }
}

// The scrambled transform is the forward transform before its final
// permutation: the same bits at bit-reversed positions. Its adjoint takes
// a scrambled spectrum back to natural order as the backward transform does.
TEST(CfftPow2Lanes, ScrambledSpectrumAndItsAdjoint) {
  for (int m = 1; m <= 1 << 12; m *= 2) {
    int bits = 0;
    while ((1 << bits) < m) ++bits;
    auto rev = [bits](int k) {
      int r = 0;
      for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1) << (bits - 1 - b);
      return r;
    };
    std::vector<FftLanePoint> x(m), natural, scrambled, back;
    const std::vector<double> v = random_signal(2 * kFftLanes * m, m + 5);
    for (int j = 0; j < m; ++j)
      for (int l = 0; l < kFftLanes; ++l) {
        x[j].re[l] = v[2 * (j * kFftLanes + l)];
        x[j].im[l] = v[2 * (j * kFftLanes + l) + 1];
      }
    Tables t(2 * m);
    natural = scrambled = x;
    cfft_pow2_lanes(m, -1, natural.data(), t.ip.data(), t.w.data());
    // The scrambled routine takes no sign; its output is compared with the forward (-1) transform.
    cfft_pow2_lanes_scrambled(m, scrambled.data(), t.ip.data(), t.w.data());
    for (int k = 0; k < m; ++k)
      ASSERT_EQ(std::memcmp(&natural[k], &scrambled[rev(k)], sizeof(FftLanePoint)), 0)
          << "m=" << m << " k=" << k;

    // back to x times m; and the adjoint of a scrambled x is the backward
    // transform of x
    back = scrambled;
    cfft_pow2_lanes_unscramble(m, back.data(), t.ip.data(), t.w.data());
    std::vector<FftLanePoint> xs(m), want = x;
    // x placed at bit-reversed positions looks like a scrambled spectrum, so unscrambling it must
    // match the backward transform of x in want.
    for (int k = 0; k < m; ++k) xs[rev(k)] = x[k];
    cfft_pow2_lanes_unscramble(m, xs.data(), t.ip.data(), t.w.data());
    cfft_pow2_lanes(m, 1, want.data(), t.ip.data(), t.w.data());
    double err_back = 0, err_adj = 0, scale = 0;
    for (int j = 0; j < m; ++j)
      for (int l = 0; l < kFftLanes; ++l) {
        err_back = std::max(err_back, std::fabs(back[j].re[l] - m * x[j].re[l]) +
                                          std::fabs(back[j].im[l] - m * x[j].im[l]));
        err_adj = std::max(err_adj, std::fabs(xs[j].re[l] - want[j].re[l]) +
                                        std::fabs(xs[j].im[l] - want[j].im[l]));
        scale = std::max(scale, std::fabs(want[j].re[l]) + std::fabs(want[j].im[l]));
      }
    EXPECT_LT(err_back, 1e-13 * m) << "m=" << m;
    EXPECT_LT(err_adj, 1e-13 * scale) << "m=" << m;
  }
}

struct Shape2d {
  int nrows;
  int cols;  // complex values per row
  bool own_scratch;
};

// gtest uses this to print the parameter when a case fails.
void PrintTo(const Shape2d &s, std::ostream *os) {
  *os << s.nrows << "x" << s.cols << (s.own_scratch ? " caller scratch" : "");
}

class Cfft2dPow2 : public testing::TestWithParam<Shape2d> {};

// Work areas sized as the FFT manager sizes them for a slice of
// cols x nrows (its rows are the back-end's columns).
TEST_P(Cfft2dPow2, MatchesDirect2dDft) {
  const Shape2d s = GetParam();
  const int big = std::max(s.nrows, s.cols);
  for (int isgn : {-1, 1}) {
    std::vector<int> ip(big + 2, 0);
    // ip holds big+2 ints and w holds big/2 doubles, where big is the larger side in complex
    // points.
    std::vector<double> w(big / 2);
    std::vector<double> data = random_signal(2 * s.nrows * s.cols, s.nrows + 3 * s.cols);
    std::vector<long double> ref(data.begin(), data.end());
    direct_dft(ref, s.cols, 1, s.nrows, s.cols, isgn);
    direct_dft(ref, s.nrows, s.cols, s.cols, 1, isgn);
    std::vector<double *> rows(s.nrows);
    for (int r = 0; r < s.nrows; ++r) rows[r] = data.data() + 2 * r * s.cols;
    // When scratch is null, cfft2d_pow2 allocates its own, which is the case the failure test
    // below exercises.
    std::vector<double> scratch(8 * s.nrows);
    double *t = s.own_scratch ? scratch.data() : nullptr;
    // The routine is given the row count, the doubles per row (2·cols) and a pointer to each row,
    // and it returns 0 on success.
    EXPECT_EQ(cfft2d_pow2(s.nrows, 2 * s.cols, isgn, rows.data(), t, ip.data(), w.data()), 0);
    EXPECT_LT(relative_error(data, ref), 1e-13) << s.nrows << "x" << s.cols << " isgn=" << isgn;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Cfft2dPow2,
                         testing::Values(Shape2d{1, 1, false}, Shape2d{8, 1, false},
                                         Shape2d{16, 2, false}, Shape2d{2, 16, false},
                                         Shape2d{64, 32, false}, Shape2d{32, 256, false},
                                         Shape2d{128, 128, false}, Shape2d{64, 16, true}));

// The lane path (no caller scratch) and the one-column-at-a-time path
// (caller scratch) run each line through the same operations: the same bits,
// also for row and column counts that leave lanes empty.
TEST(Cfft2dPow2Lanes, SameBitsAsColumnByColumn) {
  const int shapes[][2] = {{1, 1}, {1, 8},   {8, 1},    {2, 16},    {16, 2},  {4, 4},
                           {8, 8}, {64, 32}, {32, 256}, {256, 256}, {512, 8}, {8, 1024}};
  for (const auto &shape : shapes) {
    const int nrows = shape[0], cols = shape[1], big = std::max(nrows, cols);
    for (int isgn : {-1, 1}) {
      std::vector<double> lanes = random_signal(2 * nrows * cols, nrows * 7 + cols);
      std::vector<double> single = lanes;
      std::vector<double *> rl(nrows), rs(nrows);
      for (int r = 0; r < nrows; ++r) {
        rl[r] = lanes.data() + 2 * r * cols;
        rs[r] = single.data() + 2 * r * cols;
      }
      std::vector<int> ipl(big + 2, 0), ips(big + 2, 0);
      // Each path gets its own tables, so neither run benefits from tables the other has built.
      std::vector<double> wl(big / 2 + 1), ws(big / 2 + 1), scratch(8 * nrows);
      ASSERT_EQ(cfft2d_pow2(nrows, 2 * cols, isgn, rl.data(), nullptr, ipl.data(), wl.data()), 0);
      ASSERT_EQ(
          cfft2d_pow2(nrows, 2 * cols, isgn, rs.data(), scratch.data(), ips.data(), ws.data()), 0);
      EXPECT_EQ(std::memcmp(lanes.data(), single.data(), lanes.size() * sizeof(double)), 0)
          << nrows << "x" << cols << " isgn=" << isgn;
    }
  }
}

TEST(Cfft2dPow2Failure, ScratchAllocationFailureLeavesDataAlone) {
  const int nrows = 16, cols = 8;
  std::vector<int> ip(18, 0);
  std::vector<double> w(8);
  const std::vector<double> x = random_signal(2 * nrows * cols, 5);
  std::vector<double> data = x;
  std::vector<double *> rows(nrows);
  for (int r = 0; r < nrows; ++r) rows[r] = data.data() + 2 * r * cols;

  // With vtx_alloc_fail_after(0), the scratch allocation fails. The call then returns -1, prints
  // the message on stderr, and leaves data and ip[0] unchanged. The failure is switched back off
  // with -1 right after the call.
  vtx_alloc_fail_after(0);
  testing::internal::CaptureStderr();
  const int result = cfft2d_pow2(nrows, 2 * cols, -1, rows.data(), nullptr, ip.data(), w.data());
  const std::string err = testing::internal::GetCapturedStderr();
  vtx_alloc_fail_after(-1);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(err, "fft2d memory allocation error\n");
  EXPECT_EQ(data, x);
  EXPECT_EQ(ip[0], 0);  // tables untouched as well

  // Caller-supplied scratch needs no allocation.
  std::vector<double> scratch(8 * nrows);
  vtx_alloc_fail_after(0);
  EXPECT_EQ(cfft2d_pow2(nrows, 2 * cols, -1, rows.data(), scratch.data(), ip.data(), w.data()), 0);
  vtx_alloc_fail_after(-1);
  // Once the transform runs, data differs from x.
  EXPECT_NE(data, x);
}

}  // namespace
