/*
 * Checks the coilmerge module through its gateway. Counts are refused before any input is looked
 * at, and each bad input gets its own console message with no outputs. A frame series keeps the
 * weights and phase of its first frame, and output sizes drop trailing ones. Real data are refused
 * only when weights must be searched for. Zero, NaN or empty data still give outputs without
 * console text. The fixture loads the module for each test and owns every input through Inputs, so
 * cases release only their outputs.
 */
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "gateway.h"

namespace {

const char kCount[] = "At least 1 input arguments is required.";
const char kOutputs[] = "Too many output arguments.";
// Comparisons are exact, so the double space and the closing newline must stay as the module
// prints them.
const char kFirst[] =
    "1st input: Need to declare a complex  array of at least 3 dimensions for the input data.\n";
const char kSecond[] =
    "2nd input: Need to declare a double array of L-by-Nf weights for the input data.\n";
// Printed on standard error, not on the console, as RealDataAreRefusedByTheWeightSearchOnly
// checks.
const char kReal[] = "VBC function only supports 'dblc' type data at this time.\n";

// ndim_detail(2) is kFirst followed by a tab and "(in: ndim = 2 < 3)"; text, sparse and empty data
// share it because they are two-dimensional.
std::string ndim_detail(int nd) {
  return kFirst + std::string("\t (in: ndim = ") + std::to_string(nd) + " < 3)\n";
}

class Coilmerge : public testing::Test {
 protected:
  MexFunction fn = load_module("coilmerge");
  Inputs in;

  // Smooth coil images with a coil-dependent phase.
  mxArray *data(const std::vector<mwSize> &dims, bool complex = true) {
    return in.add(smooth_array(dims, complex, 0.5));
  }
  // Weight k is 0.1 (k + 1) - 0.05 k i, so the first three are 0.1, 0.2 - 0.05i and 0.3 - 0.1i; no
  // real part is zero.
  mxArray *weights(const std::vector<mwSize> &dims, bool complex = true) {
    std::size_t n = 1;
    for (mwSize d : dims) n *= d;
    std::vector<double> re(n), im(n);
    for (std::size_t k = 0; k < n; ++k) {
      re[k] = 0.1 * (k + 1);
      im[k] = -0.05 * k;
    }
    return in.add(complex ? mexhost_complex(dims, re, im) : mexhost_real(dims, re));
  }
};

std::vector<mwSize> sizes(const mxArray *a) {
  const mwSize *d = mxGetDimensions(a);
  return std::vector<mwSize>(d, d + mxGetNumberOfDimensions(a));
}

// No inputs with three outputs gives the input message, while one valid input with three outputs
// gives the output message, so the input count is judged first.
TEST_F(Coilmerge, CountsComeFirst) {
  CallResult r = call_module(fn, 3, {});
  EXPECT_EQ(r.console, kCount);
  EXPECT_EQ(r.out[0], nullptr);
  r = call_module(fn, 3, {data({4, 4, 2})});
  EXPECT_EQ(r.console, kOutputs);
  EXPECT_EQ(r.out[0], nullptr);
}

TEST_F(Coilmerge, EachInputIsRefusedWithItsMessageInOrder) {
  // For big, 4 x 65536 x 65536 x 2 is far beyond 2147483647. For wide, 4 x 1048576 pixels x 600
  // coils = 2516582400 is also over. The three-dimensional big is reported as [ 65536 65536 2 1 ].
  mwSize d3[3] = {4, 4, 2}, big[3] = {65536, 65536, 2}, wide[4] = {1024, 1024, 1, 600};
  mxArray *good = data({4, 4, 3, 2});
  const std::string large =
      "1st input: too large; 4 x pixels x coils must not exceed 2147483647.\n";
  struct Case {
    const char *what;
    const mxArray *data, *wts;
    std::string console;
  } cases[] = {
      {"2-D data", data({4, 4}), nullptr, ndim_detail(2)},
      {"text data", in.add(mxCreateString("abc")), nullptr, ndim_detail(2)},
      {"sparse data", in.add(mexhost_create_sparse(4, 4, 2)), nullptr, ndim_detail(2)},
      {"empty 2-D data", in.add(mexhost_real({0, 0}, {})), nullptr, ndim_detail(2)},
      {"single data", in.add(mxCreateNumericArray(3, d3, mxSINGLE_CLASS, mxCOMPLEX)), nullptr,
       kFirst + std::string("\t (in: not a full double array)\n")},
      {"int16 data", in.add(mxCreateNumericArray(3, d3, mxINT16_CLASS, mxREAL)), nullptr,
       kFirst + std::string("\t (in: not a full double array)\n")},
      {"5-D data", data({2, 2, 2, 2, 2}), nullptr,
       "1st input: Need Nx-by-Ny-by-L or Nx-by-Ny-by-Nf-by-L data, no more dimensions.\n\t (in: "
       "ndim = 5 > 4)\n"},
      {"sizes beyond int32", in.add(mexhost_create_phantom_sizes(3, big)), nullptr,
       large + "\t (in:[ 65536 65536 2 1 ])\n"},
      {"real form beyond int32", in.add(mexhost_create_phantom_sizes(4, wide)), nullptr,
       large + "\t (in:[ 1024 1024 1 600 ])\n"},
      {"data before weights", data({4, 4}), in.add(mxCreateString("w")), ndim_detail(2)},
      {"text weights", good, in.add(mxCreateString("abcdef")), kSecond},
      {"sparse weights", good, in.add(mexhost_create_sparse(2, 3, 2)), kSecond},
      {"struct weights", good, in.add(mxCreateStructMatrix(2, 3, 0, nullptr)), kSecond},
      {"too few weights", good, weights({2, 2}),
       kSecond + std::string("\t (in: 4 values) < (expected: L*Nf = 6)\n")},
      {"no weights", good, in.add(mexhost_real({0, 0}, {})),
       kSecond + std::string("\t (in: 0 values) < (expected: L*Nf = 6)\n")},
  };
  // Two outputs are asked for so that both slots can be checked; the case with both data and
  // weights bad expects the data message, so data are checked first.
  for (const Case &c : cases) {
    std::vector<const mxArray *> args = {c.data};
    if (c.wts != nullptr) args.push_back(c.wts);
    CallResult r = call_module(fn, 2, args);
    EXPECT_EQ(r.console, c.console) << c.what;
    EXPECT_EQ(r.out[0], nullptr) << c.what;
    EXPECT_EQ(r.out[1], nullptr) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

// A series keeps the phase of its first frame: frames that are the same
// object times a global phase e^{i t_f} get the weights of the first frame,
// so their images differ from the first by exactly that phase.
TEST_F(Coilmerge, FramesKeepThePhaseOfTheFirst) {
  const mwSize X = 6, Y = 5, Nf = 3, L = 4;
  const mxArray *base = data({X, Y, 1, L});
  const double *bre = mxGetPr(base), *bim = mxGetPi(base);
  // t = 0 makes all frames equal; t = 1.1 turns frame f by 1.1 f radians, 2.2 for the last.
  for (double t : {0.0, 1.1}) {
    // Pixels run fastest, then frames, then coils: element p of frame f and coil c is at p + X Y
    // (f + Nf c). Base has one frame, so its coil c starts at X Y c.
    std::vector<double> re(X * Y * Nf * L), im(re.size());
    for (mwSize c = 0; c < L; ++c)
      for (mwSize f = 0; f < Nf; ++f)
        for (mwSize p = 0; p < X * Y; ++p) {
          const std::complex<double> v =
              std::complex<double>(bre[p + X * Y * c], bim[p + X * Y * c]) * std::polar(1.0, t * f);
          re[p + X * Y * (f + Nf * c)] = v.real();
          im[p + X * Y * (f + Nf * c)] = v.imag();
        }
    mxArray *series = in.add(mexhost_complex({X, Y, Nf, L}, re, im));
    CallResult r = call_module(fn, 2, {series});
    ASSERT_NE(r.out[1], nullptr);
    const double *wre = mxGetPr(r.out[1]), *wim = mxGetPi(r.out[1]);
    const double *ire = mxGetPr(r.out[0]), *iim = mxGetPi(r.out[0]);
    for (mwSize f = 1; f < Nf; ++f) {
      for (mwSize c = 0; c < L; ++c) {
        // Weights are L by Nf with the coil fastest, so weight c of frame f sits at c + L f and
        // must equal weight c of frame 0.
        EXPECT_NEAR(wre[c + L * f], wre[c], 1e-12) << "t " << t << " frame " << f;
        EXPECT_NEAR(wim[c + L * f], wim[c], 1e-12) << "t " << t << " frame " << f;
      }
      // The summed product of image f with the conjugate of image 0 has phase t f when image f is
      // image 0 times e^{i t f}; removing that phase must leave 0.
      std::complex<double> cross = 0;
      for (mwSize p = 0; p < X * Y; ++p)
        cross += std::complex<double>(ire[p + X * Y * f], iim[p + X * Y * f]) *
                 std::conj(std::complex<double>(ire[p], iim[p]));
      EXPECT_NEAR(std::arg(cross * std::polar(1.0, -t * f)), 0.0, 1e-12) << "t " << t;
      if (t == 0.0)  // identical frames: identical images, bit for bit
        for (mwSize p = 0; p < X * Y; ++p) {
          EXPECT_EQ(ire[p + X * Y * f], ire[p]);
          EXPECT_EQ(iim[p + X * Y * f], iim[p]);
        }
    }
    release(r);
  }
}

TEST_F(Coilmerge, OutputsOfBothFormsAndTheirSizes) {
  struct Case {
    std::vector<mwSize> dims, img, wts;  // trailing ones dropped, as hosts do
  } cases[] = {
      {{5, 4, 3}, {5, 4}, {3, 1}},
      {{5, 4, 2, 3}, {5, 4, 2}, {3, 2}},
      {{5, 4, 1, 3}, {5, 4}, {3, 1}},
      {{6, 1, 2}, {6, 1}, {2, 1}},
  };
  // For Nx-by-Ny-by-L data such as {5,4,3}, weights come as L by 1. With Nf frames, {5,4,2,3},
  // they come as L by Nf and images keep Nf. Nf = 1 drops to two dimensions, and Ny = 1 stays as 6
  // by 1.
  for (const Case &c : cases) {
    mxArray *d = data(c.dims);
    CallResult r = call_module(fn, 2, {d});
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.err, "");
    ASSERT_NE(r.out[0], nullptr);
    ASSERT_NE(r.out[1], nullptr);
    EXPECT_TRUE(mxIsDouble(r.out[0]) && mxIsComplex(r.out[0]));
    EXPECT_TRUE(mxIsDouble(r.out[1]) && mxIsComplex(r.out[1]));
    EXPECT_EQ(sizes(r.out[0]), c.img);
    EXPECT_EQ(sizes(r.out[1]), c.wts);
    // The weights returned reproduce the image exactly.
    CallResult again = call_module(fn, 2, {d, r.out[1]});
    ASSERT_NE(again.out[0], nullptr);
    EXPECT_EQ(sizes(again.out[0]), c.img);
    const std::size_t n = mxGetNumberOfElements(r.out[0]);
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(mxGetPr(again.out[0])[k], mxGetPr(r.out[0])[k]);
      EXPECT_EQ(mxGetPi(again.out[0])[k], mxGetPi(r.out[0])[k]);
    }
    release(again);
    release(r);
  }
  // With nlhs 0 the module leaves plhs[0] unset and prints nothing.
  CallResult none = call_module(fn, 0, {data({4, 4, 2})});
  EXPECT_EQ(none.out[0], nullptr);
  EXPECT_EQ(none.console, "");
}

TEST_F(Coilmerge, RealDataAreRefusedByTheWeightSearchOnly) {
  CallResult r = call_module(fn, 2, {data({4, 4, 2}, false)});
  EXPECT_EQ(r.err, kReal);
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.out[0], nullptr);
  EXPECT_EQ(r.out[1], nullptr);
  // Applying weights to real data works; real weights count as complex ones
  // with zero imaginary parts and come back complex, in their own shape.
  mxArray *w = weights({1, 7}, false);
  CallResult a = call_module(fn, 2, {data({4, 4, 2}, false), w});
  // The seven real weights 0.1 .. 0.7; b passes these as complex weights with an empty imaginary
  // list.
  std::vector<double> re(mxGetPr(w), mxGetPr(w) + 7);
  CallResult b =
      call_module(fn, 2, {data({4, 4, 2}, false), in.add(mexhost_complex({1, 7}, re, {}))});
  ASSERT_NE(a.out[0], nullptr);
  ASSERT_NE(b.out[0], nullptr);
  EXPECT_EQ(a.err, "");
  EXPECT_EQ(sizes(a.out[1]), (std::vector<mwSize>{1, 7}));
  EXPECT_TRUE(mxIsComplex(a.out[1]));
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(mxGetPr(a.out[1])[k], re[k]);
    EXPECT_EQ(mxGetPi(a.out[1])[k], 0.0);
  }
  for (int k = 0; k < 16; ++k) {
    // Data are 4 x 4 x 2, so element k of coil 0 is cos(0.37 k) + 0.5, and coil 1's element sits
    // 16 further on. Only the first L Nf = 2 of the seven weights enter the image, as the plain
    // sum x w0 + y w1.
    const double x = std::cos(0.37 * k) + 0.5, y = std::cos(0.37 * (k + 16)) + 0.5;
    EXPECT_DOUBLE_EQ(mxGetPr(a.out[0])[k], x * re[0] + y * re[1]);
    EXPECT_EQ(mxGetPi(a.out[0])[k], 0.0);
    EXPECT_EQ(mxGetPr(b.out[0])[k], mxGetPr(a.out[0])[k]);
  }
  release(a);
  release(b);
  release(r);
}

// Zero, NaN and empty data never crash and never print on the console.
TEST_F(Coilmerge, HostileValuesAndEmptySizes) {
  // 96 values, enough for 4 x 4 x 2 x 3; nan has NaN at every fifth index and 1 elsewhere.
  std::vector<double> zero(4 * 4 * 2 * 3, 0.0), nan = zero;
  for (std::size_t k = 0; k < zero.size(); ++k) nan[k] = k % 5 == 0 ? NAN : 1.0;
  // Every size after the first has a zero, so n is 0 and the data are empty; {4, 4, 0} has no
  // coils at all.
  for (const std::vector<mwSize> &dims : std::vector<std::vector<mwSize>>{
           {4, 4, 2, 3}, {0, 4, 2}, {4, 4, 0}, {4, 4, 0, 3}, {4, 0, 2, 3}}) {
    std::size_t n = 1;
    for (mwSize d : dims) n *= d;
    for (const std::vector<double> *v : {&zero, &nan}) {
      std::vector<double> re(v->begin(), v->begin() + n);
      CallResult r = call_module(fn, 2, {in.add(mexhost_complex(dims, re, re))});
      EXPECT_EQ(r.console, "");
      ASSERT_NE(r.out[0], nullptr);
      ASSERT_NE(r.out[1], nullptr);
      // All-zero data: zero weights and a zero image, not NaN.
      if (v == &zero)
        for (std::size_t k = 0; k < mxGetNumberOfElements(r.out[1]); ++k) {
          EXPECT_EQ(mxGetPr(r.out[1])[k], 0.0);
          EXPECT_EQ(mxGetPi(r.out[1])[k], 0.0);
        }
      release(r);
    }
  }
}

}  // namespace
