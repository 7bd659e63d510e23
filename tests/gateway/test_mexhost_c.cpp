// mexhost's C-linkage operations for drivers in other languages, its text
// hook, and call records kept per thread.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gateway.h"

namespace {

TEST(MexhostC, ValuesGoInAndComeOutInTheDriversLayout) {
  Inputs in;
  const mwSize dims[2] = {3, 1};
  const double z[6] = {1, 2, 3, 4, 5, 6};
  // The driver passes interleaved pairs, yet mxGetPr and mxGetPi show split planes, and
  // mexhost_values returns the interleaved bytes unchanged.
  mxArray *c = in.add(mexhost_create_values(2, dims, mxDOUBLE_CLASS, 1, z));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(mxIsComplex(c));
  for (int k = 0; k < 3; ++k) {  // a split-plane module sees the same values
    EXPECT_EQ(mxGetPr(c)[k], z[2 * k]);
    EXPECT_EQ(mxGetPi(c)[k], z[2 * k + 1]);
  }
  EXPECT_EQ(std::memcmp(mexhost_values(c), z, sizeof z), 0);

  const short s[3] = {-1, 2, 300};
  mxArray *i16 = in.add(mexhost_create_values(2, dims, mxINT16_CLASS, 0, s));
  EXPECT_EQ(mxGetClassID(i16), mxINT16_CLASS);
  EXPECT_EQ(std::memcmp(mexhost_values(i16), s, sizeof s), 0);

  const mwSize cube[4] = {2, 3, 4, 1};
  // Null values give zeros. The last element, index 23 of 2 * 3 * 4 = 24, is checked.
  mxArray *zero = in.add(mexhost_create_values(4, cube, mxDOUBLE_CLASS, 1, nullptr));
  EXPECT_EQ(mxGetNumberOfDimensions(zero), 3u);  // trailing 1 dropped, as the hosts do
  EXPECT_EQ(mxGetPi(zero)[23], 0.0);

  const mwSize none[2] = {0, 5};
  // With zero elements there is no value buffer, so null comes back.
  EXPECT_EQ(mexhost_values(in.add(mexhost_create_values(2, none, mxDOUBLE_CLASS, 1, nullptr))),
            nullptr);
  // Char class and complex logical are refused, as is 2^40 * 2^40 elements, whose count exceeds 64
  // bits.
  EXPECT_EQ(mexhost_create_values(2, dims, mxCHAR_CLASS, 0, nullptr), nullptr);
  EXPECT_EQ(mexhost_create_values(2, dims, mxLOGICAL_CLASS, 1, nullptr), nullptr);
  const mwSize huge[2] = {mwSize(1) << 40, mwSize(1) << 40};
  EXPECT_EQ(mexhost_create_values(2, huge, mxDOUBLE_CLASS, 1, nullptr), nullptr);

  char why[256];
  // A failed load writes a reason that names the path into `why`.
  EXPECT_EQ(mexhost_load_module("/nonexistent/module.so", why, sizeof why), nullptr);
  EXPECT_NE(std::string(why).find("/nonexistent/module.so"), std::string::npos);
}

std::vector<std::pair<int, std::string>> heard;

// Copies exactly n bytes, so the hook's text need not end in a null.
void listen(int kind, const char *text, std::size_t n) {
  heard.emplace_back(kind, std::string(text, n));
}

TEST(MexhostC, TextHookHearsConsoleAndWarningsAsIssued) {
  MexFunction xform2 = load_module("xform2");
  Inputs in;
  heard.clear();
  mexhost_set_text_hook(listen);
  // With a text-read failure armed, xform2 writes a console newline and then a warning, and the
  // hook must hear both, in that order and with the right kinds.
  mexhost_fail_next_getstring(3);
  CallResult r = call_module(
      xform2, 1, {in.add(mexhost_real({2, 2}, {1, 2, 3, 4})), in.add(mxCreateString("b"))});
  // The hook is cleared before `release` so later calls do not append to `heard`.
  mexhost_set_text_hook(nullptr);
  release(r);
  const std::vector<std::pair<int, std::string>> want = {
      {MEXHOST_TEXT_CONSOLE, "\n"},
      {MEXHOST_TEXT_WARNING, "Error in copying FFT direction argument."}};
  EXPECT_EQ(heard, want);
}

TEST(MexhostC, EachThreadKeepsItsOwnCallRecord) {
  MexFunction xform2 = load_module("xform2");
  MexFunction grappa = load_module("grappa");
  std::string seen[2];
  // Each thread calls its module 200 times with no inputs and keeps the last console text, so the
  // two threads' call records overlap in time.
  auto run = [&](MexFunction fn, int slot) {
    for (int i = 0; i < 200; ++i) {
      mxArray *out[1] = {nullptr};
      mexhost_call(fn, 1, out, 0, nullptr);
      seen[slot] = mexhost_console();
      mxDestroyArray(out[0]);
    }
  };
  std::thread a(run, xform2, 0), b(run, grappa, 1);
  a.join();
  b.join();
  // Each thread sees its own module's message, never the other thread's.
  EXPECT_EQ(seen[0],
            "error with 1st input: Need to declare a complex M-by-N-by-L array for the input "
            "data.\n");
  EXPECT_EQ(seen[1], "At least 3 input arguments are required.");
}

ino_t stream_inode(int fd) {
  struct stat st;
  // 0 stands for a failed `fstat`.
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

TEST(MexhostC, CapturedCallKeepsTheLibrarysStreamLinesAndPutsTheStreamsBack) {
  const ino_t out_before = stream_inode(STDOUT_FILENO), err_before = stream_inode(STDERR_FILENO);
  Inputs in;
  // the L-curve choice of lcurvesense goes to standard output
  std::vector<double> pos;
  // Sixteen x values of a 4-by-4 grid, then the matching sixteen y values, forming a 16-by-2
  // position table.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pos.push_back(x);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pos.push_back(y);
  const mxArray *args[5] = {in.add(smooth_array({4, 4, 2}, true, 1.0)),
                            in.add(smooth_array({16, 2}, true, 0.0)),
                            in.add(mexhost_real({16, 2}, pos)), in.add(mexhost_real({1, 1}, {0.1})),
                            in.add(mexhost_real({1, 1}, {3}))};
  mxArray *out[1] = {nullptr};
  mexhost_call_captured(load_module("lcurvesense"), 1, out, 5, args);
  ASSERT_NE(out[0], nullptr);
  mxDestroyArray(out[0]);
  // The library's standard-output line is captured, while the module's console text is kept apart
  // in `mexhost_console`.
  EXPECT_EQ(std::string(mexhost_captured_stdout()), " k = 1, lam_opt = 1.000000e-01\n");
  EXPECT_EQ(std::string(mexhost_captured_stderr()), "");
  EXPECT_EQ(std::string(mexhost_console()), "\n");  // the console stays the console

  // a refusal explained on standard error: the record of the next call
  mxArray *none[1] = {nullptr};
  const mxArray *real[1] = {in.add(smooth_array({4, 4, 2}, false, 1.0))};
  // The next captured call replaces both captured streams with its own output, here a refusal on
  // standard error.
  mexhost_call_captured(load_module("coilmerge"), 1, none, 1, real);
  EXPECT_EQ(none[0], nullptr);
  EXPECT_EQ(std::string(mexhost_captured_stdout()), "");
  EXPECT_EQ(std::string(mexhost_captured_stderr()),
            "VBC function only supports 'dblc' type data at this time.\n");
  // Unchanged inodes show that both streams point back at their original files after capture.
  EXPECT_EQ(stream_inode(STDOUT_FILENO), out_before);
  EXPECT_EQ(stream_inode(STDERR_FILENO), err_before);
}

}  // namespace
