// n = blas_threads(n): asks the BLAS that Octave runs on for n threads, so
// that a peer's matrix products use as many threads as the module's
// workers. Returns n, or 0 when the BLAS has no thread control (the
// reference BLAS is single-threaded).
#include <dlfcn.h>

#include "mex.h"

#define VTX_MEX_EXPORT extern "C" __attribute__((visibility("default")))

VTX_MEX_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs < 1 || !mxIsDouble(prhs[0]) || mxIsEmpty(prhs[0])) {
    mexPrintf("blas_threads(n): n, a thread count.\n");
    return;
  }
  const int n = static_cast<int>(mxGetScalar(prhs[0]));
  typedef void (*SetThreads)(int);
  // OpenBLAS, then BLIS's and MKL's names for the same call.
  const char *names[] = {"openblas_set_num_threads", "bli_thread_set_num_threads",
                         "MKL_Set_Num_Threads"};
  double result = 0;
  for (const char *name : names) {
    SetThreads set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, name));
    if (set != nullptr && n >= 1) {
      set(n);
      result = n;
      break;
    }
  }
  (void)nlhs;  // the count goes to ans as well
  plhs[0] = mxCreateDoubleScalar(result);
}
