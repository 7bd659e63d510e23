/*
 * Tests the xform2 module through the host's call harness. Each test builds its inputs in the
 * fixture's Inputs pool, calls the module with a requested output count, and checks the console
 * text, warnings, error text and output array. A refused call must print the first- or
 * second-input message and give no output. An accepted call is checked for known transform values
 * and shapes, and for identical bits from the split and interleaved builds. A result that holds an
 * output is released once its checks are done.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gateway.h"
#include "fixtures/worker_env.h"

namespace {

// The exact console text for a refused first argument, compared verbatim, so any change to the
// module's wording must be copied here.
const char kFirstInput[] =
    "error with 1st input: Need to declare a complex M-by-N-by-L array for the input data.\n";
// Tests expect this after a leading "\n", the same newline an accepted call prints alone.
const char kSecondInput[] = "error with 2nd input: Need to declare string, 'f' or 'b' \n";

class Xform2 : public testing::Test {
 protected:
  MexFunction fn = load_module("xform2");
  Inputs in;

  // Builds a complex array of the given shape with deterministic values: re = sin(0.7k) + 0.1k and
  // im = cos(1.3k), so element 0 is 0 + 1i. The count n is the product of the dimensions, so {6,
  // 10, 3} gives 180 elements. The array comes back through in.add.
  mxArray *ramp(std::vector<mwSize> dims) {
    std::size_t n = 1;
    for (mwSize d : dims) n *= d;
    std::vector<double> re(n), im(n);
    for (std::size_t k = 0; k < n; ++k) {
      re[k] = std::sin(0.7 * k) + 0.1 * k;
      im[k] = std::cos(1.3 * k);
    }
    return in.add(mexhost_complex(dims, re, im));
  }
};

// Integer, logical, single complex, char, struct, cell and sparse arrays must each print the
// first-input message and leave out[0] null.
TEST_F(Xform2, RefusesWhatIsNotAFullDoubleArray) {
  mwSize d2[2] = {2, 2};
  const mxArray *hostile[] = {
      in.add(mxCreateNumericArray(2, d2, mxINT32_CLASS, mxREAL)),
      in.add(mxCreateNumericArray(2, d2, mxLOGICAL_CLASS, mxREAL)),
      in.add(mxCreateNumericArray(2, d2, mxSINGLE_CLASS, mxCOMPLEX)),
      in.add(mxCreateString("abc")),
      in.add(mxCreateStructMatrix(1, 1, 0, nullptr)),
      in.add(mxCreateCellMatrix(1, 2)),
      in.add(mexhost_create_sparse(1000, 1000, 3)),
  };
  for (const mxArray *a : hostile) {
    CallResult r = call_module(fn, 1, {a});
    EXPECT_EQ(r.console, kFirstInput);
    EXPECT_EQ(r.out[0], nullptr);
  }
  // A call with no arguments at all is refused the same way.
  CallResult none = call_module(fn, 1, {});
  EXPECT_EQ(none.console, kFirstInput);
  EXPECT_EQ(none.out[0], nullptr);
}

TEST_F(Xform2, RefusesSizesBeyondInt32) {
  // 3000000000 exceeds the int32 maximum of 2147483647, so the input is refused even though the
  // other sizes are small.
  mwSize big[3] = {4, 3000000000ull, 1};
  CallResult r = call_module(fn, 1, {in.add(mexhost_create_phantom_sizes(3, big))});
  EXPECT_EQ(r.console, kFirstInput);
  EXPECT_EQ(r.out[0], nullptr);
}

TEST_F(Xform2, SecondInputMustBeText) {
  CallResult r = call_module(fn, 1, {ramp({4, 4}), in.add(mxCreateDoubleScalar(1))});
  EXPECT_EQ(r.console, std::string("\n") + kSecondInput);
  EXPECT_EQ(r.out[0], nullptr);
}

TEST_F(Xform2, AllOnesSliceBothWays) {
  // A 4x4 slice of ones: forward gives 16 in bin 0 and zeros elsewhere; backward gives 1 in bin 0,
  // so backward divides by M*N = 16. The direction "backward" is accepted as well as "b".
  mxArray *ones = in.add(mexhost_real({4, 4}, std::vector<double>(16, 1.0)));
  CallResult f = call_module(fn, 1, {ones, in.add(mxCreateString("f"))});
  CallResult b = call_module(fn, 1, {ones, in.add(mxCreateString("backward"))});
  ASSERT_NE(f.out[0], nullptr);
  ASSERT_NE(b.out[0], nullptr);
  EXPECT_EQ(f.console, "\n");
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(mxGetPr(f.out[0])[k], k == 0 ? 16.0 : 0.0, 1e-12);
    EXPECT_NEAR(mxGetPr(b.out[0])[k], k == 0 ? 1.0 : 0.0, 1e-15);
    EXPECT_NEAR(mxGetPi(f.out[0])[k], 0.0, 1e-12);
  }
  // The output is complex even though the input is real.
  EXPECT_TRUE(mxIsComplex(f.out[0]));
  release(f);
  release(b);
}

// Untransformed data handed back for a direction the function does not know
// would pass for a result: such a direction is refused like a non-text one.
TEST_F(Xform2, UnknownDirectionIsRefusedWithoutOutput) {
  mxArray *x = ramp({6, 10, 3});
  // Direction matching is exact and case-sensitive: "Backward" and "F" are refused, while
  // "backward", "b" and "f" are accepted in other tests.
  for (const char *dir : {"Backward", "inverse", "ifft", "F", ""}) {
    CallResult r = call_module(fn, 1, {x, in.add(mxCreateString(dir))});
    EXPECT_EQ(r.console, std::string("\n") + kSecondInput) << dir;
    EXPECT_EQ(r.out[0], nullptr) << dir;
    EXPECT_EQ(r.err, "") << dir;
  }
  // The refusal message is printed even when no output is requested.
  CallResult none = call_module(fn, 0, {x, in.add(mxCreateString("inverse"))});
  EXPECT_EQ(none.console, std::string("\n") + kSecondInput);
}

TEST_F(Xform2, HostThatCannotDeliverTheTextKeepsForward) {
  mxArray *x = ramp({4, 4});
  CallResult f = call_module(fn, 1, {x});
  // The next string copy is made to fail with status 3, the value the module echoes into err.
  mexhost_fail_next_getstring(3);
  CallResult r = call_module(fn, 1, {x, in.add(mxCreateString("b"))});
  EXPECT_EQ(r.warnings, 1);
  EXPECT_EQ(r.warning, "Error in copying FFT direction argument.");
  EXPECT_EQ(r.err, "Status: 3\n");
  ASSERT_NE(r.out[0], nullptr);
  // The module falls back to forward, so the real parts must equal exactly those of the call with
  // no direction argument.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(mxGetPr(r.out[0])[k], mxGetPr(f.out[0])[k]);
  release(f);
  release(r);
}

TEST_F(Xform2, OutputShapesAndNoOutputWhenNoneAsked) {
  CallResult none = call_module(fn, 0, {ramp({8, 2, 2})});
  EXPECT_EQ(none.out[0], nullptr);
  EXPECT_EQ(none.console, "\n");

  // A third argument is ignored, and the 5x4 shape is kept in the output.
  CallResult two = call_module(
      fn, 1, {ramp({5, 4}), in.add(mxCreateString("b")), in.add(mxCreateDoubleScalar(7))});
  ASSERT_NE(two.out[0], nullptr);
  EXPECT_EQ(mxGetM(two.out[0]), 5u);
  EXPECT_EQ(mxGetN(two.out[0]), 4u);
  release(two);

  // A slice with zero rows is still accepted; its output keeps three dimensions and the sizes 4
  // and 2.
  mwSize d[3] = {0, 4, 2};
  CallResult empty =
      call_module(fn, 1, {in.add(mxCreateNumericArray(3, d, mxDOUBLE_CLASS, mxCOMPLEX))});
  ASSERT_NE(empty.out[0], nullptr);
  EXPECT_EQ(mxGetNumberOfDimensions(empty.out[0]), 3u);
  EXPECT_EQ(mxGetDimensions(empty.out[0])[1], 4u);
  EXPECT_EQ(empty.err, "");
  release(empty);

  // Only the first M*N*L elements of a 4-D input are transformed.
  CallResult four = call_module(fn, 1, {ramp({2, 2, 2, 3})});
  ASSERT_NE(four.out[0], nullptr);
  // Of a 2x2x2x3 input, only M*N*L = 2*2*2 = 8 elements make up the output.
  EXPECT_EQ(mxGetNumberOfElements(four.out[0]), 8u);
  release(four);
}

}  // namespace

// The interleaved build reads the input where the host holds it and
// transforms into the output; the split build copies the input into the
// output and transforms there. Both must give the same bits for every kind
// of slice plan, both directions, on one worker and on several.
TEST(Xform2Interfaces, SplitAndInterleavedBuildsGiveTheSameBits) {
  std::string error;
  MexFunction split = mexhost_load(VTX_MEX_SPLIT_DIR "/xform2.so", &error);
  ASSERT_NE(split, nullptr) << error;
  MexFunction interleaved = mexhost_load(VTX_MEX_INTERLEAVED_DIR "/xform2.so", &error);
  ASSERT_NE(interleaved, nullptr) << error;
  struct Case {
    std::vector<mwSize> dims;
    bool complex;
    const char *what;
  };
  const Case cases[] = {
      {{16, 32, 3}, true, "power of two"},
      {{24, 20, 3}, true, "KISS FFT on lanes"},
      {{23, 30, 2}, true, "chirp-z rows"},
      {{12, 46, 2}, true, "chirp-z columns"},
      {{2, 12, 3}, true, "few rows: single lines"},
      {{10, 2, 3}, true, "few columns: single lines"},
      {{2, 23, 2}, true, "few rows on chirp-z"},
      {{23, 2, 2}, true, "few columns on chirp-z"},
      {{9, 1, 2}, true, "one column"},
      {{1, 1, 4}, true, "one value per slice"},
      {{24, 20, 3}, false, "real input"},
  };
  WorkerCountGuard guard;
  Inputs in;
  for (const Case &c : cases) {
    mxArray *x = in.add(smooth_array(c.dims, c.complex, 0.25));
    for (const char *dir : {"f", "b"}) {
      for (const char *workers : {"1", "3"}) {
        // Each case runs on 1 worker and on 3, so both builds are compared serially and in
        // parallel.
        setenv("OMP_NUM_THREADS", workers, 1);
        mxArray *d = in.add(mxCreateString(dir));
        CallResult a = call_module(split, 1, {x, d});
        CallResult b = call_module(interleaved, 1, {x, d});
        ASSERT_NE(a.out[0], nullptr) << c.what;
        ASSERT_NE(b.out[0], nullptr) << c.what;
        const std::size_t n = mxGetNumberOfElements(a.out[0]);
        ASSERT_EQ(n, mxGetNumberOfElements(b.out[0])) << c.what;
        // Both planes are compared byte for byte, so even the last bit must agree.
        EXPECT_EQ(std::memcmp(mxGetPr(a.out[0]), mxGetPr(b.out[0]), n * sizeof(double)), 0)
            << c.what << " " << dir << " on " << workers;
        EXPECT_EQ(std::memcmp(mxGetPi(a.out[0]), mxGetPi(b.out[0]), n * sizeof(double)), 0)
            << c.what << " " << dir << " on " << workers;
        release(a);
        release(b);
      }
    }
  }
}
