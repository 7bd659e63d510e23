// vtxonethread(): puts the peers' BLAS on one thread, as the modules run,
// whatever the caller's environment. The BLAS reads its thread variables
// only when it loads, so the count is set through whichever of the known
// calls the running BLAS exports; the reference BLAS has none and needs none.
#include <dlfcn.h>

#include "host/host.h"

VTX_MEX_EXPORT void mexFunction(int, mxArray *[], int, const mxArray *[]) {
  const char *calls[] = {"openblas_set_num_threads", "goto_set_num_threads",
                         "MKL_Set_Num_Threads", "bli_thread_set_num_threads",
                         "omp_set_num_threads"};
  for (const char *name : calls) {
    void *f = dlsym(RTLD_DEFAULT, name);
    if (f != nullptr) reinterpret_cast<void (*)(int)>(f)(1);
  }
}
