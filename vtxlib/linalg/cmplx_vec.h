#ifndef VTX_LINALG_CMPLX_VEC_H
#define VTX_LINALG_CMPLX_VEC_H

// Complex values in GCC vector registers, for kernels that sum independent
// outputs side by side: (re, im, re, im, ...), kVals values per vector.
// Every operation here is exact (moves, swaps, sign flips), so a kernel's
// rounding is that of its own multiplies and adds.

#include "complexd.h"

#if defined(__GNUC__)
namespace cmplx_vec {

#if defined(__AVX__)
constexpr int kVals = 2;
#else
constexpr int kVals = 1;
#endif
typedef double V __attribute__((vector_size(16 * kVals)));
typedef long long Vi __attribute__((vector_size(16 * kVals)));

inline V load_v(const ComplexD *p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

inline void store_v(ComplexD *p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// (-a.im, a.re) for every value a: a swap and a sign flip.
inline V rotate(V a) {
  const long long sign = static_cast<long long>(0x8000000000000000ULL);
#if defined(__AVX__)
  const Vi swap = {1, 0, 3, 2};
  const Vi flip = {sign, 0, sign, 0};
#else
  const Vi swap = {1, 0};
  const Vi flip = {sign, 0};
#endif
  return reinterpret_cast<V>(reinterpret_cast<Vi>(__builtin_shuffle(a, swap)) ^ flip);
}

}  // namespace cmplx_vec
#endif

#endif
