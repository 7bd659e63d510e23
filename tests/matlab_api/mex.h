// MATLAB's MEX library (libmex) as its documentation declares it, over
// the array library of matrix.h beside this file.
#ifndef VTX_MATLAB_API_MEX_H
#define VTX_MATLAB_API_MEX_H

#include "matrix.h"

VTX_MX_API void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
VTX_MX_API int mexPrintf(const char *message, ...);
VTX_MX_API void mexWarnMsgTxt(const char *warningMsg);

#endif
