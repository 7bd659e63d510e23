#include "host.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

// Large copies run on the worker pool. The calling thread obtains every
// host pointer before a copy starts; the workers only move values between
// those raw buffers and call nothing of the host.
namespace {

constexpr long long kCopyGrain = 1 << 16;  // elements per job: 1 MB of ComplexD

struct ValueCopy {
  const double *re, *im;  // planes in (im null: real)
  const ComplexD *src;    // or interleaved values in
  ComplexD *dst;          // interleaved out
  double *dre, *dim;      // or planes out
  const char *bytes;      // or plain bytes (null with zero: cleared)
  char *out;
  std::size_t width;  // bytes per element of a plain copy
};

void copy_range(void *ctx, long long begin, long long end, int) {
  const ValueCopy *c = static_cast<const ValueCopy *>(ctx);
  if (c->out != nullptr) {
    const std::size_t at = static_cast<std::size_t>(begin) * c->width;
    const std::size_t n = static_cast<std::size_t>(end - begin) * c->width;
    if (c->bytes != nullptr)
      std::memcpy(c->out + at, c->bytes + at, n);
    else
      std::memset(c->out + at, 0, n);
  } else if (c->dst != nullptr) {
    for (long long k = begin; k < end; ++k)
      c->dst[k] = ComplexD{c->re[k], c->im != nullptr ? c->im[k] : 0.0};
  } else {
    for (long long k = begin; k < end; ++k) {
      c->dre[k] = c->src[k].re;
      c->dim[k] = c->src[k].im;
    }
  }
}

void run_copy(const ValueCopy &c, long long n) {
  vtx_pool_ranges(n, kCopyGrain, kVtxMaxWorkers, copy_range, const_cast<ValueCopy *>(&c));
}

// n elements of `width` bytes from src (null: zeros) to dst.
void copy_bytes(void *dst, const void *src, long long n, std::size_t width) {
  ValueCopy c{};
  c.bytes = static_cast<const char *>(src);
  c.out = static_cast<char *>(dst);
  c.width = width;
  run_copy(c, n);
}

// Planes (im null: real) into interleaved values.
void interleave(const double *re, const double *im, ComplexD *dst, long long n) {
  ValueCopy c{};
  c.re = re;
  c.im = im;
  c.dst = dst;
  run_copy(c, n);
}

}  // namespace

bool host_is_double(const mxArray *a) {
  return mxIsDouble(a) && !mxIsSparse(a);
}

int host_dims(const mxArray *a, int *dims, int n) {
  mwSize nd = mxGetNumberOfDimensions(a);
  const mwSize *d = mxGetDimensions(a);
  long long count = 1;
  for (mwSize k = 0; k < nd; ++k) {
    if (static_cast<unsigned long long>(d[k]) > INT_MAX) return -1;
    count *= static_cast<long long>(d[k]);
    if (count > INT_MAX) return -1;
  }
  for (int k = 0; k < n; ++k) dims[k] = static_cast<mwSize>(k) < nd ? static_cast<int>(d[k]) : 1;
  return nd > INT_MAX ? -1 : static_cast<int>(nd);
}

int host_shown_dims(const mxArray *a, int *dims, int n) {
  const mwSize nd = mxGetNumberOfDimensions(a);
  const mwSize *d = mxGetDimensions(a);
  for (int k = 0; k < n; ++k) {
    mwSize v = static_cast<mwSize>(k) < nd ? d[k] : 1;
    dims[k] = v > static_cast<mwSize>(INT_MAX) ? -1 : static_cast<int>(v);
  }
  return nd > static_cast<mwSize>(INT_MAX) ? -1 : static_cast<int>(nd);
}

long long host_count(const int *dims, int n) {
  long long count = 1;
  for (int k = 0; k < n; ++k) count *= dims[k];
  return count;
}

const double *host_real_values(const mxArray *a) {
  if (!host_is_double(a) || mxIsComplex(a)) return nullptr;
#if MX_HAS_INTERLEAVED_COMPLEX
  return mxGetDoubles(a);
#else
  return mxGetPr(a);
#endif
}

bool host_copy_complex(const mxArray *a, ComplexD *dst, long long n) {
  if (n < 0 || static_cast<unsigned long long>(n) > mxGetNumberOfElements(a)) return false;
  if (n == 0) return true;
  if (!mxIsComplex(a)) {
    const double *pr = host_real_values(a);
    if (pr == nullptr) return false;
    interleave(pr, nullptr, dst, n);
    return true;
  }
#if MX_HAS_INTERLEAVED_COMPLEX
  // The host stores complex values as we do: one copy, no reordering.
  const mxComplexDouble *z = mxGetComplexDoubles(a);
  if (z == nullptr) return false;
  copy_bytes(dst, z, n, sizeof(ComplexD));
#else
  const double *pr = mxGetPr(a);
  const double *pi = mxGetPi(a);
  if (pr == nullptr || pi == nullptr) return false;
  interleave(pr, pi, dst, n);
#endif
  return true;
}

ComplexD *host_to_complex(const mxArray *a, long long n) {
  if (n < 0 || static_cast<unsigned long long>(n) > mxGetNumberOfElements(a)) return nullptr;
  ComplexD *buf =
      static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(n) * sizeof(ComplexD)));
  if (buf == nullptr) return nullptr;
  if (!host_copy_complex(a, buf, n)) {
    vtx_free(buf);
    return nullptr;
  }
  return buf;
}

const ComplexD *host_complex_storage(const mxArray *a, long long n) {
#if MX_HAS_INTERLEAVED_COMPLEX
  if (n > 0 && static_cast<unsigned long long>(n) <= mxGetNumberOfElements(a) && host_is_double(a) &&
      mxIsComplex(a))
    return reinterpret_cast<const ComplexD *>(mxGetComplexDoubles(a));
#else
  (void)a;
  (void)n;
#endif
  return nullptr;
}

const ComplexD *host_complex_values(const mxArray *a, long long n, ComplexD **owned) {
  *owned = nullptr;
  if (n < 0 || static_cast<unsigned long long>(n) > mxGetNumberOfElements(a)) return nullptr;
  if (const ComplexD *in_place = host_complex_storage(a, n)) return in_place;
  *owned = host_to_complex(a, n);
  return *owned;
}

namespace {

// A zero-filled double output of 1 ... 8 dimensions, or null.
mxArray *create_double(int ndims, const int *dims, mxComplexity complexity) {
  mwSize sizes[8];
  if (ndims < 1 || ndims > 8) return nullptr;
  for (int k = 0; k < ndims; ++k) sizes[k] = static_cast<mwSize>(dims[k]);
  return mxCreateNumericArray(ndims, sizes, mxDOUBLE_CLASS, complexity);
}

}  // namespace

#if MX_HAS_INTERLEAVED_COMPLEX

// Octave 7 gives a complex array created with its sizes storage for only
// half its values; an empty one handed a full buffer is sound there, and
// in MATLAB too.
ComplexD *host_complex_output(int ndims, const int *dims, mxArray **out) {
  *out = nullptr;
  if (ndims < 1 || ndims > 8) return nullptr;
  const long long n = host_count(dims, ndims);
  if (n == 0) {
    *out = create_double(ndims, dims, mxCOMPLEX);
    return *out != nullptr ? static_cast<ComplexD *>(vtx_malloc(0)) : nullptr;
  }
  mwSize sizes[8];
  for (int k = 0; k < ndims; ++k) sizes[k] = static_cast<mwSize>(dims[k]);
  const mwSize none[2] = {0, 0};
  mxArray *a = mxCreateNumericArray(2, none, mxDOUBLE_CLASS, mxCOMPLEX);
  void *values = a != nullptr ? mxMalloc(static_cast<std::size_t>(n) * sizeof(ComplexD)) : nullptr;
  if (values == nullptr) {
    mxDestroyArray(a);
    return nullptr;
  }
  vtx_prefer_huge_pages(values, static_cast<std::size_t>(n) * sizeof(ComplexD));
  mxSetComplexDoubles(a, static_cast<mxComplexDouble *>(values));
  mxSetDimensions(a, sizes, static_cast<mwSize>(ndims));
  *out = a;
  return static_cast<ComplexD *>(values);
}

void host_complex_output_done(mxArray *out, ComplexD *values) {
  if (out != nullptr && mxGetNumberOfElements(out) > 0) return;  // the values are the output's
  vtx_free(values);
}

#else

ComplexD *host_complex_output(int ndims, const int *dims, mxArray **out) {
  *out = create_double(ndims, dims, mxCOMPLEX);
  if (*out == nullptr) return nullptr;
  ComplexD *values = static_cast<ComplexD *>(
      vtx_malloc(static_cast<std::size_t>(host_count(dims, ndims)) * sizeof(ComplexD)));
  if (values == nullptr) {
    mxDestroyArray(*out);
    *out = nullptr;
  }
  return values;
}

void host_complex_output_done(mxArray *out, ComplexD *values) {
  if (out != nullptr && values != nullptr) {
    ValueCopy c{};
    c.src = values;
    c.dre = mxGetPr(out);
    c.dim = mxGetPi(out);
    run_copy(c, static_cast<long long>(mxGetNumberOfElements(out)));
  }
  vtx_free(values);
}

#endif

mxArray *host_from_complex(int ndims, const int *dims, const ComplexD *src) {
  mxArray *out = nullptr;
  ComplexD *values = host_complex_output(ndims, dims, &out);
  if (values == nullptr) return nullptr;
  copy_bytes(values, src, host_count(dims, ndims), sizeof(ComplexD));
  host_complex_output_done(out, values);
  return out;
}

mxArray *host_from_real(int ndims, const int *dims, const double *src) {
  mxArray *out = create_double(ndims, dims, mxREAL);
  if (out == nullptr || src == nullptr) return out;
#if MX_HAS_INTERLEAVED_COMPLEX
  double *pr = mxGetDoubles(out);
#else
  double *pr = mxGetPr(out);
#endif
  copy_bytes(pr, src, host_count(dims, ndims), sizeof(double));
  return out;
}

int *host_read_lines(const mxArray *a, int *count) {
  *count = 0;
  std::size_t n = mxGetNumberOfElements(a);
  const double *pr = host_real_values(a);
  if (n == 0 || n > INT_MAX || pr == nullptr) return nullptr;
  int *lines = static_cast<int *>(vtx_malloc(n * sizeof(int)));
  if (lines == nullptr) return nullptr;
  for (std::size_t k = 0; k < n; ++k) {
    double v = pr[k] - 1.0;
    // Values beyond int range or NaN would be undefined to convert: clamp
    // them to a number every caller refuses as a line.
    lines[k] = (v >= -2147483648.0 && v < 2147483648.0) ? static_cast<int>(v) : INT_MIN;
  }
  *count = static_cast<int>(n);
  return lines;
}

namespace {

// Sizes and tag of a into r (data left null). False as host_to_ndarray.
bool ndarray_sizes(const mxArray *a, NdArray *r, long long *count) {
  ndarray_init(r);
  if (!host_is_double(a) || mxGetNumberOfDimensions(a) > kNdArrayMaxDims) return false;
  int dims[kNdArrayMaxDims];
  const int nd = host_dims(a, dims, kNdArrayMaxDims);
  if (nd < 0) return false;
  *count = host_count(dims, nd);
  r->ndims = nd;
  for (int k = 0; k < nd; ++k) r->dims[k] = dims[k];
  const char *tag = mxIsComplex(a) ? kTagDblc : kTagDblr;
  for (int k = 0; k < 5; ++k) r->type[k] = tag[k];
  r->header = static_cast<int>(*count);
  return true;
}

}  // namespace

int host_to_ndarray(const mxArray *a, NdArray *r) {
  long long count = 0;
  ComplexD *data = ndarray_sizes(a, r, &count) ? host_to_complex(a, count) : nullptr;
  if (data == nullptr) {
    ndarray_init(r);
    return -1;
  }
  r->data = data;
  return 0;
}

int host_view_ndarray(const mxArray *a, NdArray *r, ComplexD **owned) {
  *owned = nullptr;
  long long count = 0;
  const ComplexD *data =
      ndarray_sizes(a, r, &count) ? host_complex_values(a, count, owned) : nullptr;
  if (data == nullptr) {
    ndarray_init(r);
    return -1;
  }
  r->data = const_cast<ComplexD *>(data);  // read only: the record owns nothing
  return 0;
}

double host_scalar(const mxArray *a) {
  if (!host_is_double(a) || mxGetNumberOfElements(a) == 0) return 0.0;
  if (!mxIsComplex(a)) {
    const double *pr = host_real_values(a);
    return pr != nullptr ? pr[0] : 0.0;
  }
  ComplexD z = {0.0, 0.0};  // the real part of a complex scalar
  return host_copy_complex(a, &z, 1) ? z.re : 0.0;
}
