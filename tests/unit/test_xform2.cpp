#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/dft_reference.h"
#include "fixtures/worker_env.h"
#include "vtx_alloc.h"
#include "xform2/xform2_slices.h"

namespace {

// One worker, so that the injected failure hits this thread's allocations.
class Xform2Slices : public testing::Test {
 protected:
  WorkerCountGuard workers;
  void SetUp() override { setenv("OMP_NUM_THREADS", "1", 1); }
  void TearDown() override { vtx_alloc_fail_after(-1); }
};

// A slice whose plan cannot be made must not pass for a result: the caller
// hears of it. Every allocation of the run is made to fail in turn until the
// run needs no more, power-of-two, KISS FFT and chirp-z plans alike.
TEST_F(Xform2Slices, AnyFailedAllocationIsReported) {
  struct Case {
    int M, N;
  } cases[] = {{8, 8}, {6, 10}, {23, 12}};
  for (const Case &c : cases) {
    const int L = 2, n = c.M * c.N * L;
    const std::vector<ComplexD> x = test_signal(n, c.M + c.N);
    std::vector<ComplexD> want(n);
    ASSERT_EQ(xform2_slices(x.data(), want.data(), c.M, c.N, L, 'b'), 0);
    int fail = 0;
    for (; fail < 40; ++fail) {
      std::vector<ComplexD> y(n);
      vtx_alloc_fail_after(fail);
      testing::internal::CaptureStderr();
      const int r = xform2_slices(x.data(), y.data(), c.M, c.N, L, 'b');
      const std::string err = testing::internal::GetCapturedStderr();
      vtx_alloc_fail_after(-1);
      if (r == 0) {  // what failed had a fallback, or nothing was left to fail
        EXPECT_EQ(std::memcmp(y.data(), want.data(), n * sizeof(ComplexD)), 0) << fail;
        break;
      }
      EXPECT_EQ(r, -1);
      EXPECT_FALSE(err.empty()) << c.M << " x " << c.N << " failing allocation " << fail;
    }
    EXPECT_GT(fail, 1) << c.M << " x " << c.N;  // the table and the slot at least
  }
}

TEST_F(Xform2Slices, RefusesAnUnknownDirection) {
  std::vector<ComplexD> x = test_signal(16, 2), y = x;
  EXPECT_EQ(xform2_slices(x.data(), y.data(), 4, 4, 1, 'x'), -1);
}

}  // namespace
