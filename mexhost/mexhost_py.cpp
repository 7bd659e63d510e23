// mexhost's operations with C linkage for drivers in other languages: the
// Python package calls them through ctypes. Built on the MEX operations
// alone, so the array record stays private to mexhost.cpp.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "mexhost.h"

namespace {

// Bytes of n elements of cls, false when the count does not fit.
bool value_bytes(std::size_t ndims, const mwSize *dims, mxClassID cls, int complex,
                 std::size_t *bytes) {
  std::size_t n = mexhost_class_bytes(cls) * (complex ? 2 : 1);
  for (std::size_t d = 0; d < ndims; ++d) {
    if (dims[d] != 0 && n > SIZE_MAX / 2 / dims[d]) return false;
    n *= dims[d];
  }
  *bytes = n;
  return true;
}

// One stream of the process sent to a temporary file: fd is the stream's
// descriptor, saved its original while the redirection lasts.
struct Redirect {
  int fd = -1;
  int saved = -1;
  std::FILE *file = nullptr;
};

bool redirect_begin(int fd, Redirect *r) {
  r->fd = fd;
  r->file = std::tmpfile();
  if (r->file == nullptr) return false;
  r->saved = dup(fd);
  if (r->saved < 0 || dup2(fileno(r->file), fd) < 0) {
    if (r->saved >= 0) close(r->saved);
    r->saved = -1;
    std::fclose(r->file);
    r->file = nullptr;
    return false;
  }
  return true;
}

// Puts the stream back and returns what was written to it meanwhile.
std::string redirect_end(Redirect *r) {
  std::string text;
  if (r->file == nullptr) return text;
  dup2(r->saved, r->fd);
  close(r->saved);
  std::rewind(r->file);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, r->file)) > 0) text.append(buf, n);
  std::fclose(r->file);
  r->file = nullptr;
  return text;
}

void flush_streams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

std::mutex capture_lock;
thread_local std::string captured_out, captured_err;

}  // namespace

void mexhost_call_captured(MexFunction fn, int nlhs, mxArray *plhs[], int nrhs,
                           const mxArray *prhs[]) {
  std::lock_guard<std::mutex> hold(capture_lock);
  flush_streams();  // what was written before the call stays out
  Redirect out, err;
  redirect_begin(STDOUT_FILENO, &out);
  redirect_begin(STDERR_FILENO, &err);
  mexhost_call(fn, nlhs, plhs, nrhs, prhs);
  flush_streams();
  captured_out = redirect_end(&out);
  captured_err = redirect_end(&err);
}

const char *mexhost_captured_stdout() {
  return captured_out.c_str();
}
const char *mexhost_captured_stderr() {
  return captured_err.c_str();
}

MexFunction mexhost_load_module(const char *path, char *error, std::size_t errlen) {
  std::string why;
  MexFunction fn = mexhost_load(path, &why);
  if (fn == nullptr && error != nullptr && errlen > 0) {
    std::strncpy(error, why.c_str(), errlen - 1);
    error[errlen - 1] = '\0';
  }
  return fn;
}

mxArray *mexhost_create_values(std::size_t ndims, const mwSize *dims, mxClassID cls, int complex,
                               const void *data) {
  std::size_t bytes = 0;
  if (mexhost_class_bytes(cls) == 0 || (cls == mxLOGICAL_CLASS && complex) ||
      !value_bytes(ndims, dims, cls, complex, &bytes))
    return nullptr;
  const mxComplexity cplx = complex ? mxCOMPLEX : mxREAL;
  if (cls != mxDOUBLE_CLASS || !complex || bytes == 0) {
    mxArray *a = mxCreateNumericArray(ndims, dims, cls, cplx);
    if (a != nullptr && data != nullptr && bytes > 0) std::memcpy(mexhost_values(a), data, bytes);
    return a;
  }
  // Complex doubles go straight into interleaved storage: no split planes
  // are made only to be converted.
  const mwSize none[2] = {0, 0};
  mxArray *a = mxCreateNumericArray(2, none, mxDOUBLE_CLASS, mxCOMPLEX);
  void *block = mxMalloc(bytes);
  if (a == nullptr || block == nullptr) {
    mxDestroyArray(a);
    mxFree(block);
    return nullptr;
  }
  if (data != nullptr)
    std::memcpy(block, data, bytes);
  else
    std::memset(block, 0, bytes);
  mxSetComplexDoubles(a, static_cast<mxComplexDouble *>(block));
  mxSetDimensions(a, dims, ndims);
  return a;
}

void *mexhost_values(const mxArray *a) {
  if (mxGetNumberOfElements(a) == 0) return nullptr;
  if (mxGetClassID(a) == mxDOUBLE_CLASS)
    return mxIsComplex(a) ? static_cast<void *>(mxGetComplexDoubles(a)) : mxGetPr(a);
  if (mexhost_class_bytes(mxGetClassID(a)) == 0) return nullptr;
  return mxGetData(a);
}
