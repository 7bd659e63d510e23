/*
 * Loads a module's mexFunction from a shared library and calls it through mexhost. Each call's
 * outputs, standard error, console text, warning count and last warning are gathered into a
 * CallResult, and release destroys those outputs. smooth_array builds repeatable inputs.
 */
#include "gateway.h"

#include <cmath>
#include <cstdlib>

MexFunction load_module(const char *name) {
  // VTX_MEX_DIR in the environment points the tests at another build of the
  // same modules (those built against the MATLAB API header).
  const char *dir = std::getenv("VTX_MEX_DIR");
  std::string path = std::string(dir != nullptr ? dir : VTX_MEX_DIR) + "/" + name + ".so";
  std::string error;
  MexFunction fn = mexhost_load(path.c_str(), &error);
  EXPECT_NE(fn, nullptr) << error;
  return fn;
}

CallResult call_module(MexFunction fn, int nlhs, const std::vector<const mxArray *> &in) {
  CallResult r;
  // There is one slot even when nlhs is 0, and every slot starts null, so a module may still set
  // plhs[0] and tests can see which outputs were left unset.
  r.out.assign(nlhs > 0 ? nlhs : 1, nullptr);
  testing::internal::CaptureStderr();
  mexhost_call(fn, nlhs, r.out.data(), static_cast<int>(in.size()),
               const_cast<const mxArray **>(in.data()));
  r.err = testing::internal::GetCapturedStderr();
  r.console = mexhost_console();
  r.warnings = mexhost_warning_count();
  r.warning = mexhost_last_warning();
  return r;
}

void release(CallResult &r) {
  for (mxArray *a : r.out) mxDestroyArray(a);
  r.out.clear();
}

mxArray *smooth_array(const std::vector<mwSize> &dims, bool complex, double offset) {
  std::size_t n = 1;
  // An empty dims list gives n = 1, and any zero size gives n = 0.
  for (mwSize d : dims) n *= d;
  std::vector<double> re(n), im(n);
  for (std::size_t p = 0; p < n; ++p) {
    re[p] = std::cos(0.37 * p) + offset;
    im[p] = std::sin(0.21 * p);
  }
  return complex ? mexhost_complex(dims, re, im) : mexhost_real(dims, re);
}
