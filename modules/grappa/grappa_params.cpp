#include "grappa_params.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "grappa_recon.h"
#include "host/host.h"
#include "vtx_alloc.h"

namespace {

struct ParamsFields {
  int dk, pattern, coef, dir;  // dir is -1 when the struct has none
};

// The kernel geometry a struct describes.
struct ParamsShape {
  int ky, kx;
  int grog;        // 0 plain kernels, 1 or 2 GROG operators
  long long ncol;  // coef columns: L, or ky*kx*L for operators
};

// A field value of element i that is a non-empty full double array, or null.
const mxArray *double_field(const mxArray *a, int i, int field) {
  const mxArray *v = mxGetFieldByNumber(a, i, field);
  if (v == nullptr || !host_is_double(v) || mxIsEmpty(v)) return nullptr;
  return v;
}

// The dk of element i, truncated toward zero; 0 when unusable.
int element_dk(const mxArray *a, int i, int field) {
  const mxArray *v = double_field(a, i, field);
  if (v == nullptr) return 0;
  double d = host_scalar(v);
  return d >= 1.0 && d < 2147483648.0 ? static_cast<int>(d) : 0;
}

// The whole text of a char field of element i (the caller frees it with
// vtx_free), or null when the field is not a non-empty char array. Patterns
// are read whole: a cut pattern would give another ky and other offsets.
char *element_text(const mxArray *a, int i, int field) {
  const mxArray *v = field >= 0 ? mxGetFieldByNumber(a, i, field) : nullptr;
  if (v == nullptr || !mxIsChar(v) || mxIsEmpty(v)) return nullptr;
  const std::size_t len = mxGetNumberOfElements(v) + 1;
  char *text = static_cast<char *>(vtx_malloc(len));
  if (text != nullptr && (mxGetString(v, text, len) != 0 || text[0] == '\0')) {
    vtx_free(text);
    text = nullptr;
  }
  return text;
}

// Whether element i is a readout-direction ("parallel") GROG operator.
bool element_parallel(const mxArray *a, int i, int field) {
  char *text = element_text(a, i, field);
  const bool parallel = text != nullptr && std::strcmp(text, "parallel") == 0;
  vtx_free(text);
  return parallel;
}

// Distinct dk values of the first P elements into dks (P entries);
// kParamsOk or why not.
int read_dk_list(const mxArray *a, int P, int field, int *dks, int *ndk) {
  *ndk = 0;
  for (int i = 0; i < P; ++i) {
    int dk = element_dk(a, i, field);
    if (dk < 1) return kParamsMalformed;
    if (*ndk > 0 && dk < dks[*ndk - 1]) return kParamsUnsorted;
    if (*ndk > 0 && dk == dks[*ndk - 1]) continue;
    dks[(*ndk)++] = dk;
  }
  return kParamsOk;
}

// ky from the first pattern, kx from the first coef's shape. A struct with a
// "dir" field and square coefs holds GROG operators (ky*kx*L rows and
// columns); setting 2 when some element is a "parallel" one.
int read_shape(const mxArray *a, const ParamsFields &f, int P, int L, ParamsShape *s) {
  char *text = element_text(a, 0, f.pattern);
  const mxArray *coef = double_field(a, 0, f.coef);
  if (text == nullptr || coef == nullptr) {
    vtx_free(text);
    return kParamsMalformed;
  }
  s->ky = 0;
  for (const char *p = text; *p != '\0'; ++p)
    if (*p == '*') ++s->ky;
  vtx_free(text);
  std::size_t rows = mxGetM(coef), cols = mxGetN(coef);
  if (s->ky < 1 || cols == 0 || L < 1) return kParamsMalformed;
  const std::size_t block = static_cast<std::size_t>(s->ky) * static_cast<std::size_t>(L);
  s->grog = f.dir >= 0 && rows == cols ? 1 : 0;
  std::size_t k = s->grog ? rows / block : rows / cols / static_cast<std::size_t>(s->ky);
  if (s->grog && rows != k * block) return kParamsMalformed;
  s->kx = k <= static_cast<std::size_t>(INT_MAX) ? static_cast<int>(k) : 0;
  if (!grappa_kernel_fits(L, s->ky, s->kx)) return kParamsMalformed;
  s->ncol = s->grog ? static_cast<long long>(s->ky) * s->kx * L : L;
  if (s->grog && s->ky == 1)
    for (int i = 0; i < P && s->grog == 1; ++i)
      if (element_parallel(a, i, f.dir)) s->grog = 2;
  return kParamsOk;
}

// Every element the dk groups consume has a pattern and enough coef.
bool elements_usable(const mxArray *a, const ParamsFields &f, int used, long long need) {
  for (int i = 0; i < used; ++i) {
    const mxArray *coef = double_field(a, i, f.coef);
    char *text = element_text(a, i, f.pattern);
    const bool ok = text != nullptr && coef != nullptr &&
                    static_cast<long long>(mxGetNumberOfElements(coef)) >= need;
    vtx_free(text);
    if (!ok) return false;
  }
  return true;
}

// Element i's pattern, the first n coef values and, for slot j of a GROG
// set, the readout direction calibration gives that slot ("x*o" -1, "o*x" +1).
bool copy_element(const mxArray *a, const ParamsFields &f, int i, int j, long long n,
                  GrappaPattern *p) {
  char *text = element_text(a, i, f.pattern);
  std::size_t len = text != nullptr ? std::strlen(text) : 0;
  p->pattern = static_cast<char *>(vtx_malloc(len + 1));
  p->coef = static_cast<ComplexD *>(vtx_malloc(static_cast<std::size_t>(n) * sizeof(ComplexD)));
  if (p->pattern != nullptr && text != nullptr) std::memcpy(p->pattern, text, len + 1);
  vtx_free(text);
  if (p->pattern == nullptr || p->coef == nullptr) return false;
  if (f.dir >= 0 && element_parallel(a, i, f.dir)) p->dir = static_cast<int8_t>(j % 2 ? 1 : -1);
  return host_copy_complex(mxGetFieldByNumber(a, i, f.coef), p->coef, n);
}

// The set's tables from the elements, dk group after dk group.
int fill_set(const mxArray *a, const ParamsFields &f, const ParamsShape &s, int L, int *dks,
             int ndk, GrappaKernelSet *set) {
  set->ky = s.ky;
  set->kx = s.kx;
  set->grog = static_cast<int16_t>(s.grog);
  set->dks = dks;
  set->ndk = ndk;
  set->patterns = static_cast<GrappaPattern **>(vtx_calloc(ndk, sizeof(GrappaPattern *)));
  bool ok = set->patterns != nullptr;
  const long long ncoef = static_cast<long long>(s.ky) * s.kx * L * s.ncol;
  int next = 0;
  for (int i = 0; i < ndk && ok; ++i) {
    int n = grappa_pattern_count(s.ky, dks[i], s.grog);
    if (n == 0) continue;
    set->patterns[i] = static_cast<GrappaPattern *>(vtx_calloc(n, sizeof(GrappaPattern)));
    ok = set->patterns[i] != nullptr;
    for (int j = 0; j < n && ok; ++j)
      ok = copy_element(a, f, next++, j, ncoef, &set->patterns[i][j]);
  }
  if (ok) return kParamsOk;
  grappa_release_kernels(set);
  return kParamsNoMemory;
}

}  // namespace

int grappa_params_read(const mxArray *a, int L, GrappaKernelSet *set) {
  ParamsFields f = {mxGetFieldNumber(a, "dk"), mxGetFieldNumber(a, "pattern"),
                    mxGetFieldNumber(a, "coef"), mxGetFieldNumber(a, "dir")};
  if (f.dk < 0 || f.pattern < 0 || f.coef < 0) return kParamsMalformed;
  std::size_t rows = mxGetM(a);
  if (rows == 0 || rows > 2147483647u) return kParamsMalformed;
  const int P = static_cast<int>(rows);

  int *dks = static_cast<int *>(vtx_malloc(sizeof(int) * rows));
  if (dks == nullptr) return kParamsNoMemory;
  int ndk = 0;
  ParamsShape shape = {};
  int status = read_dk_list(a, P, f.dk, dks, &ndk);
  if (status == kParamsOk) status = read_shape(a, f, P, L, &shape);
  long long used = 0;
  for (int i = 0; i < ndk && status == kParamsOk; ++i)
    used += grappa_pattern_count(shape.ky, dks[i], shape.grog);
  const long long ncoef = static_cast<long long>(shape.ky) * shape.kx * L * shape.ncol;
  if (status == kParamsOk && (used > P || !elements_usable(a, f, static_cast<int>(used), ncoef)))
    status = kParamsMalformed;
  if (status != kParamsOk) {
    vtx_free(dks);
    return status;
  }
  return fill_set(a, f, shape, L, dks, ndk, set);
}

mxArray *grappa_params_write(const GrappaKernelSet *set, int L) {
  const bool grog = set->grog > 0;
  const int nfields = grog ? 4 : 3;
  long long P = 0;
  for (int i = 0; i < set->ndk; ++i) P += grappa_pattern_count(set->ky, set->dks[i], set->grog);
  const char *names[4] = {"dk", "pattern", "coef", "dir"};
  mxArray *out = mxCreateStructMatrix(static_cast<mwSize>(P), 1, nfields, names);
  if (out == nullptr) return nullptr;

  const long long nsrc = static_cast<long long>(set->ky) * set->kx * L;
  const long long ncols = grog ? nsrc : L;
  int e = 0;
  for (int i = 0; i < set->ndk; ++i) {
    int n = grappa_pattern_count(set->ky, set->dks[i], set->grog);
    const GrappaPattern *table = set->patterns != nullptr ? set->patterns[i] : nullptr;
    for (int j = 0; j < n; ++j, ++e) {
      const GrappaPattern *p = table != nullptr ? &table[j] : nullptr;
      const int one[2] = {1, 1};
      const double dk = set->dks[i];
      mxSetFieldByNumber(out, e, 0, host_from_real(2, one, &dk));
      const char *text = p != nullptr && p->pattern != nullptr ? p->pattern : "";
      mxSetFieldByNumber(out, e, 1, mxCreateString(text));
      if (grog) mxSetFieldByNumber(out, e, 3, mxCreateString(p && p->dir ? "parallel" : "normal"));
      const int shape[2] = {static_cast<int>(nsrc), static_cast<int>(ncols)};
      mxSetFieldByNumber(out, e, 2, host_from_complex(2, shape, p != nullptr ? p->coef : nullptr));
    }
  }
  return out;
}
