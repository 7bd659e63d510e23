// The versioned names MATLAB's libmx exports, over mexhost: modules built
// against matrix.h beside this file in its 32-bit mode (_700) or its R2018a
// mode (_800) load and run over mexhost like the modules built against
// mexhost's own header. The names without a version (mxIsDouble, mxFree,
// mexPrintf, ...) have the same signature in every mode and come from
// mexhost itself.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mexhost.h"

#define FORWARD_API extern "C" __attribute__((visibility("default")))

namespace {

// What MATLAB leaves undefined stops the driver, as in mexhost.
[[noreturn]] void misuse(const char *op, const char *what) {
  std::fprintf(stderr, "mexhost: %s: %s\n", op, what);
  std::abort();
}

std::vector<mwSize> wide_sizes(const char *op, int ndim, const int *dims) {
  if (ndim < 0 || (ndim > 0 && dims == nullptr)) misuse(op, "no sizes");
  std::vector<mwSize> v(static_cast<std::size_t>(ndim));
  for (int k = 0; k < ndim; ++k) {
    if (dims[k] < 0) misuse(op, "a negative size");
    v[k] = static_cast<mwSize>(dims[k]);
  }
  return v;
}

mwIndex wide_index(const char *op, int index) {
  if (index < 0) misuse(op, "a negative index");
  return static_cast<mwIndex>(index);
}

}  // namespace

// 32-bit sizes and indices (mex -compatibleArrayDims).

FORWARD_API int mxGetNumberOfDimensions_700(const mxArray *a) {
  return static_cast<int>(mxGetNumberOfDimensions(a));
}

FORWARD_API const int *mxGetDimensions_700(const mxArray *a) {
  return mexhost_dims32(a);
}

FORWARD_API int mxSetDimensions_700(mxArray *a, const int *dims, int ndim) {
  const std::vector<mwSize> v = wide_sizes("mxSetDimensions_700", ndim, dims);
  return mxSetDimensions(a, v.data(), v.size());
}

FORWARD_API int mxGetString_700(const mxArray *a, char *buf, int buflen) {
  return mxGetString(a, buf, buflen > 0 ? static_cast<mwSize>(buflen) : 0);
}

FORWARD_API mxArray *mxGetFieldByNumber_700(const mxArray *a, int index, int field) {
  return mxGetFieldByNumber(a, wide_index("mxGetFieldByNumber_700", index), field);
}

FORWARD_API void mxSetFieldByNumber_700(mxArray *a, int index, int field, mxArray *value) {
  mxSetFieldByNumber(a, wide_index("mxSetFieldByNumber_700", index), field, value);
}

FORWARD_API mxArray *mxCreateNumericArray_700(int ndim, const int *dims, mxClassID cls,
                                              mxComplexity cplx) {
  const std::vector<mwSize> v = wide_sizes("mxCreateNumericArray_700", ndim, dims);
  return mxCreateNumericArray(v.size(), v.data(), cls, cplx);
}

FORWARD_API mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity cplx) {
  const int dims[2] = {m, n};
  const std::vector<mwSize> v = wide_sizes("mxCreateDoubleMatrix_700", 2, dims);
  return mxCreateDoubleMatrix(v[0], v[1], cplx);
}

FORWARD_API mxArray *mxCreateStructMatrix_700(int m, int n, int nfields, const char **names) {
  const int dims[2] = {m, n};
  const std::vector<mwSize> v = wide_sizes("mxCreateStructMatrix_700", 2, dims);
  if (nfields < 0) misuse("mxCreateStructMatrix_700", "a negative field count");
  return mxCreateStructMatrix(v[0], v[1], nfields, names);
}

// 64-bit sizes and interleaved complex values (mex -R2018a).

FORWARD_API mwSize mxGetNumberOfDimensions_800(const mxArray *a) {
  return mxGetNumberOfDimensions(a);
}

FORWARD_API const mwSize *mxGetDimensions_800(const mxArray *a) {
  return mxGetDimensions(a);
}

FORWARD_API int mxSetDimensions_800(mxArray *a, const mwSize *dims, mwSize ndim) {
  return mxSetDimensions(a, dims, ndim);
}

FORWARD_API int mxGetString_800(const mxArray *a, char *buf, mwSize buflen) {
  return mxGetString(a, buf, buflen);
}

FORWARD_API mxArray *mxGetFieldByNumber_800(const mxArray *a, mwIndex index, int field) {
  return mxGetFieldByNumber(a, index, field);
}

FORWARD_API void mxSetFieldByNumber_800(mxArray *a, mwIndex index, int field, mxArray *value) {
  mxSetFieldByNumber(a, index, field, value);
}

FORWARD_API mxArray *mxCreateNumericArray_800(mwSize ndim, const mwSize *dims, mxClassID cls,
                                              mxComplexity cplx) {
  return mxCreateNumericArray(ndim, dims, cls, cplx);
}

FORWARD_API mxArray *mxCreateDoubleMatrix_800(mwSize m, mwSize n, mxComplexity cplx) {
  return mxCreateDoubleMatrix(m, n, cplx);
}

FORWARD_API mxArray *mxCreateStructMatrix_800(mwSize m, mwSize n, int nfields, const char **names) {
  return mxCreateStructMatrix(m, n, nfields, names);
}

// MATLAB ends the call when mxGetPr meets a complex array under this API.
FORWARD_API double *mxGetPr_800(const mxArray *a) {
  if (mxIsComplex(a)) misuse("mxGetPr_800", "a complex array under the interleaved API");
  return mxGetPr(a);
}

FORWARD_API void *mxGetData_800(const mxArray *a) {
  if (mxIsComplex(a) && mxIsDouble(a)) return mxGetComplexDoubles(a);
  return mxGetData(a);
}

FORWARD_API mxDouble *mxGetDoubles_800(const mxArray *a) {
  return mxGetDoubles(a);
}

FORWARD_API mxComplexDouble *mxGetComplexDoubles_800(const mxArray *a) {
  return mxGetComplexDoubles(a);
}

FORWARD_API int mxSetComplexDoubles_800(mxArray *a, mxComplexDouble *data) {
  return mxSetComplexDoubles(a, data);
}
