// MATLAB's array library (libmx) as its documentation declares it, for
// compiling the modules the way MATLAB's mex does where MATLAB is not
// installed. Only what the modules may use is declared: a module that
// reaches for anything else fails to compile here, as it would fail in one
// of MATLAB's modes.
//
// Three API versions, chosen as mex chooses them:
//   -DMX_COMPAT_32 (mex -compatibleArrayDims): 32-bit mwSize and mwIndex,
//     split complex planes; operations with sizes in their signature link
//     to their _700 names.
//   -DMATLAB_DEFAULT_RELEASE=R2018a (mex -R2018a): 64-bit sizes and the
//     interleaved complex API (no mxGetPi); the operations that differ
//     link to their _800 names.
//   neither (mex -largeArrayDims): 64-bit sizes, split planes, _730 names.
#ifndef VTX_MATLAB_API_MATRIX_H
#define VTX_MATLAB_API_MATRIX_H

#include <stddef.h>

#define R2017b 700
#define R2018a 800
#if defined(MATLAB_DEFAULT_RELEASE) && !defined(MATLAB_TARGET_API_VERSION)
#define MATLAB_TARGET_API_VERSION MATLAB_DEFAULT_RELEASE
#endif
#if !defined(MATLAB_TARGET_API_VERSION)
#define MATLAB_TARGET_API_VERSION 700
#endif

#if MATLAB_TARGET_API_VERSION >= 800
#if defined(MX_COMPAT_32)
#error "The R2018a API has no 32-bit sizes (-compatibleArrayDims)."
#endif
#define MX_HAS_INTERLEAVED_COMPLEX 1
#define VTX_MX_NAME(name) name##_800
#elif defined(MX_COMPAT_32)
#define MX_HAS_INTERLEAVED_COMPLEX 0
#define VTX_MX_NAME(name) name##_700
#else
#define MX_HAS_INTERLEAVED_COMPLEX 0
#define VTX_MX_NAME(name) name##_730
#endif

#if defined(MX_COMPAT_32)
typedef int mwSize;
typedef int mwIndex;
typedef int mwSignedIndex;
#else
typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;
#endif

#ifdef __cplusplus
#define VTX_MX_API extern "C"
#else
#define VTX_MX_API extern
#include <stdbool.h>
#endif

typedef struct mxArray_tag mxArray;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

typedef double mxDouble;
typedef struct {
  mxDouble real, imag;
} mxComplexDouble;

// The operations whose signature carries a size or an index, and, under
// the interleaved API, those that reach an array's values.
#define mxGetNumberOfDimensions VTX_MX_NAME(mxGetNumberOfDimensions)
#define mxGetDimensions VTX_MX_NAME(mxGetDimensions)
#define mxSetDimensions VTX_MX_NAME(mxSetDimensions)
#define mxGetString VTX_MX_NAME(mxGetString)
#define mxGetFieldByNumber VTX_MX_NAME(mxGetFieldByNumber)
#define mxSetFieldByNumber VTX_MX_NAME(mxSetFieldByNumber)
#define mxCreateNumericArray VTX_MX_NAME(mxCreateNumericArray)
#define mxCreateDoubleMatrix VTX_MX_NAME(mxCreateDoubleMatrix)
#define mxCreateStructMatrix VTX_MX_NAME(mxCreateStructMatrix)
#if MX_HAS_INTERLEAVED_COMPLEX
#define mxGetPr mxGetPr_800
#define mxGetData mxGetData_800
#define mxGetDoubles mxGetDoubles_800
#define mxGetComplexDoubles mxGetComplexDoubles_800
#define mxSetComplexDoubles mxSetComplexDoubles_800
#endif

// Inspection
VTX_MX_API mxClassID mxGetClassID(const mxArray *pm);
VTX_MX_API bool mxIsDouble(const mxArray *pm);
VTX_MX_API bool mxIsComplex(const mxArray *pm);
VTX_MX_API bool mxIsChar(const mxArray *pm);
VTX_MX_API bool mxIsEmpty(const mxArray *pm);
VTX_MX_API bool mxIsStruct(const mxArray *pm);
VTX_MX_API bool mxIsSparse(const mxArray *pm);
VTX_MX_API mwSize mxGetNumberOfDimensions(const mxArray *pm);
VTX_MX_API const mwSize *mxGetDimensions(const mxArray *pm);
VTX_MX_API int mxSetDimensions(mxArray *pm, const mwSize *dims, mwSize ndim);
VTX_MX_API size_t mxGetNumberOfElements(const mxArray *pm);
VTX_MX_API size_t mxGetM(const mxArray *pm);
VTX_MX_API size_t mxGetN(const mxArray *pm);

// Values
VTX_MX_API double *mxGetPr(const mxArray *pm);
VTX_MX_API void *mxGetData(const mxArray *pm);
#if MX_HAS_INTERLEAVED_COMPLEX
VTX_MX_API mxDouble *mxGetDoubles(const mxArray *pa);
VTX_MX_API mxComplexDouble *mxGetComplexDoubles(const mxArray *pa);
VTX_MX_API int mxSetComplexDoubles(mxArray *pa, mxComplexDouble *dt);
#else
VTX_MX_API double *mxGetPi(const mxArray *pm);
#endif

// Text
VTX_MX_API int mxGetString(const mxArray *pm, char *str, mwSize strlen);
VTX_MX_API char *mxArrayToString(const mxArray *array_ptr);
VTX_MX_API mxArray *mxCreateString(const char *str);

// Structs
VTX_MX_API int mxGetFieldNumber(const mxArray *pm, const char *fieldname);
VTX_MX_API mxArray *mxGetFieldByNumber(const mxArray *pm, mwIndex index, int fieldnumber);
VTX_MX_API void mxSetFieldByNumber(mxArray *pm, mwIndex index, int fieldnumber, mxArray *pvalue);
VTX_MX_API mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char **fieldnames);

// Creation and release
VTX_MX_API mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID classid,
                                         mxComplexity ComplexFlag);
VTX_MX_API mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity ComplexFlag);
VTX_MX_API void mxDestroyArray(mxArray *pm);

// Memory of the call: freed by mxFree, or by MATLAB when the call ends
// unless an array has taken it over.
VTX_MX_API void *mxMalloc(size_t n);
VTX_MX_API void *mxCalloc(size_t n, size_t size);
VTX_MX_API void mxFree(void *ptr);

#endif
