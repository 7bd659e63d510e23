// Every module gives the same outputs, bit for bit, whatever the worker
// count: jobs write disjoint outputs and no sum's order depends on the
// split. More workers than this machine has processors are included.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gateway.h"
#include "fixtures/worker_env.h"

namespace {

// Complex values from a fixed sequence: no symmetry a split could hide in.
mxArray *noise(const std::vector<mwSize> &dims, unsigned seed) {
  // Element count is the product of all sizes.
  std::size_t n = 1;
  for (mwSize d : dims) n *= d;
  std::vector<double> re(n), im(n);
  // Each seed starts the generator from a different state.
  uint64_t state = 0x9e3779b97f4a7c15ull * (seed + 1);
  auto next = [&state] {
    // A 64-bit linear congruential step that wraps modulo 2^64.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits divided by 2^53 give a double in [0, 1); subtracting 0.5 shifts the range to
    // [-0.5, 0.5).
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  };
  for (std::size_t p = 0; p < n; ++p) {
    re[p] = next();
    im[p] = next();
  }
  return mexhost_complex(dims, re, im);
}

mxArray *row(const std::vector<double> &v) { return mexhost_real({1, v.size()}, v); }
mxArray *column(const std::vector<double> &v) { return mexhost_real({v.size(), 1}, v); }

// Class, sizes and every stored byte of an output, structs field by field.
void digest(const mxArray *a, std::string *out) {
  // Writes "null;" for a missing output so the test can detect it.
  if (a == nullptr) {
    *out += "null;";
    return;
  }
  const mxClassID cls = mxGetClassID(a);
  *out += std::to_string(static_cast<int>(cls)) + (mxIsComplex(a) ? "c" : "r") + "[";
  const mwSize nd = mxGetNumberOfDimensions(a);
  for (mwSize d = 0; d < nd; ++d) *out += std::to_string(mxGetDimensions(a)[d]) + " ";
  *out += "]";
  const std::size_t n = mxGetNumberOfElements(a);
  // Struct elements are digested field by field, each field's value digested in turn.
  if (mxIsStruct(a)) {
    for (std::size_t i = 0; i < n; ++i)
      for (int f = 0; f < mxGetNumberOfFields(a); ++f) {
        *out += mxGetFieldNameByNumber(a, f);
        *out += "=";
        digest(mxGetFieldByNumber(a, i, f), out);
      }
    return;
  }
  // Char data is taken two bytes a character from mxGetData; other classes use the host's value
  // layout and element size, doubled when complex.
  std::size_t bytes = cls == mxCHAR_CLASS ? 2 : mexhost_class_bytes(cls);
  const void *values = cls == mxCHAR_CLASS ? mxGetData(a) : mexhost_values(a);
  if (values != nullptr && n > 0)
    out->append(static_cast<const char *>(values), n * bytes * (mxIsComplex(a) ? 2 : 1));
  *out += ";";
}

struct Case {
  const char *module;
  int nlhs;
  std::vector<mxArray *> inputs;
};

class Workers : public testing::Test {
 protected:
  WorkerCountGuard guard;

  // The worker count is set before the call. The digest is the console text, a "|", then each
  // output in order.
  std::string run(MexFunction fn, const Case &c, const char *workers) {
    setenv("OMP_NUM_THREADS", workers, 1);
    CallResult r = call_module(fn, c.nlhs, {c.inputs.begin(), c.inputs.end()});
    std::string d = r.console + "|";
    for (mxArray *o : r.out) digest(o, &d);
    release(r);
    return d;
  }
};

TEST_F(Workers, EveryModuleGivesTheSameBitsForOneTwoThreeAndEightWorkers) {
  Inputs in;
  auto c = [&in](std::vector<mwSize> dims, unsigned seed) { return in.add(noise(dims, seed)); };
  auto r = [&in](std::vector<double> v) { return in.add(row(v)); };
  auto col = [&in](std::vector<double> v) { return in.add(column(v)); };
  std::vector<double> lines;  // every other line, the centre in full
  for (int y = 1; y <= 24; ++y)
    if (y % 2 == 1 || (y >= 9 && y <= 16)) lines.push_back(y);
  // 40 odd lines plus 8 even lines from 34 to 48 make 48 lines.
  std::vector<double> wide_lines;  // 80 lines: source rows and image pixels in several ranges
  for (int y = 1; y <= 80; ++y)
    if (y % 2 == 1 || (y >= 33 && y <= 48)) wide_lines.push_back(y);
  // Four rows of eight x values plus a row of eight give 40 x values, followed by the 40 matching
  // y values, for a 40-by-2 table.
  std::vector<double> lcs_pos;  // x column, then y column
  for (int y = 0; y < 8; y += 2)
    for (int x = 0; x < 8; ++x) lcs_pos.push_back(x);
  for (int x = 0; x < 8; ++x) lcs_pos.push_back(x);
  for (int y = 0; y < 8; y += 2)
    for (int x = 0; x < 8; ++x) lcs_pos.push_back(y);
  for (int x = 0; x < 8; ++x) lcs_pos.push_back(1);
  // 32 rows of 64 give 2048 x values, then 2048 y values, matching the 2048-by-2 positions.
  std::vector<double> lcs_big;  // every other line of 64 x 64: coils shared out
  for (int half = 0; half < 2; ++half)
    for (int y = 0; y < 64; y += 2)
      for (int x = 0; x < 64; ++x) lcs_big.push_back(half == 0 ? x : y);
  const Case cases[] = {
      {"xform2", 1, {c({16, 12, 5}, 1), in.add(mxCreateString("b"))}},
      {"xform2", 1, {c({8, 8, 7}, 2)}},
      {"grappa", 3, {r({32, 24, 6}), c({32, lines.size(), 6}, 3), col(lines)}},
      {"grappa", 3, {r({64, 80, 5}), c({64, wide_lines.size(), 5}, 28), col(wide_lines)}},
      {"coilsens", 1, {c({16, 16, 5}, 4), col({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                                16}), r({16, 16})}},
      {"sense", 2, {c({16, 16, 4}, 5), c({16, 16, 4}, 6), in.add(mxCreateDoubleScalar(2))}},
      {"sense", 2, {c({12, 12, 3}, 7), c({12, 12, 5, 3}, 8), in.add(mxCreateDoubleScalar(3))}},
      {"lcurvesense", 3, {c({8, 8, 2}, 9), c({40, 2}, 10), in.add(mexhost_real({40, 2}, lcs_pos)),
                          r({0.1, 1.0, 10.0}), in.add(mxCreateDoubleScalar(5))}},
      {"lcurvesense", 3, {c({64, 64, 3}, 22), c({2048, 3}, 23),
                          in.add(mexhost_real({2048, 2}, lcs_big)), r({0.1, 1.0, 10.0}),
                          in.add(mxCreateDoubleScalar(4))}},
      {"unfold", 2, {c({8, 8, 6}, 11)}},
      {"cinefilter", 1, {c({8, 8, 5}, 12), in.add(mxCreateDoubleScalar(0.1)), r({1, -0.9})}},
      // pixel ranges on several workers; copies through the host in parts
      {"cinefilter", 1, {c({72, 72, 16}, 24), r({0.2, 0.3, 0.3, 0.2}), r({1, -0.5, 0.2, -0.1})}},
      {"flipmap", 1, {c({8, 8, 2, 3, 4}, 13)}},
      {"coilmerge", 2, {c({8, 8, 3, 4}, 14)}},
      {"ghostfix", 2, {c({16, 8, 4}, 15), c({16, 3, 4}, 16)}},
      {"halfscan", 2, {c({16, 12}, 17), r({16, 16})}},
      {"halfscan", 2, {c({64, 40}, 25), r({64, 64})}},  // lines and columns in several ranges
      {"lineplace", 1, {col({1, 3, 5, 7, 8}), c({8, 5, 3}, 18), r({8, 10, 3})}},
      {"warpfill", 1, {in.add(mexhost_real({3, 2}, {1, 2, 1, 1, 1, 2})), c({8, 3}, 19),
                       r({8, 2, 2})}},
      {"framecal", 3, {c({8, 8, 3}, 20), c({8, 8, 3}, 21)}},
      {"framecal", 3, {c({8, 8, 3, 2}, 26), c({8, 8, 3, 2}, 27)}},  // three frame sets
  };
  for (const Case &k : cases) {
    MexFunction fn = load_module(k.module);
    ASSERT_NE(fn, nullptr);
    const std::string one = run(fn, k, "1");
    // The one-worker run must digest at least one output, and none of them may be null.
    ASSERT_NE(one.find(';'), std::string::npos) << k.module;
    EXPECT_EQ(one.find("null;"), std::string::npos) << k.module << " returned no output";
    // Each other worker count must reproduce the one-worker digest exactly, byte for byte.
    for (const char *n : {"2", "3", "8"})
      EXPECT_TRUE(run(fn, k, n) == one) << k.module << " differs with " << n << " workers";
  }
}

}  // namespace
