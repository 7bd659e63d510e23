/*
 * Tests the chirp-z transform against a direct DFT computed in long double, both as single lines
 * and as blocks of kFftLanes lines side by side. Also tests the largest-prime-factor rule that
 * sends a length to chirp-z, and the FFT manager paths that use it: slot kinds, 2-D slices,
 * forward-backward scaling and recovery from failed allocations. vtx_alloc_fail_after(k) lets k
 * allocations succeed and fails the next one; -1 turns failures off again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fft/chirpz.h"
#include "fft/fft_lanes.h"
#include "fft/fft_manager.h"
#include "fixtures/dft_reference.h"
#include "vtx_alloc.h"

namespace {

// The chirp-z transform's error against the exact DFT, relative in the
// 2-norm, either sign: at most 9.2e-16 measured over every length up to 1200
// and over primes, semiprimes and smooth lengths up to 10^5.
constexpr double kChirpBound = 2e-15;

// Bins k of the unscaled DFT of x in long double, through an exact table of
// the n roots of unity.
std::vector<ComplexD> dft_bins(const std::vector<ComplexD> &x, const std::vector<int> &bins,
                               int sign) {
  // The twiddle index t is stepped by k modulo n instead of being computed as j*k, so it never
  // overflows and always hits the exact table. For example, n = 5 and k = 3 give t = 0, 3, 1, 4,
  // 2. The sign multiplies the sine, so -1 gives the forward DFT.
  const long long n = static_cast<long long>(x.size());
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<long double> c(n), s(n);
  for (long long t = 0; t < n; ++t) {
    c[t] = std::cos(2 * pi * t / n);
    s[t] = sign * std::sin(2 * pi * t / n);
  }
  std::vector<ComplexD> out;
  for (int k : bins) {
    long double re = 0, im = 0;
    long long t = 0;
    for (long long j = 0; j < n; ++j) {
      re += x[j].re * c[t] - x[j].im * s[t];
      im += x[j].re * s[t] + x[j].im * c[t];
      t += k;
      if (t >= n) t -= n;
    }
    out.push_back(ComplexD{static_cast<double>(re), static_cast<double>(im)});
  }
  return out;
}

// Every bin of a short line; an even spread of 97 bins of a long one, which
// with random data measures the same relative error.
std::vector<int> bins_of(int n) {
  std::vector<int> b;
  // For n = 40009 the step is 412, so the last stepped bin is 39964. The final bin, 40008, is then
  // appended, for 99 bins in all. When n <= 3000 every bin is taken and the final bin is already
  // there.
  const int step = n <= 3000 ? 1 : n / 97;
  for (int k = 0; k < n; k += step) b.push_back(k);
  if (b.back() != n - 1) b.push_back(n - 1);
  return b;
}

// want holds only the chosen bins, in the same order, so got is first narrowed to those bins.
double error_at(const std::vector<ComplexD> &got, const std::vector<ComplexD> &want,
                const std::vector<int> &bins) {
  std::vector<ComplexD> picked;
  for (int k : bins) picked.push_back(got[k]);
  return relative_error(picked.data(), want.data(), static_cast<int>(bins.size()));
}

TEST(ChirpZ, MatchesTheDirectDftOnPrimeSemiprimeAndSmoothLengths) {
  // primes, semiprimes (398 is unfold's 200 frames mirrored), smooth
  // lengths; convolutions of 2^k, 3 * 2^k and 5 * 2^k values among them
  const int lengths[] = {1,   2,    29,   199,   1009, 4093, 40009, 99991, 398,
                         700, 9998, 2006, 99037, 6,    192,  1000,  100000};
  // Indexed by p.r, so the test requires r below 6; radices 1, 3 and 5 must each be used by some
  // length.
  bool radix[6] = {};
  for (int n : lengths) {
    std::vector<ComplexD> x = test_signal(n, n);
    std::vector<int> bins = bins_of(n);
    for (int sign : {-1, 1}) {
      ChirpPlan p{};
      ASSERT_EQ(chirp_plan_init(&p, n, sign), 0) << n;
      // The convolution length m must cover 2n - 1 values and factor as r * L.
      EXPECT_GE(p.m, 2 * n - 1);
      EXPECT_EQ(p.m, p.r * p.L);
      radix[p.r] = true;
      std::vector<ComplexD> y(n);
      chirp_run(&p, x.data(), y.data());
      const double err = error_at(y, dft_bins(x, bins, sign), bins);
      EXPECT_LT(err, kChirpBound) << "n " << n << " sign " << sign;
      // in place, as the 1D slots run it, gives the same values
      std::vector<ComplexD> z = x;
      chirp_run(&p, z.data(), z.data());
      EXPECT_EQ(z[n / 2].re, y[n / 2].re) << n;
      chirp_plan_post(&p);
      EXPECT_EQ(p.chirp, nullptr);
    }
  }
  EXPECT_TRUE(radix[1] && radix[3] && radix[5]);
}

// Eight lines side by side, as the batched line transforms run them: every
// lane with the bits chirp_run gives its line, and within the bound of its
// direct DFT, on plans of each radix.
TEST(ChirpZ, LaneBlocksMatchTheDirectDftInEveryLane) {
  const int lengths[] = {1, 2, 5, 29, 199, 398, 1009, 6007, 40009};
  bool radix[6] = {};
  for (int n : lengths) {
    for (int sign : {-1, 1}) {
      ChirpPlan p{};
      ASSERT_EQ(chirp_plan_init(&p, n, sign), 0) << n;
      radix[p.r] = true;
      std::vector<std::vector<ComplexD>> lines;
      // Each point holds one value of every lane. Line l gets its own seed, 11n + l.
      std::vector<FftLanePoint> block(n);
      for (int l = 0; l < kFftLanes; ++l) {
        lines.push_back(test_signal(n, 11 * n + l));
        for (int j = 0; j < n; ++j) {
          block[j].re[l] = lines[l][j].re;
          block[j].im[l] = lines[l][j].im;
        }
      }
      ASSERT_EQ(chirp_run_lanes(&p, block.data()), 0);
      const std::vector<int> bins = bins_of(n);
      for (int l = 0; l < kFftLanes; ++l) {
        std::vector<ComplexD> got(n);
        for (int j = 0; j < n; ++j) got[j] = ComplexD{block[j].re[l], block[j].im[l]};
        std::vector<ComplexD> single(n);
        chirp_run(&p, lines[l].data(), single.data());
        // Every lane must give exactly the bits that chirp_run gives its line alone.
        ASSERT_EQ(std::memcmp(got.data(), single.data(), n * sizeof(ComplexD)), 0)
            << "n " << n << " sign " << sign << " lane " << l;
        EXPECT_LT(error_at(got, dft_bins(lines[l], bins, sign), bins), kChirpBound)
            << "n " << n << " sign " << sign << " lane " << l;
      }
      chirp_plan_post(&p);
    }
  }
  EXPECT_TRUE(radix[1] && radix[3] && radix[5]);
}

TEST(ChirpZ, LaneScratchThatCannotBeAllocatedLeavesTheBlockAlone) {
  ChirpPlan p{};
  ASSERT_EQ(chirp_plan_init(&p, 29, -1), 0);
  std::vector<FftLanePoint> block(29), before;
  for (int j = 0; j < 29; ++j)
    for (int l = 0; l < kFftLanes; ++l) {
      block[j].re[l] = j + l;
      block[j].im[l] = j - l;
    }
  before = block;
  // When the first scratch allocation fails, chirp_run_lanes returns -1 and the block is left
  // untouched. Once failures are off, the same call succeeds and changes the block.
  vtx_alloc_fail_after(0);
  EXPECT_EQ(chirp_run_lanes(&p, block.data()), -1);
  vtx_alloc_fail_after(-1);
  EXPECT_EQ(std::memcmp(block.data(), before.data(), 29 * sizeof(FftLanePoint)), 0);
  EXPECT_EQ(chirp_run_lanes(&p, block.data()), 0);
  EXPECT_NE(block[3].re[0], before[3].re[0]);
  chirp_plan_post(&p);
}

TEST(ChirpZ, LargestPrimeFactorDecidesThePath) {
  struct Case {
    int n, largest;
  } cases[] = {{1, 1},
               {2, 2},
               {12, 3},
               {49, 7},
               {398, 199},
               {40009, 40009},
               {1 << 30, 2},
               {99037, 1021},
               {2147483647, 2147483647},
               {46349 * 2, 46349},
               {1022, 73},
               {0, 1}};
  // 0 maps to 1, just as 1 does; 2147483647 is prime, and 1 << 30 has only the factor 2.
  for (const Case &c : cases) EXPECT_EQ(fft_largest_prime_factor(c.n), c.largest) << c.n;
  int t = kChirpPrimeThreshold;
  EXPECT_EQ(fft_wants_chirp(1), 0);
  // Multiplying by 64 adds only the factor 2, so the largest prime factor stays that of the
  // threshold, and this length is not sent to chirp-z.
  EXPECT_EQ(fft_wants_chirp(fft_largest_prime_factor(t) * 64), 0);
  int above = t + 1;
  while (fft_largest_prime_factor(above) != above) ++above;
  EXPECT_EQ(fft_wants_chirp(above), 1);
  EXPECT_EQ(fft_wants_chirp(above * 6), 1);
}

TEST(ChirpZ, ReleaseIsSafeOnAZeroedPlanAndBadLengthsAreRefused) {
  ChirpPlan p{};
  // Releasing a zeroed plan must do nothing harmful. Lengths 0 and (1 << 28) + 1 are refused, and
  // the plan's work pointer stays null.
  chirp_plan_post(&p);
  EXPECT_EQ(chirp_plan_init(&p, 0, -1), -1);
  EXPECT_EQ(chirp_plan_init(&p, (1 << 28) + 1, -1), -1);
  EXPECT_EQ(p.work, nullptr);
}

class ChirpSlots : public testing::Test {
 protected:
  FftManager m{};
  void SetUp() override { ASSERT_EQ(fft_manager_init(&m), 0); }
  void TearDown() override { fft_manager_post(&m); }
};

TEST_F(ChirpSlots, LinesWithALargePrimeFactorGetTheirOwnKind) {
  struct Case {
    int n;
    char kind;
  } cases[] = {{398, 'z'}, {1009, 'z'}, {29, 'z'}, {6, 'k'}, {200, 'k'}, {1024, 'o'}};
  for (const Case &c : cases) {
    for (char dir : {'f', 'b'}) {
      std::vector<ComplexD> x = test_signal(c.n, c.n), y = x;
      ASSERT_EQ(fft(&m, c.n, y.data(), dir), 0);
      // alloc_fft is used here to reach the slot that serves this length and direction, so its
      // kind and direction can be checked.
      const int s = alloc_fft(&m, c.n, dir);
      EXPECT_EQ(m.slots[s]->kind, c.kind) << c.n;
      EXPECT_EQ(m.slots[s]->direction, dir);
      std::vector<int> bins = bins_of(c.n);
      EXPECT_LT(error_at(y, dft_bins(x, bins, dir == 'f' ? -1 : 1), bins), kChirpBound) << c.n;
    }
  }
}

TEST_F(ChirpSlots, SlicesWithALargePrimeFactorInEitherDimension) {
  struct Case {
    int rows, cols;
    char kind;
  } cases[] = {{1, 401, 'z'}, {401, 1, 'z'}, {6, 29, 'z'},  {29, 6, 'z'},
               {31, 37, 'z'}, {16, 29, 'z'}, {29, 16, 'z'}, {24, 20, 'k'}};
  for (const Case &c : cases) {
    for (char dir : {'f', 'b'}) {
      const int n = c.rows * c.cols;
      std::vector<ComplexD> x = test_signal(n, c.rows), y = x;
      std::vector<ComplexD> want = dft2_reference(x.data(), c.rows, c.cols, dir == 'f' ? -1 : 1);
      ASSERT_EQ(run_2dfft(&m, c.rows, c.cols, y.data(), dir), 0);
      EXPECT_EQ(m.slots[alloc_2dfft(&m, c.rows, c.cols, dir)]->kind, c.kind)
          << c.rows << "x" << c.cols;
      EXPECT_LT(relative_error(y.data(), want.data(), n), kChirpBound)
          << c.rows << "x" << c.cols << dir;
    }
  }
}

TEST_F(ChirpSlots, ForwardThenBackwardScalesBySize) {
  std::vector<ComplexD> x = test_signal(1 * 40009, 2), y = x;
  ASSERT_EQ(run_2dfft(&m, 1, 40009, y.data(), 'f'), 0);
  ASSERT_EQ(run_2dfft(&m, 1, 40009, y.data(), 'b'), 0);
  // Neither direction scales here, so forward followed by backward multiplies by 40009; dividing
  // by it must recover x.
  for (ComplexD &v : y) v = ComplexD{v.re / 40009, v.im / 40009};
  EXPECT_LT(relative_error(y.data(), x.data(), 40009), kChirpBound);
}

TEST(ChirpSlotLife, AllocationFailuresAreReportedAndLeaveTheManagerUsable) {
  FftManager m{};
  ASSERT_EQ(fft_manager_init(&m), 0);
  struct Case {
    int rows, cols;   // cols 0: a line of rows values
    int allocations;  // the slot, its records and buffers (KISS FFT's own plans not counted)
  } cases[] = {{29, 0, 11}, {6, 29, 15}, {6, 10, 3}};
  for (const Case &c : cases) {
    const int before = m.count;
    const int n = c.cols ? c.rows * c.cols : c.rows;
    for (int fail = 0; fail < c.allocations; ++fail) {
      vtx_alloc_fail_after(fail);
      std::vector<ComplexD> x = test_signal(n, fail), y = x;
      // The error printed on stderr is captured, so it can be checked for "Error: could not
      // allocate".
      testing::internal::CaptureStderr();
      const int r =
          c.cols ? run_2dfft(&m, c.rows, c.cols, y.data(), 'f') : fft(&m, c.rows, y.data(), 'f');
      EXPECT_EQ(r, -1) << c.rows << "x" << c.cols << " " << fail;
      EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: could not allocate"),
                std::string::npos);
      EXPECT_EQ(m.count, before);
      EXPECT_EQ(y[1].re, x[1].re);
    }
    vtx_alloc_fail_after(-1);
    std::vector<ComplexD> y = test_signal(n, 1);
    EXPECT_EQ(
        c.cols ? run_2dfft(&m, c.rows, c.cols, y.data(), 'f') : fft(&m, c.rows, y.data(), 'f'), 0);
    EXPECT_EQ(m.count, before + 1);
  }
  fft_manager_post(&m);
}

}  // namespace
