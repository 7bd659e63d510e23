// The host layer over mexhost: copies between split planes and interleaved
// buffers, size narrowing, line lists and records.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gateway.h"
#include "fixtures/worker_env.h"
#include "host/host.h"
#include "vtx_alloc.h"

namespace {

TEST(HostLayer, ComplexCopiesAreColumnMajorAndRoundTrip) {
  Inputs in;
  mxArray *a = in.add(mexhost_complex({2, 2}, {1, 5, 3, 7}, {2, 6, 4, 8}));
  // Split planes become interleaved pairs in column-major order: re {1,5,3,7} and im {2,6,4,8}
  // give (1,2), (5,6), (3,4), (7,8).
  ComplexD *buf = host_to_complex(a, 4);
  ASSERT_NE(buf, nullptr);
  const double want[8] = {1, 2, 5, 6, 3, 4, 7, 8};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(buf[k].re, want[2 * k]);
    EXPECT_EQ(buf[k].im, want[2 * k + 1]);
  }
  int dims[2] = {2, 2};
  // Splitting the buffer back into planes must reproduce the input exactly, and the buffer is
  // freed with `vtx_free` afterwards.
  mxArray *back = in.add(host_from_complex(2, dims, buf));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(mxGetPr(back)[k], mxGetPr(a)[k]);
    EXPECT_EQ(mxGetPi(back)[k], mxGetPi(a)[k]);
  }
  vtx_free(buf);

  ComplexD *real = host_to_complex(in.add(mexhost_real({3, 1}, {1, 2, 3})), 3);
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real[2].re, 3.0);
  EXPECT_EQ(real[2].im, 0.0);
  vtx_free(real);
  // Asking for more values than the array holds returns null instead of a buffer.
  EXPECT_EQ(host_to_complex(a, 5), nullptr);  // more than the array holds
}

// Copies big enough to be cut among workers keep every value in place,
// whatever the worker count.
TEST(HostLayer, LargeCopiesKeepEveryValueOnAnyWorkerCount) {
  WorkerCountGuard guard;
  // That is 196615 values, which three workers cannot split evenly, so the pieces differ in size.
  const std::size_t n = 3 * 65536 + 7;
  std::vector<double> re(n), im(n);
  for (std::size_t k = 0; k < n; ++k) {
    re[k] = static_cast<double>(k) + 0.25;
    im[k] = -static_cast<double>(k);
  }
  Inputs in;
  mxArray *z = in.add(mexhost_complex({n, 1}, re, im));
  mxArray *r = in.add(mexhost_real({n, 1}, re));
  const int dims[2] = {static_cast<int>(n), 1};
  for (const char *workers : {"1", "3"}) {
    setenv("OMP_NUM_THREADS", workers, 1);
    ComplexD *copy = nullptr;
    // `copy` receives the buffer to free if one was made; the returned view is read until `copy`
    // is freed.
    const ComplexD *view = host_complex_values(z, static_cast<long long>(n), &copy);
    ComplexD *fromreal = host_to_complex(r, static_cast<long long>(n));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(fromreal, nullptr);
    bool same = true;
    for (std::size_t k = 0; k < n; ++k)
      same = same && view[k].re == re[k] && view[k].im == im[k] && fromreal[k].re == re[k] &&
             fromreal[k].im == 0.0;
    EXPECT_TRUE(same) << workers << " workers";
    mxArray *back = in.add(host_from_complex(2, dims, view));
    mxArray *real = in.add(host_from_real(2, dims, re.data()));
    // `memcmp` checks every bit, including those of each -0.0, rather than numeric equality.
    EXPECT_EQ(std::memcmp(mxGetPr(back), re.data(), n * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(mxGetPi(back), im.data(), n * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(mxGetPr(real), re.data(), n * sizeof(double)), 0);
    vtx_free(copy);
    vtx_free(fromreal);
  }
}

TEST(HostLayer, SizesAreNarrowedToInt32OrRefused) {
  Inputs in;
  int dims[4];
  // Returns the array's three dimensions and pads the unused fourth entry with 1.
  EXPECT_EQ(host_dims(in.add(mexhost_real({3, 4, 5}, {})), dims, 4), 3);
  EXPECT_EQ(dims[0], 3);
  EXPECT_EQ(dims[2], 5);
  EXPECT_EQ(dims[3], 1);  // beyond the array's dimensions
  mwSize wide[2] = {1, 1ull << 31};
  // A size of 2^31 does not fit in int32, so the result is -1.
  EXPECT_EQ(host_dims(in.add(mexhost_create_phantom_sizes(2, wide)), dims, 2), -1);
  mwSize many[3] = {65536, 65536, 1};  // each fits, the count does not
  // Each size fits, but 65536 * 65536 = 2^32 elements does not, so the result is also -1.
  EXPECT_EQ(host_dims(in.add(mexhost_create_phantom_sizes(3, many)), dims, 3), -1);
  int zero[3] = {0, 4, 2};
  mxArray *empty = in.add(host_from_complex(3, zero, nullptr));
  ASSERT_NE(empty, nullptr);  // zero elements, sizes as asked
  EXPECT_EQ(mxGetDimensions(empty)[1], 4u);
}

TEST(HostLayer, LineListsBecomeZeroBasedAndHostileValuesStayOutOfRange) {
  Inputs in;
  int n = 0;
  // One-based values become zero-based by truncation toward zero. NaN and 1e12 map to INT_MIN, so
  // any later range check rejects them.
  int *lines = host_read_lines(in.add(mexhost_real({5, 1}, {1, 2.9, 128, NAN, 1e12})), &n);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(lines[0], 0);
  EXPECT_EQ(lines[1], 1);  // truncated toward zero
  EXPECT_EQ(lines[2], 127);
  EXPECT_EQ(lines[3], INT_MIN);
  EXPECT_EQ(lines[4], INT_MIN);
  vtx_free(lines);
  // An empty list gives null and a count of zero.
  EXPECT_EQ(host_read_lines(in.add(mexhost_real({0, 1}, {})), &n), nullptr);
  EXPECT_EQ(n, 0);
  // An empty array reads as 0.0, and a longer array yields its first value.
  EXPECT_EQ(host_scalar(in.add(mexhost_real({0, 0}, {}))), 0.0);
  EXPECT_EQ(host_scalar(in.add(mexhost_real({1, 2}, {2.5, 9}))), 2.5);
}

TEST(HostLayer, RecordsFilledFromHostArrays) {
  Inputs in;
  NdArray r;
  // A real array becomes a "dblr" record whose data is still stored as ComplexD pairs with zero
  // imaginary parts.
  ASSERT_EQ(host_to_ndarray(in.add(mexhost_real({2, 3}, {1, 2, 3, 4, 5, 6})), &r), 0);
  EXPECT_TRUE(ndarray_has_type(&r, "dblr"));
  EXPECT_EQ(r.ndims, 2);
  EXPECT_EQ(r.dims[1], 3);
  EXPECT_EQ(r.header, 6);
  const ComplexD *d = static_cast<const ComplexD *>(r.data);  // 16 bytes an element
  EXPECT_EQ(d[5].re, 6.0);
  EXPECT_EQ(d[5].im, 0.0);
  ndarray_release(&r);

  ASSERT_EQ(host_to_ndarray(in.add(mexhost_complex({2, 1, 2}, {1, 2, 3, 4}, {5, 6, 7, 8})), &r), 0);
  EXPECT_TRUE(ndarray_has_type(&r, "dblc"));
  EXPECT_EQ(r.ndims, 3);
  EXPECT_EQ(static_cast<const ComplexD *>(r.data)[3].im, 8.0);
  ndarray_release(&r);

  std::vector<mwSize> nine(9, 1);
  nine[8] = 2;
  // Nine dimensions are refused with -1 and leave `data` null; a char array is also refused.
  EXPECT_EQ(host_to_ndarray(in.add(mexhost_real(nine, {})), &r), -1);
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(host_to_ndarray(in.add(mxCreateString("ab")), &r), -1);
}

}  // namespace
