// mexhost's own rules that modules rely on: the memory of a call and the
// 32-bit sizes it hands to modules built with MATLAB's compatible sizes.
#include <string>

#include "gateway.h"

namespace {

std::string seen;

// Reads its first input as text and frees it as MATLAB documents.
void text_then_free(int, mxArray **, int nrhs, const mxArray *prhs[]) {
  char *text = nrhs > 0 ? mxArrayToString(prhs[0]) : nullptr;
  seen = text != nullptr ? text : "(null)";
  mxFree(text);
}

// Leaves the text and a block to the host, which reclaims them.
void text_left(int, mxArray **, int, const mxArray *prhs[]) {
  seen = mxArrayToString(prhs[0]);
  mxMalloc(64);
}

void text_freed_twice(int, mxArray **, int, const mxArray *prhs[]) {
  char *text = mxArrayToString(prhs[0]);
  mxFree(text);
  mxFree(text);
}

TEST(Mexhost, TextsOfACallAreFreedByTheModuleOrReclaimedAfterIt) {
  Inputs in;
  const mxArray *word = in.add(mxCreateString("midp"));
  const mxArray *number = in.add(mexhost_real({1, 1}, {2}));
  mxArray *out[1] = {nullptr};
  struct Case {
    MexFunction fn;
    const mxArray *arg;
    const char *want;
  } cases[] = {{text_then_free, word, "midp"},
               {text_then_free, number, "(null)"},  // not text: null, and mxFree(null) is a no-op
               {text_left, word, "midp"}};
  for (const Case &c : cases) {
    seen.clear();
    const mxArray *args[1] = {c.arg};
    mexhost_call(c.fn, 0, out, 1, args);
    EXPECT_EQ(seen, c.want);
  }
  EXPECT_DEATH(mexhost_call(text_freed_twice, 0, out, 1, &word), "mexhost: mxFree");
}

TEST(Mexhost, ThirtyTwoBitSizesFollowTheArrayAndMarkWhatDoesNotFit) {
  Inputs in;
  const mwSize big[3] = {2, mwSize(1) << 31, 3};
  const int *d = mexhost_dims32(in.add(mexhost_create_phantom_sizes(3, big)));
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(d[1], -1);
  EXPECT_EQ(d[2], 3);

  mxArray *a = in.add(mexhost_real({2, 3}, {1, 2, 3, 4, 5, 6}));
  d = mexhost_dims32(a);
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(d[1], 3);
  const mwSize col[2] = {6, 1};
  mxSetDimensions(a, col, 2);
  d = mexhost_dims32(a);
  EXPECT_EQ(d[0], 6);
  EXPECT_EQ(d[1], 1);
}

}  // namespace
