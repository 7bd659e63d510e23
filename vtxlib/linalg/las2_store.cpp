// Slot tables, the Lanczos vector store of a run, and the products with A.
#include <cstdio>
#include <cstring>

#include "linalg/las2_internal.h"
#include "vtx_alloc.h"

// A run's own values: runs in different slots go on side by side, each on
// its worker's thread.
std::atomic<long> las2_ierr{0};
std::atomic<long> las2_op_count{0};

namespace {

int slot_count = -1;
double ***lan_store_slots = nullptr;  // per slot: the run's LanStore table
double **opb_temp_slots = nullptr;    // per slot: the run's A x scratch

double *store_entry(Las2Run *run, int k, bool allocate) {
  if (k < 0 || k >= run->iterations + MAXLL) return nullptr;
  if (run->store[k] == nullptr && allocate)
    run->store[k] = static_cast<double *>(
        vtx_malloc(static_cast<std::size_t>(run->n) * sizeof(double)));  // "LanStore[j]"
  return run->store[k];
}

bool put(Las2Run *run, int k, const double *v) {
  double *e = store_entry(run, k, true);
  if (e == nullptr) {
    svd_report_fatal("svdLAS2: failed to allocate LanStore[%d]", k);
    run->failed = true;
    return false;
  }
  std::memcpy(e, v, static_cast<std::size_t>(run->n) * sizeof(double));
  return true;
}

}  // namespace

int svdLAS2_init(int nslots) {
  if (slot_count > 0) {
    std::fprintf(stderr,
                 "svdLAS2_init called, yet it appears %d threads are already in use.\n\tPlease "
                 "double check your code.\n",
                 slot_count);
    return -1;
  }
  if (nslots < 1) return -1;
  lan_store_slots = static_cast<double ***>(vtx_calloc(nslots, sizeof(double **)));
  opb_temp_slots = static_cast<double **>(vtx_calloc(nslots, sizeof(double *)));
  if (lan_store_slots == nullptr || opb_temp_slots == nullptr) {
    vtx_free(lan_store_slots);
    vtx_free(opb_temp_slots);
    lan_store_slots = nullptr;
    opb_temp_slots = nullptr;
    svd_report_error("svdLAS2_init: failed to allocate %d slots", nslots);
    return -1;
  }
  slot_count = nslots;
  return 0;
}

int svdLAS2_post() {
  if (slot_count < 1) {
    std::fprintf(stderr, "svdLAS2_post called, but no SVD memory appears to be allocated\n");
    return -1;
  }
  vtx_free(lan_store_slots);
  vtx_free(opb_temp_slots);
  lan_store_slots = nullptr;
  opb_temp_slots = nullptr;
  slot_count = -1;
  return 0;
}

int svdLAS2_slots() {
  return slot_count;
}

double ***las2_store_slot(int slot) {
  return (slot >= 0 && slot < slot_count) ? &lan_store_slots[slot] : nullptr;
}

double **las2_temp_slot(int slot) {
  return (slot >= 0 && slot < slot_count) ? &opb_temp_slots[slot] : nullptr;
}

bool las2_store_q(Las2Run *run, int j, const double *v) {
  return put(run, j + MAXLL, v);
}

bool las2_store_p(Las2Run *run, int j, const double *v) {
  if (j >= MAXLL) return true;  // kept for the first steps only
  return put(run, j, v);
}

bool las2_retrq(Las2Run *run, int j, double *v) {
  const double *e = store_entry(run, j + MAXLL, false);
  if (e == nullptr) {
    svd_report_fatal("svdLAS2: store (RETRQ) called on index %d (not allocated)", j + MAXLL);
    run->failed = true;
    return false;
  }
  std::memcpy(v, e, static_cast<std::size_t>(run->n) * sizeof(double));
  return true;
}

bool las2_retrp(Las2Run *run, int j, double *v) {
  if (j >= MAXLL) {
    svd_report_error("svdLAS2: store (RETRP) called with j >= MAXLL");
    return true;
  }
  const double *e = store_entry(run, j, false);
  if (e == nullptr) {
    svd_report_fatal("svdLAS2: store (RETRP) called on index %d (not allocated)", j);
    run->failed = true;
    return false;
  }
  std::memcpy(v, e, static_cast<std::size_t>(run->n) * sizeof(double));
  return true;
}

namespace {

// Every column holds every row: the values are a dense column-major block.
bool is_dense(const SMat *A) {
  if (static_cast<long long>(A->rows) * A->cols != A->vals) return false;
  for (int c = 0; c < A->cols; ++c)
    if (A->pointr[c] != static_cast<long long>(A->rows) * c) return false;
  return true;
}

// Rows per block of the dense product: the block of t stays in the first-
// level cache while every column passes over it.
constexpr int kBlock = 512;

#if defined(__GNUC__)
// Four doubles side by side; every lane is rounded as the scalar code
// rounds it (a multiply, then an add: the build contracts nothing).
typedef double V4 __attribute__((vector_size(32)));

inline V4 load4(const double *p) {
  V4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(double *p, V4 v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// tb[i] += a_c[i] x[c] for the four columns c of a, in column order, over
// n rows: four rows to a vector.
void block_t4(const double *a, std::size_t ld, const double *x, double *tb, int n) {
  const double *a0 = a, *a1 = a0 + ld, *a2 = a1 + ld, *a3 = a2 + ld;
  const V4 x0 = {x[0], x[0], x[0], x[0]}, x1 = {x[1], x[1], x[1], x[1]};
  const V4 x2 = {x[2], x[2], x[2], x[2]}, x3 = {x[3], x[3], x[3], x[3]};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    V4 t = load4(tb + i);
    t = t + load4(a0 + i) * x0;
    t = t + load4(a1 + i) * x1;
    t = t + load4(a2 + i) * x2;
    t = t + load4(a3 + i) * x3;
    store4(tb + i, t);
  }
  for (; i < n; ++i) {
    double t = tb[i];
    t += a0[i] * x[0];
    t += a1[i] * x[1];
    t += a2[i] * x[2];
    t += a3[i] * x[3];
    tb[i] = t;
  }
}

// The four products of rows i .. i+3 of four columns, turned so that
// r[k] holds row i + k of each column: adding r[0], r[1], r[2], r[3] to the
// sums in turn adds every column's rows in ascending order.
inline void rows_of(V4 p0, V4 p1, V4 p2, V4 p3, V4 r[4]) {
  typedef long long I4 __attribute__((vector_size(32)));
  const I4 lo = {0, 4, 2, 6}, hi = {1, 5, 3, 7}, first = {0, 1, 4, 5}, second = {2, 3, 6, 7};
  const V4 t0 = __builtin_shuffle(p0, p1, lo), t1 = __builtin_shuffle(p0, p1, hi);
  const V4 t2 = __builtin_shuffle(p2, p3, lo), t3 = __builtin_shuffle(p2, p3, hi);
  r[0] = __builtin_shuffle(t0, t2, first);
  r[1] = __builtin_shuffle(t1, t3, first);
  r[2] = __builtin_shuffle(t0, t2, second);
  r[3] = __builtin_shuffle(t1, t3, second);
}

// y[c] += a_c[i] tb[i] over n rows, rows ascending, for eight columns:
// two sums of four columns advance side by side.
void block_y8(const double *a, std::size_t ld, const double *tb, double *y, int n) {
  const double *c[8];
  for (int k = 0; k < 8; ++k) c[k] = a + ld * k;
  V4 s0 = load4(y), s1 = load4(y + 4);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const V4 t = load4(tb + i);
    V4 r[4], q[4];
    rows_of(load4(c[0] + i) * t, load4(c[1] + i) * t, load4(c[2] + i) * t, load4(c[3] + i) * t, r);
    rows_of(load4(c[4] + i) * t, load4(c[5] + i) * t, load4(c[6] + i) * t, load4(c[7] + i) * t, q);
    s0 = s0 + r[0];
    s1 = s1 + q[0];
    s0 = s0 + r[1];
    s1 = s1 + q[1];
    s0 = s0 + r[2];
    s1 = s1 + q[2];
    s0 = s0 + r[3];
    s1 = s1 + q[3];
  }
  store4(y, s0);
  store4(y + 4, s1);
  for (; i < n; ++i)
    for (int k = 0; k < 8; ++k) y[k] += c[k][i] * tb[i];
}
#endif

// t[i] = sum over columns, ascending, of a_c[i] x[c] for the n rows of a
// block (a at its first row).
void block_t(const double *a, std::size_t ld, int cols, const double *x, double *t, int n) {
  for (int i = 0; i < n; ++i) t[i] = 0.0;
  int c = 0;
#if defined(__GNUC__)
  for (; c + 4 <= cols; c += 4) block_t4(a + ld * c, ld, x + c, t, n);
#endif
  for (; c < cols; ++c) {
    const double *ac = a + ld * c;
    const double xc = x[c];
    for (int i = 0; i < n; ++i) t[i] += ac[i] * xc;
  }
}

// y = A'(A x) over the dense block, one pass over A: each block of rows
// completes its part of t = A x, then adds its terms to every y[c]. Every
// t[i] and y[c] is summed in the same order as by the sparse loops (columns
// ascending for t, rows ascending for y), so the results are the same bits.
void opb_dense(const SMat *A, const double *x, double *t, double *y) {
  const int rows = A->rows, cols = A->cols;
  const std::size_t ld = static_cast<std::size_t>(rows);
  for (int c = 0; c < cols; ++c) y[c] = 0.0;
  for (int i0 = 0; i0 < rows; i0 += kBlock) {
    const int n = rows - i0 < kBlock ? rows - i0 : kBlock;
    double *tb = t + i0;
    block_t(A->value + i0, ld, cols, x, tb, n);
    int c = 0;
#if defined(__GNUC__)
    for (; c + 8 <= cols; c += 8) block_y8(A->value + ld * c + i0, ld, tb, y + c, n);
#endif
    for (; c < cols; ++c) {
      const double *a = A->value + ld * c + i0;
      double s = y[c];
      for (int i = 0; i < n; ++i) s += a[i] * tb[i];
      y[c] = s;
    }
  }
}

}  // namespace

void las2_opa(const SMat *A, const double *x, double *y) {
  las2_op_count.fetch_add(1, std::memory_order_relaxed);
  if (is_dense(A)) {  // the same sums, block by block of rows
    for (int i0 = 0; i0 < A->rows; i0 += kBlock) {
      const int n = A->rows - i0 < kBlock ? A->rows - i0 : kBlock;
      block_t(A->value + i0, static_cast<std::size_t>(A->rows), A->cols, x, y + i0, n);
    }
    return;
  }
  std::memset(y, 0, static_cast<std::size_t>(A->rows) * sizeof(double));
  for (int c = 0; c < A->cols; ++c) {
    const double xc = x[c];
    for (int i = A->pointr[c]; i < A->pointr[c + 1]; ++i) y[A->rowind[i]] += A->value[i] * xc;
  }
}

void las2_opb(Las2Run *run, const double *x, double *y) {
  const SMat *A = run->A;
  double *t = run->opb_temp;
  if (is_dense(A)) {
    opb_dense(A, x, t, y);
    las2_op_count.fetch_add(2, std::memory_order_relaxed);
    return;
  }
  las2_opa(A, x, t);
  for (int c = 0; c < A->cols; ++c) {
    double s = 0.0;
    for (int i = A->pointr[c]; i < A->pointr[c + 1]; ++i) s += A->value[i] * t[A->rowind[i]];
    y[c] = s;
  }
  las2_op_count.fetch_add(1, std::memory_order_relaxed);  // one more product, with A'
}

double las2_dot(int n, const double *x, const double *y) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += x[i] * y[i];
  return s;
}

void las2_axpy(int n, double a, const double *x, double *y) {
  for (int i = 0; i < n; ++i) y[i] += a * x[i];
}
