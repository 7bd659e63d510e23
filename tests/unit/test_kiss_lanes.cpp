#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/chirpz.h"
#include "fft/fft_manager.h"
#include "fft/kiss_lanes.h"
#include "fixtures/dft_reference.h"
#include "kiss_fft.h"
#include "kiss_fftnd.h"
#include "vtx_alloc.h"

namespace {

// Every length that stays on KISS FFT: not a power of two, no prime
// factor above the chirp-z threshold.
std::vector<int> kiss_lengths(int up_to) {
  std::vector<int> out;
  for (int n = 2; n <= up_to; ++n)
    if (!fft_is_pow2(n) && !fft_wants_chirp(n)) out.push_back(n);
  return out;
}

std::vector<ComplexD> kiss_reference(const ComplexD *x, int n, bool inverse) {
  std::vector<ComplexD> want(n);
  kiss_fft_cfg cfg = kiss_fft_alloc(n, inverse, nullptr, nullptr);
  kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx *>(x),
           reinterpret_cast<kiss_fft_cpx *>(want.data()));
  kiss_fft_free(cfg);
  return want;
}

// Each lane of a block gives kiss_fft's bits for its line, for every
// KISS FFT length up to 2100, both directions, full and partial blocks,
// lanes side by side in memory (lane stride 1) and lines end to end
// (point stride 1), out of place and in place.
TEST(KissLanes, EveryLaneIsKissFftBitForBit) {
  for (int n : kiss_lengths(2100)) {
    for (int inverse : {0, 1}) {
      KissLanes k;
      ASSERT_EQ(kiss_lanes_init(&k, n, inverse), 0) << n;
      const int lanes = (n % 3 == 0) ? kFftLanes : 1 + n % kFftLanes;
      // lanes side by side: point j of lane l at j * lanes + l
      std::vector<ComplexD> x = test_signal(n * lanes, n + inverse), y(n * lanes);
      kiss_lanes_run(&k, x.data(), lanes, 1, y.data(), lanes, 1, lanes);
      // lines end to end, in place
      std::vector<ComplexD> z(n * lanes);
      for (int l = 0; l < lanes; ++l)
        for (int j = 0; j < n; ++j) z[l * n + j] = x[j * lanes + l];
      kiss_lanes_run(&k, z.data(), 1, n, z.data(), 1, n, lanes);
      for (int l = 0; l < lanes; ++l) {
        std::vector<ComplexD> line(n), got(n);
        for (int j = 0; j < n; ++j) {
          line[j] = x[j * lanes + l];
          got[j] = y[j * lanes + l];
        }
        std::vector<ComplexD> want = kiss_reference(line.data(), n, inverse != 0);
        ASSERT_EQ(std::memcmp(got.data(), want.data(), n * sizeof(ComplexD)), 0)
            << "n " << n << " inverse " << inverse << " lane " << l << " of " << lanes;
        ASSERT_EQ(std::memcmp(&z[l * n], want.data(), n * sizeof(ComplexD)), 0)
            << "in place, n " << n << " inverse " << inverse << " lane " << l;
      }
      kiss_lanes_post(&k);
    }
  }
}

// A block transformed in place matches the strided run; unused lanes of a
// partial block hold zeros and stay zero.
TEST(KissLanes, BlocksInPlaceAndUnusedLanes) {
  for (int n : {6, 7, 12, 45, 198, 360, 2 * 19 * 19}) {
    KissLanes k;
    ASSERT_EQ(kiss_lanes_init(&k, n, 0), 0);
    const int lanes = 3;
    std::vector<ComplexD> x = test_signal(n * lanes, n), y(n * lanes);
    std::vector<FftLanePoint> block(n);
    fft_lanes_gather(x.data(), lanes, 1, n, lanes, block.data());
    kiss_lanes_block(&k, block.data());
    kiss_lanes_run(&k, x.data(), lanes, 1, y.data(), lanes, 1, lanes);
    std::vector<ComplexD> got(n * lanes);
    fft_lanes_scatter(block.data(), n, lanes, got.data(), lanes, 1);
    EXPECT_EQ(std::memcmp(got.data(), y.data(), got.size() * sizeof(ComplexD)), 0) << n;
    for (int j = 0; j < n; ++j)
      for (int l = lanes; l < kFftLanes; ++l) {
        EXPECT_EQ(block[j].re[l], 0.0);
        EXPECT_EQ(block[j].im[l], 0.0);
      }
    kiss_lanes_post(&k);
  }
}

TEST(KissLanes, LengthOneAndAZeroedPlan) {
  KissLanes k;
  ASSERT_EQ(kiss_lanes_init(&k, 1, 1), 0);
  ComplexD x[2] = {{1.5, -2.0}, {3.0, 4.0}};
  kiss_lanes_run(&k, x, 1, 1, x, 1, 1, 2);
  EXPECT_EQ(x[0].re, 1.5);
  EXPECT_EQ(x[1].im, 4.0);
  kiss_lanes_post(&k);
  KissLanes zeroed{};
  kiss_lanes_post(&zeroed);
  EXPECT_EQ(kiss_lanes_init(&k, 0, 0), -1);
}

TEST(KissLanes, AllocationFailuresLeaveAZeroedPlan) {
  for (int fail = 0; fail < 3; ++fail) {
    KissLanes k;
    vtx_alloc_fail_after(fail);
    EXPECT_EQ(kiss_lanes_init(&k, 12, 0), -1) << fail;
    vtx_alloc_fail_after(-1);
    EXPECT_EQ(k.n, 0);
    EXPECT_EQ(k.work, nullptr);
    kiss_lanes_post(&k);
  }
}

// A 'z' slot's KISS FFT dimension runs on lanes too: the slice equals
// chirp_run along its chirp-z dimension and kiss_fft along the other, in
// kiss_fftnd's order (second dimension first).
TEST(KissLaneSlices, ChirpSlotsKeepKissFftsBitsOnTheOtherDimension) {
  const int sizes[][2] = {{12, 29}, {29, 12}, {23, 23}};
  FftManager m{};
  ASSERT_EQ(fft_manager_init(&m), 0);
  for (const auto &sz : sizes) {
    const int rows = sz[0], cols = sz[1], n = rows * cols;
    for (char dir : {'f', 'b'}) {
      std::vector<ComplexD> x = test_signal(n, rows + cols), want = x;
      const int sign = dir == 'f' ? -1 : 1;
      std::vector<ComplexD> line(cols > rows ? cols : rows), out(line.size());
      // along the second dimension
      ChirpPlan cp{};
      kiss_fft_cfg kc = nullptr;
      if (fft_wants_chirp(cols))
        ASSERT_EQ(chirp_plan_init(&cp, cols, sign), 0);
      else
        kc = kiss_fft_alloc(cols, dir == 'b', nullptr, nullptr);
      for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < cols; ++j) line[j] = want[r + j * rows];
        if (kc)
          kiss_fft(kc, reinterpret_cast<kiss_fft_cpx *>(line.data()),
                   reinterpret_cast<kiss_fft_cpx *>(out.data()));
        else
          chirp_run(&cp, line.data(), out.data());
        for (int j = 0; j < cols; ++j) want[r + j * rows] = out[j];
      }
      chirp_plan_post(&cp);
      kiss_fft_free(kc);
      kc = nullptr;
      ChirpPlan rp{};
      if (fft_wants_chirp(rows))
        ASSERT_EQ(chirp_plan_init(&rp, rows, sign), 0);
      else
        kc = kiss_fft_alloc(rows, dir == 'b', nullptr, nullptr);
      for (int c = 0; c < cols; ++c) {
        ComplexD *col = want.data() + c * rows;
        if (kc)
          kiss_fft(kc, reinterpret_cast<kiss_fft_cpx *>(col),
                   reinterpret_cast<kiss_fft_cpx *>(out.data()));
        else
          chirp_run(&rp, col, out.data());
        std::memcpy(col, out.data(), rows * sizeof(ComplexD));
      }
      chirp_plan_post(&rp);
      kiss_fft_free(kc);
      ASSERT_EQ(run_2dfft(&m, rows, cols, x.data(), dir), 0);
      EXPECT_EQ(m.slots[alloc_2dfft(&m, rows, cols, dir)]->kind, 'z');
      EXPECT_EQ(std::memcmp(x.data(), want.data(), n * sizeof(ComplexD)), 0)
          << rows << "x" << cols << " " << dir;
    }
  }
  fft_manager_post(&m);
}

// When a chirp-z plan cannot allocate its lane scratch, the 2D pass and the
// batch run line by line instead: the same bits, and the call succeeds.
TEST(KissLaneSlices, ChirpLaneScratchFailureFallsBackLineByLine) {
  const int rows = 12, cols = 29, n = rows * cols;
  std::vector<ComplexD> x = test_signal(n, 5), want = x, lines = x;
  FftManager ref{}, m{};
  ASSERT_EQ(fft_manager_init(&ref), 0);
  ASSERT_EQ(fft_manager_init(&m), 0);
  ASSERT_EQ(run_2dfft(&ref, rows, cols, want.data(), 'f'), 0);
  ASSERT_GE(alloc_2dfft(&m, rows, cols, 'f'), 0);
  vtx_alloc_fail_after(0);  // the lane scratch made on first use
  EXPECT_EQ(run_2dfft(&m, rows, cols, x.data(), 'f'), 0);
  vtx_alloc_fail_after(-1);
  EXPECT_EQ(std::memcmp(x.data(), want.data(), n * sizeof(ComplexD)), 0);
  // a batch of lines of the chirp-z length
  std::vector<ComplexD> one = lines;
  for (int i = 0; i < rows; ++i) ASSERT_EQ(fft(&ref, cols, one.data() + i * cols, 'b'), 0);
  ASSERT_GE(alloc_fft(&m, cols, 'b'), 0);
  vtx_alloc_fail_after(1);  // the batch's own block, then the lane scratch
  EXPECT_EQ(fft_lines(&m, cols, 'b', lines.data(), 1, cols, rows), 0);
  vtx_alloc_fail_after(-1);
  EXPECT_EQ(std::memcmp(lines.data(), one.data(), n * sizeof(ComplexD)), 0);
  fft_manager_post(&ref);
  fft_manager_post(&m);
}

// fft_lines and fft_lane_block give every line the bits fft() gives it,
// on all three kinds of slot, for any strides and a partial last block.
TEST(LineBatches, EveryLineHasTheBitsOfItsOwnFft) {
  struct Case {
    int n;
    char kind;
  } cases[] = {{6, 'k'}, {360, 'k'}, {722, 'k'}, {64, 'o'}, {1, 'o'}, {29, 'z'}, {398, 'z'}};
  FftManager m{};
  ASSERT_EQ(fft_manager_init(&m), 0);
  for (const Case &c : cases) {
    for (char dir : {'f', 'b'}) {
      const int n = c.n, count = 11;
      std::vector<ComplexD> x = test_signal(n * count, n + dir), want = x;
      for (int i = 0; i < count; ++i) ASSERT_EQ(fft(&m, n, want.data() + i * n, dir), 0);
      EXPECT_EQ(m.slots[alloc_fft(&m, n, dir)]->kind, c.kind) << n;
      // lines end to end, and lines side by side (point stride = count)
      std::vector<ComplexD> a = x, b(n * count);
      for (int i = 0; i < count; ++i)
        for (int j = 0; j < n; ++j) b[j * count + i] = x[i * n + j];
      ASSERT_EQ(fft_lines(&m, n, dir, a.data(), 1, n, count), 0);
      ASSERT_EQ(fft_lines(&m, n, dir, b.data(), count, 1, count), 0);
      EXPECT_EQ(std::memcmp(a.data(), want.data(), a.size() * sizeof(ComplexD)), 0) << n << dir;
      for (int i = 0; i < count; ++i)
        for (int j = 0; j < n; ++j)
          ASSERT_EQ(std::memcmp(&b[j * count + i], &want[i * n + j], sizeof(ComplexD)), 0)
              << n << dir << " line " << i << " point " << j;
      // one lane block of the first five lines
      FftLanePoint *block = fft_lanes_alloc(n);
      ASSERT_NE(block, nullptr);
      fft_lanes_gather(x.data(), 1, n, n, 5, block);
      ASSERT_EQ(fft_lane_block(&m, n, dir, block, 5), 0);
      std::vector<ComplexD> got(n * 5);
      fft_lanes_scatter(block, n, 5, got.data(), 1, n);
      EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(ComplexD)), 0) << n << dir;
      fft_lanes_free(block);
    }
  }
  fft_manager_post(&m);
}

TEST(LineBatches, RefusalsLeaveTheLines) {
  FftManager m{};
  ASSERT_EQ(fft_manager_init(&m), 0);
  std::vector<ComplexD> x = test_signal(24, 3), y = x;
  testing::internal::CaptureStderr();
  EXPECT_EQ(fft_lines(&m, 6, 'x', y.data(), 1, 6, 4), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error!!! Need to declare a direction of 'f' or 'b'! (dir='x')\n");
  EXPECT_EQ(std::memcmp(x.data(), y.data(), y.size() * sizeof(ComplexD)), 0);
  EXPECT_EQ(fft_lines(&m, 0, 'f', y.data(), 1, 6, 4), 0);  // nothing to transform
  EXPECT_EQ(fft_lines(&m, 6, 'f', y.data(), 1, 6, 0), 0);
  EXPECT_EQ(std::memcmp(x.data(), y.data(), y.size() * sizeof(ComplexD)), 0);
  fft_manager_post(&m);
  FftManager zeroed{};
  zeroed.id = fft_manager_counter;
  testing::internal::CaptureStderr();
  EXPECT_EQ(fft_lines(&zeroed, 6, 'f', y.data(), 1, 6, 4), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not initialized"), std::string::npos);
}

}  // namespace
