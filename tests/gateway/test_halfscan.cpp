/*
 * Tests for the halfscan module, called through the gateway harness. Each test loads the module
 * into `fn` and builds its inputs with the fixture's helpers, which register every array with
 * `in`. `call_module` returns a `CallResult` holding the console text and the output slots. The
 * tests cover the argument-count messages, the message of each input check in the order the checks
 * run, the shape of both outputs and the weight column, invariance under a global phase of the
 * object, and real input matching complex input with zero imaginary parts.
 */
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <string>

#include "gateway.h"

namespace {

// Expected console text when fewer than two inputs are given, checked before the number of
// outputs.
const char kCount[] =
    "At least 2 input arguments are required. (k:measured k-space, output size)\n";
const char kFirst[] =
    "error with 1st input: Need to declare a complex M-by-N-by-L array for the input data.\n";
const char kSecond[] =
    "error with 2nd input: Need to declare a scalar value for the final size of the expanded "
    "matrix size.\n";
const char kThird[] =
    "error with 3rd input: Need to declare a 1-by-2 array for the final size of the output data "
    "matrix.\n";

std::string first_detail(int a, int b, int c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "\t (in:[ %d %d %d ]) != (expected:[ %d ?? ?? ]) \n", a, b, c, a);
  return kFirst + std::string(buf);
}

// One message covers odd, zero and too-large readout lengths, so the cases for 7, 0 and 40000 all
// use it.
std::string readout(int nx) {
  char buf[128];
  std::snprintf(buf, sizeof buf,
                "error with 1st input: the readout length (%d) must be even, from 2 to 32766.\n",
                nx);
  return buf;
}

// Takes the value as text so each case fixes how the module prints it, such as "1e+300" for 1e300.
std::string expansion(const char *ny) {
  return std::string("error with 2nd input: the requested expansion (") + ny +
         ") must be an even number of lines, at most 32766.\n";
}

class Halfscan : public testing::Test {
 protected:
  MexFunction fn = load_module("halfscan");
  Inputs in;

  // A real double array with the given sizes and column-major values, passed through `in.add` so
  // it can go straight into an argument list.
  mxArray *num(std::vector<mwSize> dims, std::vector<double> v) {
    return in.add(mexhost_real(dims, v));
  }
  // A 1-by-2 size row [a b]; the tests show that only the second value, the expansion, changes the
  // output.
  mxArray *sz(double a, double b) { return num({1, 2}, {a, b}); }
  // A smooth k-space centred at line ny/2 of nx x n_acq acquired values.
  mxArray *data(mwSize nx, mwSize n_acq, mwSize ny) {
    std::vector<double> re(nx * n_acq), im(nx * n_acq);
    for (mwSize l = 0; l < n_acq; ++l)
      for (mwSize x = 0; x < nx; ++x) {
        const double dx = x - nx / 2.0, dy = l - ny / 2.0;
        re[l * nx + x] = std::exp(-(dx * dx + dy * dy) / 8.0);
        im[l * nx + x] = 0.3 * std::exp(-(dx * dx + dy * dy) / 5.0);
      }
    return in.add(mexhost_complex({nx, n_acq}, re, im));
  }
};

TEST_F(Halfscan, InputCountIsCheckedBeforeOutputCount) {
  // One input with three outputs requested still yields the input-count message, so the input
  // count is checked first.
  CallResult few = call_module(fn, 3, {data(8, 6, 8)});
  EXPECT_EQ(few.console, kCount);
  // With enough inputs, three outputs are too many; every output slot stays null.
  CallResult many = call_module(fn, 3, {data(8, 6, 8), sz(8, 8)});
  EXPECT_EQ(many.console, "Too many output arguments.");
  for (mxArray *a : many.out) EXPECT_EQ(a, nullptr);
}

TEST_F(Halfscan, EveryInputMessageInCheckOrder) {
  mwSize d2[2] = {8, 6};
  mwSize big[2] = {40000, 4};
  mwSize tall[2] = {8, 40000};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    std::vector<const mxArray *> args;
    std::string console;
  };
  // Each case breaks one rule after passing all earlier ones, so its message shows where that
  // check sits in the order. "k 3-D" also passes a bad second input, showing that the first input
  // is checked first. A single-class array fails even when its sizes are valid. The value 0.9
  // fails like zero. The value -9.5 is reported as -9, truncated toward zero, and gets the "less
  // than" message rather than the even-number one. The two "narrow centre" cases show that a bad
  // third input is reported before the centre-width check.
  const Case cases[] = {
      {"k single",
       {in.add(mxCreateNumericArray(2, d2, mxSINGLE_CLASS, mxCOMPLEX)), sz(8, 8)},
       first_detail(8, 6, 1)},
      {"k 3-D",
       {num({8, 6, 2}, std::vector<double>(96, 1.0)), in.add(mxCreateString("x"))},
       first_detail(8, 6, 2)},
      {"k text", {in.add(mxCreateString("abc")), sz(8, 8)}, first_detail(1, 3, 1)},
      {"k odd", {data(7, 6, 8), sz(7, 8)}, readout(7)},
      {"k empty", {num({0, 0}, {}), sz(8, 8)}, readout(0)},
      {"k beyond int16", {in.add(mexhost_create_phantom_sizes(2, big)), sz(8, 8)}, readout(40000)},
      {"k no lines",
       {num({8, 0}, {}), sz(8, 8)},
       "error with 1st input: the number of acquired lines (0) must be from 1 to 32767.\n"},
      {"k lines beyond int16",
       {in.add(mexhost_create_phantom_sizes(2, tall)), sz(8, 8)},
       "error with 1st input: the number of acquired lines (40000) must be from 1 to 32767.\n"},
      {"sz single",
       {data(8, 6, 8), in.add(mxCreateNumericArray(2, d2, mxSINGLE_CLASS, mxREAL))},
       kSecond},
      {"sz one value", {data(8, 6, 8), num({1, 1}, {8})}, kSecond},
      {"sz 3-D", {data(8, 6, 8), num({1, 1, 2}, {8, 8})}, kSecond},
      {"sz zero", {data(8, 6, 8), sz(8, 0.9)}, kSecond},
      {"sz NaN", {data(8, 6, 8), sz(8, nan)}, kSecond},
      {"sz huge", {data(8, 6, 8), sz(8, 1e300)}, expansion("1e+300")},
      {"sz int16", {data(8, 6, 8), sz(8, 32768)}, expansion("32768")},
      {"sz short",
       {data(8, 6, 8), sz(8, 4)},
       "error with 2nd input: the number of acquired points (6) must be less than the requested "
       "expansion (4).\n"},
      {"sz negative",
       {data(8, 6, 8), sz(8, -9.5)},
       "error with 2nd input: the number of acquired points (6) must be less than the requested "
       "expansion (-9).\n"},
      {"sz odd", {data(8, 6, 8), sz(8, 9)}, expansion("9")},
      {"filt text", {data(8, 6, 8), sz(8, 8), in.add(mxCreateString("a"))}, kThird},
      {"filt 3-D", {data(8, 6, 8), sz(8, 8), num({1, 1, 2}, {1, 1})}, kThird},
      // Ny = 6 with 4 lines: K = 2, m = trunc(6 * 0.6666666f) = 3
      {"narrow centre", {data(8, 4, 6), sz(8, 6), in.add(mxCreateString("a"))}, kThird},
      {"narrow centre",
       {data(8, 4, 6), sz(8, 6)},
       "error with 2nd input: the symmetric centre of 4 acquired lines in 6 is too narrow for "
       "the phase window.\n"},
  };
  // Every refused call must leave both outputs null as well as print its message.
  for (const Case &c : cases) {
    CallResult r = call_module(fn, 2, c.args);
    EXPECT_EQ(r.console, c.console) << c.what;
    EXPECT_EQ(r.out[0], nullptr) << c.what;
    EXPECT_EQ(r.out[1], nullptr) << c.what;
    release(r);
  }
}

TEST_F(Halfscan, OutputsAreAnImageAndAColumnOfWeights) {
  // The first size value 99 does not match the readout length 8, yet the image has 8 rows, so only
  // the expansion is used. A third input of 0 is accepted, and the fourth input is ignored.
  CallResult r = call_module(
      fn, 2, {data(8, 10, 16), sz(99, 16), num({1, 1}, {0}), in.add(mxCreateString("ignored"))});
  ASSERT_NE(r.out[0], nullptr);
  ASSERT_NE(r.out[1], nullptr);
  EXPECT_EQ(r.console, "");
  EXPECT_TRUE(mxIsComplex(r.out[0]));
  EXPECT_EQ(mxGetM(r.out[0]), 8u);
  EXPECT_EQ(mxGetN(r.out[0]), 16u);
  // All 8 x 16 = 128 imaginary parts are zero, so the image is real-valued even though its class
  // is complex.
  for (int p = 0; p < 128; ++p) EXPECT_EQ(mxGetPi(r.out[0])[p], 0.0);
  EXPECT_FALSE(mxIsComplex(r.out[1]));
  EXPECT_EQ(mxGetM(r.out[1]), 16u);
  EXPECT_EQ(mxGetN(r.out[1]), 1u);
  // g = 10/16: K = 6, m = 10
  std::vector<double> w(mxGetPr(r.out[1]), mxGetPr(r.out[1]) + 16);
  EXPECT_EQ(w, (std::vector<double>{2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  release(r);

  // With zero outputs requested, no message is printed and nothing is returned.
  CallResult none = call_module(fn, 0, {data(8, 10, 16), sz(8, 16)});
  EXPECT_EQ(none.console, "");
  EXPECT_EQ(none.out[0], nullptr);
  // A 2-by-1 column is accepted as the size, and a fully acquired 16 of 16 lines is allowed.
  CallResult one = call_module(fn, 1, {data(8, 16, 16), num({2, 1}, {8, 16})});
  ASSERT_NE(one.out[0], nullptr);
  release(one);
}

// An object times a global phase e^{it} gives the image of the object: the
// phase reference's angle is taken in all four quadrants, so where its real
// part is negative the image does not change sign.
TEST_F(Halfscan, GlobalPhaseOfTheObjectDoesNotChangeTheImage) {
  // 11 of 16 lines are acquired, so the module must fill in 5 lines.
  const int n = 16, nacq = 11;
  auto image = [&](double t) {
    // Centred 2D DFT of a smooth blob with a gentle phase ramp, first nacq lines.
    std::vector<double> re(n * nacq), im(n * nacq);
    const double pi = std::acos(-1.0);
    for (int v = 0; v < nacq; ++v)
      for (int u = 0; u < n; ++u) {
        std::complex<double> sum = 0;
        for (int y = 0; y < n; ++y)
          for (int x = 0; x < n; ++x) {
            const double r2 = (x - 8.0) * (x - 8.0) + (y - 8.0) * (y - 8.0);
            const std::complex<double> obj = std::polar(std::exp(-r2 / 10.0), t + 0.1 * (x - 8));
            // Shifting both image and k-space indices by 8 centres the transform, so the blob at
            // (8, 8) maps to the centre line of k-space.
            const double a = -2 * pi * ((x - 8.0) * (u - 8.0) + (y - 8.0) * (v - 8.0)) / n;
            sum += obj * std::polar(1.0, a);
          }
        re[u + n * v] = sum.real();
        im[u + n * v] = sum.imag();
      }
    CallResult r = call_module(fn, 1, {in.add(mexhost_complex({16, 11}, re, im)), sz(16, 16)});
    // Only the real part of the image is compared.
    std::vector<double> out(mxGetPr(r.out[0]), mxGetPr(r.out[0]) + n * n);
    release(r);
    return out;
  };
  const std::vector<double> base = image(0.0);
  for (int p = 0; p < n * n; ++p) {
    const int x = p % n, y = p / n;
    // Inside a radius of 3 pixels around the centre, the real image must be positive, so a sign
    // flip would show up in the comparison below.
    if ((x - 8) * (x - 8) + (y - 8) * (y - 8) <= 9) {
      EXPECT_GT(base[p], 0.0) << x << "," << y;
    }
  }
  // cos(2.5), cos(-2.0) and cos(3.1) are all negative, so each phase puts the reference's real
  // part below zero.
  for (double t : {2.5, -2.0, 3.1}) {
    const std::vector<double> img = image(t);
    for (int p = 0; p < n * n; ++p) EXPECT_NEAR(img[p], base[p], 1e-9) << "t " << t;
  }
}

// Real input must give exactly the same image bits as complex input whose imaginary parts are all
// zero.
TEST_F(Halfscan, RealDataTakeZeroImaginaryParts) {
  std::vector<double> re(8 * 8);
  for (int p = 0; p < 64; ++p) re[p] = std::cos(0.3 * p);
  std::vector<double> im(64, 0.0);
  CallResult real = call_module(fn, 1, {num({8, 8}, re), sz(8, 8)});
  CallResult cplx = call_module(fn, 1, {in.add(mexhost_complex({8, 8}, re, im)), sz(8, 8)});
  ASSERT_NE(real.out[0], nullptr);
  ASSERT_NE(cplx.out[0], nullptr);
  for (int p = 0; p < 64; ++p) EXPECT_EQ(mxGetPr(real.out[0])[p], mxGetPr(cplx.out[0])[p]);
  release(real);
  release(cplx);
}

}  // namespace
