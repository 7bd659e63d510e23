/*
 * Checks one-dimensional line transforms run through an FftManager: against a direct DFT, against
 * KISS FFT bit for bit, and for slot bookkeeping, direction checks, the slot limit, uninitialised
 * managers and allocation failures. The Lines fixture initialises a manager before each test and
 * posts it afterwards, so slot indices start at 0 in every fixture test. run builds an FftLine
 * with a scratch buffer of the line's length and hands it to fft_line. A repeat alloc_fft for a
 * length and direction already served returns the existing slot, which is how the tests read the
 * kind of the plan that produced a result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fft/fft_manager.h"
#include "fixtures/dft_reference.h"
#include "kiss_fft.h"
#include "vtx_alloc.h"

namespace {

class Lines : public testing::Test {
 protected:
  FftManager m{};
  void SetUp() override { ASSERT_EQ(fft_manager_init(&m), 0); }
  void TearDown() override { fft_manager_post(&m); }

  // Transforms x in place in direction dir with the given centring flag, using a work vector of
  // the same length, and returns fft_line's status: 0 on success, -1 on refusal, as the tests
  // expect.
  int run(std::vector<ComplexD> &x, char dir, int centring) {
    std::vector<ComplexD> work(x.size());
    FftLine l{dir, x.data(), static_cast<int32_t>(x.size()), work.data(), centring, &m};
    return fft_line(&l);
  }
};

// fftshift(dft(ifftshift(x))) / scale, from the definitions.
std::vector<ComplexD> reference(const std::vector<ComplexD> &x, char dir, bool centred) {
  int n = static_cast<int>(x.size());
  // With centring the line is rotated by n/2 before and after the DFT. For n = 6, h = 3, so in[0]
  // = x[3] and out[0] = f[3].
  int h = centred ? n / 2 : 0;
  std::vector<ComplexD> in(n);
  for (int j = 0; j < n; ++j) in[j] = x[(j + h) % n];
  std::vector<ComplexD> f = dft2_reference(in.data(), n, 1, dir == 'f' ? -1 : 1);
  // Only the backward direction divides by n, so a forward then backward run restores the input.
  double scale = dir == 'b' ? n : 1;
  std::vector<ComplexD> out(n);
  for (int k = 0; k < n; ++k) {
    // Adding n before the modulo keeps the index non-negative when k < h.
    const ComplexD &v = f[(k - h + n) % n];
    out[k] = ComplexD{v.re / scale, v.im / scale};
  }
  return out;
}

TEST_F(Lines, MatchTheDirectDftWithAndWithoutCentring) {
  struct Case {
    int n;
    char kind;
  } cases[] = {{1, 'o'}, {6, 'k'}, {8, 'o'}, {100, 'k'}, {128, 'o'}, {5, 'k'}, {7, 'k'}};
  for (const Case &c : cases) {
    for (char dir : {'f', 'b'}) {
      for (int centring : {0, 1}) {
        std::vector<ComplexD> x = test_signal(c.n, c.n + centring), y = x;
        std::vector<ComplexD> want = reference(x, dir, centring != 0);
        ASSERT_EQ(run(y, dir, centring), 0);
        EXPECT_LT(relative_error(y.data(), want.data(), c.n), 1e-13)
            << "n " << c.n << " " << dir << " centring " << centring;
      }
      // Asked after both centrings have run, alloc_fft returns the slot those runs used, so this
      // is the kind of the plan behind the results.
      EXPECT_EQ(m.slots[alloc_fft(&m, c.n, dir)]->kind, c.kind) << c.n;
    }
  }
  // Seven lengths times two directions give 14 slots. The two centrings of a length share one
  // slot.
  EXPECT_EQ(m.count, 14);  // one slot per length and direction
}

// Lengths whose prime factors are all small stay on KISS FFT, bit for bit.
TEST_F(Lines, SmoothLengthsGiveKissFftsResultsBitForBit) {
  // None of these lengths is a power of two. 198 = 2·3²·11 and 5005 = 5·7·11·13 bring in the
  // factors 11 and 13.
  for (int n : {6, 7, 100, 126, 198, 200, 1000, 5 * 7 * 11 * 13}) {
    for (char dir : {'f', 'b'}) {
      std::vector<ComplexD> x = test_signal(n, n), want(n), y = x;
      // Unlike run, fft's backward result is compared with KISS FFT's unscaled inverse, so fft
      // applies no 1/n.
      kiss_fft_cfg cfg = kiss_fft_alloc(n, dir == 'b', nullptr, nullptr);
      kiss_fft(cfg, reinterpret_cast<kiss_fft_cpx *>(x.data()),
               reinterpret_cast<kiss_fft_cpx *>(want.data()));
      kiss_fft_free(cfg);
      ASSERT_EQ(fft(&m, n, y.data(), dir), 0);
      // memcmp demands identical bits, not closeness, so the arithmetic must follow KISS FFT's
      // order exactly.
      EXPECT_EQ(std::memcmp(y.data(), want.data(), n * sizeof(ComplexD)), 0) << n << dir;
      EXPECT_EQ(m.slots[alloc_fft(&m, n, dir)]->kind, 'k') << n;
    }
  }
}

TEST_F(Lines, ImpulsesAtTheOriginTransformToOnes) {
  for (int n : {6, 8, 100}) {
    for (int centring : {0, 1}) {
      std::vector<ComplexD> x(n, ComplexD{0, 0});
      // With centring the origin sits at index n/2, so the impulse goes there. Either way the
      // forward transform is all ones.
      x[centring ? n / 2 : 0] = ComplexD{1, 0};
      ASSERT_EQ(run(x, 'f', centring), 0);
      for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(x[k].re, 1.0, 1e-15) << n << " " << k;
        EXPECT_NEAR(x[k].im, 0.0, 1e-15) << n << " " << k;
      }
    }
  }
}

TEST_F(Lines, ForwardThenBackwardRestoresTheLine) {
  for (int n : {1, 6, 7, 64, 100}) {
    for (int centring : {0, 1}) {
      std::vector<ComplexD> x = test_signal(n, 3), y = x;
      run(y, 'f', centring);
      // The backward pass already divides by n, so y is compared with x without rescaling.
      run(y, 'b', centring);
      EXPECT_LT(relative_error(y.data(), x.data(), n), 1e-14) << n << " " << centring;
    }
  }
}

TEST_F(Lines, OneDimensionalAndTwoDimensionalSlotsOfOneKeyStaySeparate) {
  // A 1 x 64 slice has key (1 << 16) + 64, the length of a 65600-point line.
  int two = alloc_2dfft(&m, 1, 64, 'f');
  // 65600 is (1 << 16) + 64, so the keys match and only the dimensionality tells the two slots
  // apart.
  int one = alloc_fft(&m, 65600, 'f');
  ASSERT_GE(two, 0);
  ASSERT_GE(one, 0);
  EXPECT_NE(one, two);
  EXPECT_EQ(m.slots[one]->key, m.slots[two]->key);
  EXPECT_EQ(m.slots[one]->dimensionality, 1);
  EXPECT_EQ(m.slots[two]->dimensionality, 2);

  std::vector<ComplexD> s = test_signal(64, 9);
  std::vector<ComplexD> want = dft2_reference(s.data(), 1, 64, -1);
  ASSERT_EQ(run_2dfft(&m, 1, 64, s.data(), 'f'), 0);
  EXPECT_LT(relative_error(s.data(), want.data(), 64), 1e-13);

  std::vector<ComplexD> line(65600, ComplexD{0, 0});
  // An impulse of 2 at the origin transforms to 2 in every bin, so any index, such as 12345, can
  // be checked.
  line[0] = ComplexD{2, 0};
  ASSERT_EQ(fft(&m, 65600, line.data(), 'f'), 0);
  EXPECT_NEAR(line[12345].re, 2.0, 1e-14);  // 65600 = 2^6 5^2 41: a chirp-z length
  EXPECT_EQ(m.count, 2);  // both transforms found their own slots
  // A new length after two slots lands at index 2, so no extra slot was made along the way.
  EXPECT_EQ(alloc_fft(&m, 1 << 16, 'f'), 2);
}

TEST_F(Lines, DirectionsAreChecked) {
  // On the 'k' length 6, 'x' is stored as 'b' and 0 as 'f'. The power-of-two length 8 keeps 'x' as
  // given.
  EXPECT_EQ(m.slots[alloc_fft(&m, 6, 'x')]->direction, 'b');
  EXPECT_EQ(m.slots[alloc_fft(&m, 6, 0)]->direction, 'f');
  EXPECT_EQ(m.slots[alloc_fft(&m, 8, 'x')]->direction, 'x');
  std::vector<ComplexD> x = test_signal(6, 1), y = x;
  testing::internal::CaptureStderr();
  // fft refuses 'B' before touching the data: it returns -1, prints one line and leaves y equal to
  // x.
  EXPECT_EQ(fft(&m, 6, y.data(), 'B'), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error!!! Need to declare a direction of 'f' or 'b'! (dir='B')\n");
  EXPECT_EQ(y[3].re, x[3].re);
  // The three alloc calls made three slots, and the refused fft added none.
  EXPECT_EQ(m.count, 3);
}

TEST_F(Lines, HoldAtMost512SlotsAndRefusalsLeaveTheLine) {
  for (int n = 1; n <= 256; ++n) {
    // Lengths 1 to 256 in both directions fill slots 0 to 511 in order. Length n forward lands at
    // 2n-2 and backward at 2n-1.
    ASSERT_EQ(alloc_fft(&m, n, 'f'), 2 * n - 2);
    ASSERT_EQ(alloc_fft(&m, n, 'b'), 2 * n - 1);
  }
  std::vector<ComplexD> x = test_signal(300, 5), y = x;
  testing::internal::CaptureStderr();
  // Length 300 would need a 513th slot, so run returns -1. The "needed 513" in the message is one
  // more than the 512 slots in use.
  EXPECT_EQ(run(y, 'b', 1), -1);
  EXPECT_EQ(alloc_fft(&m, 300, 'b'), -1);
  std::string want =
      "Error!!! No suitable fft manager objects!  Need a new manager.\n"
      "Error: The FFT manager ran out of available FFT slots.id: " +
      std::to_string(m.id) + ", needed 513, max = 512\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  for (int k = 0; k < 300; ++k) EXPECT_EQ(y[k].re, x[k].re);  // not even scaled
  // Length 12 already owns backward slot 23, so the full table does not stop it.
  std::vector<ComplexD> z = test_signal(12, 5), zw = reference(z, 'b', false);
  EXPECT_EQ(run(z, 'b', 0), 0);  // existing slots keep working
  EXPECT_LT(relative_error(z.data(), zw.data(), 12), 1e-13);
}

TEST(LineManagerLife, NotInitialisedManagersAreRefused) {
  FftManager zeroed{};
  // A zeroed manager with the next id not yet issued looks as if fft_manager_init had never run on
  // it.
  zeroed.id = fft_manager_counter;
  std::vector<ComplexD> x = test_signal(4, 6), work(4);
  FftLine l{'f', x.data(), 4, work.data(), 0, &zeroed};
  testing::internal::CaptureStderr();
  EXPECT_EQ(alloc_fft(&zeroed, 4, 'f'), -1);
  // fft_line refuses it as well, naming "fft" in its message, and x keeps its values.
  EXPECT_EQ(fft_line(&l), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "alloc_fft: It appears the VTX fft manager is not initialized.  Unable to proceed.\n"
            "fft: It appears the VTX fft manager is not initialized.  Unable to proceed.\n");
  EXPECT_EQ(x[2].re, test_signal(4, 6)[2].re);
}

TEST(LineManagerLife, AllocationFailuresAreReportedAndLeaveTheManagerUsable) {
  FftManager m{};
  ASSERT_EQ(fft_manager_init(&m), 0);
  struct Case {
    int n, allocations;  // slot, then its tables (KISS FFT's own plan is not counted)
  } cases[] = {{8, 3}, {6, 3}};
  for (const Case &c : cases) {
    int before = m.count;
    for (int fail = 0; fail < c.allocations; ++fail) {
      // Each pass makes a different one of the slot's allocations fail, counting from the first;
      // -1 turns the failures off again.
      vtx_alloc_fail_after(fail);
      std::vector<ComplexD> x = test_signal(c.n, fail), y = x;
      testing::internal::CaptureStderr();
      EXPECT_EQ(fft(&m, c.n, y.data(), 'f'), -1) << c.n << " " << fail;
      EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: could not allocate"),
                std::string::npos);
      // A failed build leaves no half-made slot behind: the count and the line are both unchanged.
      EXPECT_EQ(m.count, before);
      EXPECT_EQ(y[1].re, x[1].re);
    }
    vtx_alloc_fail_after(-1);
    EXPECT_GE(alloc_fft(&m, c.n, 'f'), 0);
  }
  // With failures off, lengths 8 and 6 each get their forward slot, two in all.
  EXPECT_EQ(m.count, 2);
  fft_manager_post(&m);
}

}  // namespace
