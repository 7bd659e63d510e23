/*
 * Exercises the two-dimensional side of the FFT manager: slot reuse keyed on size, direction and
 * dimensionality, and agreement with a direct 2D DFT and, bit for bit, with kiss_fftnd. It also
 * covers transforms into another buffer with a divisor, the 512-slot limit, init ids, allocation
 * failures, and the power-of-two and fftshift helpers. The Manager fixture gives each test a
 * freshly initialised manager, so slot indices start at 0. alloc_2dfft hands out a slot index, and
 * run_2dfft reuses the slot of the same rows, columns and direction. Data is laid out with the row
 * index fastest, at row + rows * col.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fft/fft_manager.h"
#include "fixtures/dft_reference.h"
#include "kiss_fft.h"
#include "kiss_fftnd.h"
#include "vtx_alloc.h"

namespace {

class Manager : public testing::Test {
 protected:
  FftManager m{};
  void SetUp() override { ASSERT_EQ(fft_manager_init(&m), 0); }
  void TearDown() override { fft_manager_post(&m); }
};

TEST_F(Manager, ReusesOneSlotPerSizeDirectionAndDimensionality) {
  // Slots are numbered in order of first request. A repeat of the same size and direction returns
  // the earlier index.
  EXPECT_EQ(alloc_2dfft(&m, 8, 8, 'f'), 0);
  EXPECT_EQ(alloc_2dfft(&m, 8, 8, 'b'), 1);
  EXPECT_EQ(alloc_2dfft(&m, 8, 8, 'f'), 0);
  EXPECT_EQ(alloc_2dfft(&m, 8, 4, 'f'), 2);
  EXPECT_EQ(alloc_2dfft(&m, 6, 10, 'b'), 3);
  EXPECT_EQ(alloc_2dfft(&m, 6, 10, 'b'), 3);
  EXPECT_EQ(m.count, 4);
  // The key is the first size shifted left 16 bits plus the second: (8 << 16) + 8.
  EXPECT_EQ(m.slots[0]->key, (8 << 16) + 8);
  EXPECT_EQ(m.slots[0]->dimensionality, 2);
  // 8x8 and 256x128 are 'o', while 6x10 and 256x192 are 'k', so one dimension that is not a power
  // of two is enough for 'k'.
  EXPECT_EQ(m.slots[0]->kind, 'o');
  EXPECT_EQ(m.slots[3]->kind, 'k');
  EXPECT_EQ(m.slots[alloc_2dfft(&m, 256, 192, 'f')]->kind, 'k');
  EXPECT_EQ(m.slots[alloc_2dfft(&m, 256, 128, 'f')]->kind, 'o');
  EXPECT_NE(m.slots[0]->ip, m.slots[1]->ip);

  std::vector<ComplexD> x = test_signal(64, 1);
  // The 8x8 forward slot already exists at index 0. The count stays at the four earlier slots plus
  // the 256x192 and 256x128 ones.
  ASSERT_EQ(run_2dfft(&m, 8, 8, x.data(), 'f'), 0);
  EXPECT_EQ(m.count, 6);  // the existing slot served it
}

TEST_F(Manager, SizesWhoseKeysCollideGetTheirOwnSlots) {
  // (1 << 16) + 65537 == (2 << 16) + 1: the key alone would mix them up.
  int a = alloc_2dfft(&m, 1, 65537, 'f');
  int b = alloc_2dfft(&m, 2, 1, 'f');
  // The keys are equal, yet the second request gets a new slot, so the lookup compares more than
  // the key.
  EXPECT_EQ(m.slots[a]->key, m.slots[b]->key);
  EXPECT_NE(a, b);
}

TEST_F(Manager, KissSlotsNormaliseTheirDirection) {
  int s = alloc_2dfft(&m, 6, 10, 'x');
  // On the 'k' size 6x10, 'x' is stored as 'b' and 0 as 'f'. On the 'o' size 4x4, 'x' is kept
  // unchanged.
  EXPECT_EQ(m.slots[s]->direction, 'b');
  int z = alloc_2dfft(&m, 6, 10, 0);
  EXPECT_EQ(m.slots[z]->direction, 'f');
  int o = alloc_2dfft(&m, 4, 4, 'x');
  EXPECT_EQ(m.slots[o]->direction, 'x');
}

TEST_F(Manager, MatchesTheDirectDftOnBothBackEnds) {
  struct Case {
    int rows, cols;
    char kind;
  } cases[] = {{1, 1, 'o'},  {4, 4, 'o'}, {16, 8, 'o'}, {2, 32, 'o'},  {64, 32, 'o'},
               {6, 10, 'k'}, {5, 4, 'k'}, {1, 7, 'k'},  {64, 48, 'k'}, {12, 16, 'k'}};
  for (const Case &c : cases) {
    for (char dir : {'f', 'b'}) {
      int n = c.rows * c.cols;
      std::vector<ComplexD> x = test_signal(n, c.rows + c.cols);
      // The reference uses sign -1 for 'f' and +1 for 'b' and does not scale, so run_2dfft's
      // backward result is unscaled too.
      std::vector<ComplexD> want = dft2_reference(x.data(), c.rows, c.cols, dir == 'f' ? -1 : 1);
      ASSERT_EQ(run_2dfft(&m, c.rows, c.cols, x.data(), dir), 0);
      int s = alloc_2dfft(&m, c.rows, c.cols, dir);
      EXPECT_EQ(m.slots[s]->kind, c.kind) << c.rows << "x" << c.cols;
      EXPECT_LT(relative_error(x.data(), want.data(), n), 1e-13) << c.rows << "x" << c.cols << dir;
    }
  }
}

// KISS FFT slots transform lines side by side; every line
// still goes through KISS FFT's arithmetic in kiss_fftnd's order, so the
// results are those of kiss_fftnd to the last bit. Both passes run on lane
// blocks (on KISS FFT itself when a pass has only one or two lines): sizes
// with a dimension of 1 or 2, partial blocks along either dimension, every
// radix, the daily matrices.
TEST_F(Manager, KissSlotsGiveKissFftndsResultsBitForBit) {
  const int sizes[][2] = {{6, 10},   {5, 4},     {1, 7},  {7, 1},     {3, 1000},
                          {1000, 3}, {12, 16},   {9, 11}, {160, 160}, {192, 192},
                          {224, 96}, {320, 320}, {13, 7}, {45, 30},   {3, 2100},
                          {2100, 3}, {1, 77},    {77, 1}, {17, 19},   {10, 36},
                          {192, 40}, {2, 45},    {45, 2}, {1, 2100},  {2100, 1}};
  for (const auto &sz : sizes) {
    const int rows = sz[0], cols = sz[1], n = rows * cols;
    for (char dir : {'f', 'b'}) {
      std::vector<ComplexD> x = test_signal(n, rows + cols), want = x;
      // kiss_fftnd takes dimensions slowest first, so listing cols before rows matches the layout
      // with rows varying fastest.
      int dims[2] = {cols, rows};
      kiss_fftnd_cfg cfg = kiss_fftnd_alloc(dims, 2, dir == 'b', nullptr, nullptr);
      ASSERT_NE(cfg, nullptr);
      // kiss_fftnd transforms want in place, with the inverse flag set for 'b'.
      kiss_fftnd(cfg, reinterpret_cast<kiss_fft_cpx *>(want.data()),
                 reinterpret_cast<kiss_fft_cpx *>(want.data()));
      kiss_fft_free(cfg);
      for (int pass = 0; pass < 2; ++pass) {  // the plan's first use and a reuse
        std::vector<ComplexD> y = x;
        ASSERT_EQ(run_2dfft(&m, rows, cols, y.data(), dir), 0);
        EXPECT_EQ(std::memcmp(y.data(), want.data(), n * sizeof(ComplexD)), 0)
            << rows << "x" << cols << " " << dir << " pass " << pass;
      }
      EXPECT_EQ(m.slots[alloc_2dfft(&m, rows, cols, dir)]->kind, 'k');
    }
  }
}

TEST_F(Manager, ForwardThenBackwardScalesBySize) {
  for (int rows : {8, 6}) {
    std::vector<ComplexD> x = test_signal(rows * 4, 3), y = x;
    run_2dfft(&m, rows, 4, y.data(), 'f');
    run_2dfft(&m, rows, 4, y.data(), 'b');
    // A forward then backward pass multiplies by rows*cols, so dividing by 32 (or 24 for six rows)
    // restores x.
    for (ComplexD &v : y) v = ComplexD{v.re / (rows * 4), v.im / (rows * 4)};
    EXPECT_LT(relative_error(y.data(), x.data(), rows * 4), 1e-14);
  }
}

// Reading the input from elsewhere and dividing as the results are stored
// must give exactly what a copy, the in-place transform and a division per
// value give, on every kind of plan.
TEST_F(Manager, IntoAnotherBufferWithADivisorGivesTheInPlaceBitsDivided) {
  struct Case {
    int rows, cols;
  } cases[] = {{16, 8}, {1, 1}, {24, 20}, {23, 30}, {12, 46}, {2, 12}, {10, 2},
               {2, 23}, {23, 2}, {9, 1}, {1, 9}, {1, 23}, {64, 1}, {3, 5}};
  for (const Case &c : cases) {
    const int n = c.rows * c.cols;
    for (char dir : {'f', 'b'}) {
      // Divisor 1 must reproduce the in-place bits, n gives the usual inverse scaling, and 3 is a
      // divisor that is not the size.
      for (double divisor : {1.0, static_cast<double>(n), 3.0}) {
        const std::vector<ComplexD> x = test_signal(n, c.rows + 3 * c.cols);
        // got starts filled with (-7, 7), so any position the call fails to write breaks the
        // comparison.
        std::vector<ComplexD> want = x, got(n, ComplexD{-7.0, 7.0});
        ASSERT_EQ(run_2dfft(&m, c.rows, c.cols, want.data(), dir), 0);
        for (ComplexD &v : want) v = ComplexD{v.re / divisor, v.im / divisor};
        ASSERT_EQ(run_2dfft_into(&m, c.rows, c.cols, x.data(), got.data(), dir, divisor), 0);
        EXPECT_EQ(std::memcmp(got.data(), want.data(), n * sizeof(ComplexD)), 0)
            << c.rows << " x " << c.cols << " " << dir << " / " << divisor;
        std::vector<ComplexD> same = x;  // in place, as run_2dfft is
        ASSERT_EQ(run_2dfft_into(&m, c.rows, c.cols, same.data(), same.data(), dir, divisor), 0);
        EXPECT_EQ(std::memcmp(same.data(), want.data(), n * sizeof(ComplexD)), 0)
            << c.rows << " x " << c.cols << " " << dir << " / " << divisor << " in place";
      }
    }
  }
}

TEST_F(Manager, RefusesAnUnknownDirectionLeavingTheData) {
  std::vector<ComplexD> x = test_signal(16, 4), y = x;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_2dfft(&m, 4, 4, y.data(), 'B'), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error!!! Need to declare a direction of 'f' or 'b'! (dir='B')\n");
  // The direction is checked before any slot is made, so the count stays 0.
  EXPECT_EQ(m.count, 0);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(y[k].re, x[k].re);
}

TEST_F(Manager, HoldsAtMost512Slots) {
  for (int r = 1; r <= 256; ++r) {
    // Sizes r x 3 for r from 1 to 256 fill all 512 slots: forward at 2r-2, backward at 2r-1.
    ASSERT_EQ(alloc_2dfft(&m, r, 3, 'f'), 2 * r - 2);
    ASSERT_EQ(alloc_2dfft(&m, r, 3, 'b'), 2 * r - 1);
  }
  std::vector<ComplexD> x = test_signal(4 * 5, 5), y = x;
  testing::internal::CaptureStderr();
  // 4x5 would need a 513th slot. It is refused, and the slice stays as it was.
  EXPECT_EQ(run_2dfft(&m, 4, 5, y.data(), 'f'), -1);
  EXPECT_EQ(alloc_2dfft(&m, 4, 5, 'f'), -1);
  std::string want =
      "Error!!! No suitable fft manager objects!  Need a new manager.\n"
      "Error: The FFT manager ran out of available FFT slots.id: " +
      std::to_string(m.id) + ", needed 513, max = 512\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  EXPECT_EQ(y[7].re, x[7].re);
  // Existing slots keep working.
  EXPECT_EQ(run_2dfft(&m, 5, 3, y.data(), 'b'), 0);
}

TEST(ManagerLife, NotInitialisedManagersAreRefused) {
  FftManager zeroed{};
  zeroed.id = fft_manager_counter;  // no init has handed out this id yet
  std::vector<ComplexD> x = test_signal(4, 6);
  testing::internal::CaptureStderr();
  EXPECT_EQ(alloc_2dfft(&zeroed, 2, 2, 'f'), -1);
  EXPECT_EQ(run_2dfft(&zeroed, 2, 2, x.data(), 'f'), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "alloc_2dfft: It appears the VTX fft manager is not initialized.  Unable to proceed.\n"
            "2dfft: It appears the VTX fft manager is not initialized.  Unable to proceed.\n");
  // Posting a manager that never got its tables still returns 0.
  EXPECT_EQ(fft_manager_post(&zeroed), 0);

  // Each init takes the counter's value as its id and advances the counter, so two inits give
  // consecutive ids.
  int before = fft_manager_counter;
  FftManager a{}, b{};
  fft_manager_init(&a);
  fft_manager_init(&b);
  EXPECT_EQ(a.id, before);
  EXPECT_EQ(b.id, before + 1);
  EXPECT_EQ(fft_manager_counter, before + 2);
  fft_manager_post(&a);
  fft_manager_post(&b);
}

TEST(ManagerLife, AllocationFailuresAreReportedAndLeaveTheManagerUsable) {
  FftManager m{};
  // With the first allocation failing, init cannot make its slot table. The manager is then
  // refused as not initialised.
  vtx_alloc_fail_after(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fft_manager_init(&m), -1);
  std::vector<ComplexD> x = test_signal(16, 7), y = x;
  EXPECT_EQ(run_2dfft(&m, 4, 4, y.data(), 'f'), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("slot table"), std::string::npos);
  EXPECT_NE(err.find("not initialized"), std::string::npos);

  // Init is retried on the same manager and now succeeds.
  ASSERT_EQ(fft_manager_init(&m), 0);
  for (int fail = 0; fail < 5; ++fail) {  // slot, then each of its tables
    vtx_alloc_fail_after(fail);
    testing::internal::CaptureStderr();
    EXPECT_EQ(alloc_2dfft(&m, 4, 4, 'f'), -1) << fail;
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    // Whichever allocation fails, no slot is left behind.
    EXPECT_EQ(m.count, 0);
  }
  vtx_alloc_fail_after(-1);
  EXPECT_EQ(alloc_2dfft(&m, 4, 4, 'f'), 0);
  fft_manager_post(&m);
}

TEST(ManagerLife, ColumnScratchFailureLeavesTheSliceAndTheCallerGoesOn) {
  FftManager m{};
  fft_manager_init(&m);
  ASSERT_EQ(alloc_2dfft(&m, 8, 8, 'f'), 0);
  std::vector<ComplexD> x = test_signal(64, 8), y = x;
  // The 8x8 slot already exists, so the allocation that fails is the run's own column scratch.
  vtx_alloc_fail_after(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_2dfft(&m, 8, 8, y.data(), 'f'), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fft2d memory allocation error\n");
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(y[k].re, x[k].re);
    EXPECT_EQ(y[k].im, x[k].im);
  }
  // The slice was left intact, so the next run must still give the right transform of x.
  std::vector<ComplexD> want = dft2_reference(x.data(), 8, 8, -1);
  EXPECT_EQ(run_2dfft(&m, 8, 8, y.data(), 'f'), 0);
  EXPECT_LT(relative_error(y.data(), want.data(), 64), 1e-13);
  fft_manager_post(&m);
}

TEST(PowerOfTwo, TheRoundedLogarithmRuleWithAnExactGuard) {
  struct Case {
    int d, want;
  } cases[] = {{1, 1},       {2, 1},       {8, 1},   {1024, 1}, {1 << 30, 1},
               {6, 0},       {1000, 0},    {3, 0},   {0, 0},    {-4, 0},
               {2097153, 0}, {8388609, 0}, {192, 0}, {4096, 1}, {65536, 1}};
  for (const Case &c : cases) EXPECT_EQ(fft_is_pow2(c.d), c.want) << c.d;
}

TEST(Shift, QuadrantSwapOnEvenAndOddSizes) {
  std::vector<ComplexD> x(16);
  for (int k = 0; k < 16; ++k) x[k] = ComplexD{double(k), -double(k)};
  std::vector<ComplexD> y = x;
  // In a 4x4 grid the shift moves each element by two rows and two columns, so a second shift
  // undoes the first.
  fftshift_2d(y.data(), 4, 4);
  EXPECT_EQ(y[2 + 4 * 2].re, 0.0);  // (0,0) -> (2,2)
  EXPECT_EQ(y[2 + 4 * 0].re, 8.0);  // (0,2) -> (2,0)
  EXPECT_EQ(y[0].re, 10.0);         // (2,2) -> (0,0)
  fftshift_2d(y.data(), 4, 4);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(y[k].re, x[k].re);

  std::vector<ComplexD> z(20);
  for (int k = 0; k < 20; ++k) z[k] = ComplexD{double(k), 0};
  // With 5 rows the quadrants are 2 rows high. Rows 0-1 trade places with rows 2-3, so (2,2) at
  // index 12 moves to index 0.
  fftshift_2d(z.data(), 5, 4);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(z[4 + 5 * c].re, 4 + 5 * c);  // fifth row stays
  EXPECT_EQ(z[2 + 5 * 2].re, 0.0);
  EXPECT_EQ(z[0].re, 12.0);

  std::vector<ComplexD> row(5);
  for (int k = 0; k < 5; ++k) row[k] = ComplexD{double(k), 0};
  // A single row has no row halves to swap, so all five elements stay in place.
  fftshift_2d(row.data(), 1, 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(row[k].re, k);
}

}  // namespace
