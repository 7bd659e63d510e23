/*
 * Filters each pixel's series of frames on its own in direct form II. Each pixel keeps a ring of L
 * = max(la, lb) intermediate values w, where w[n] is x[n] minus the feedback of earlier w, and
 * y[n] is the beta-weighted sum of w[n] back to w[n - L + 1]. cinefilter_run builds the shared
 * state and splits the pixels into jobs of kJobPixels for the pool. Each job walks every frame in
 * order, running iir_feedback before iir_feedforward. The rings start zeroed, which gives the zero
 * initial state, and iir_state_post frees them.
 */
#include "iir_filter.h"

#include <climits>
#include <cstdio>

#include "linalg/cmplx.h"
#include "parallel/vtx_pool.h"
#include "vtx_alloc.h"

namespace {

// Slot of w[n - j] in a history of L entries after n frames: (j - n) mod L,
// the slot of w[n] plus j, wrapped.
inline int history_slot(int j, int n, int L) {
  // With L = 3 the slot of w[n] goes 0, 2, 1, 0 for n = 0..3: it moves back one slot each frame,
  // so w[n - j] sits j slots after it. C++'s % can give a negative value, hence the correction.
  int s = (j - n) % L;
  return s < 0 ? s + L : s;
}

// Wraps at most once, because base and j are both below L.
inline int next_slot(int base, int j, int L) {
  const int s = base + j;
  return s >= L ? s - L : s;
}

}  // namespace

int iir_state_init(IirState *s, int D0, int D1, const double *b, int lb, const double *a, int la) {
  *s = IirState{};
  const int L = la > lb ? la : lb;
  const long long entries = static_cast<long long>(L) * D0 * D1;
  if (entries > INT_MAX) {
    std::fprintf(stderr, "Error: a filter of %d coefficients over %d x %d pixels is too large.\n",
                 L, D0, D1);
    return -1;
  }
  s->history =
      static_cast<ComplexD *>(vtx_calloc(static_cast<std::size_t>(entries), sizeof(ComplexD)));
  s->alpha = static_cast<double *>(vtx_calloc(static_cast<std::size_t>(L), sizeof(double)));
  s->beta = static_cast<double *>(vtx_calloc(static_cast<std::size_t>(L), sizeof(double)));
  if (s->history == nullptr || s->alpha == nullptr || s->beta == nullptr) {
    std::fprintf(stderr, "Error: could not allocate the state of a %d-coefficient filter.\n", L);
    iir_state_post(s);
    return -1;
  }
  s->L = L;
  s->D0 = D0;
  s->D1 = D1;
  s->planes = 1;
  // Coefficients past lb and la stay zero from vtx_calloc, so both sums can run over all L terms.
  // b is not divided by a[0].
  for (int k = 0; k < lb; ++k) s->beta[k] = b[k];
  s->alpha[0] = 1.0;
  for (int k = 1; k < la; ++k) s->alpha[k] = a[k] / a[0];
  return 0;
}

void iir_state_post(IirState *s) {
  vtx_free(s->history);
  vtx_free(s->alpha);
  vtx_free(s->beta);
  *s = IirState{};
}

void iir_feedback(const IirJob *job) {
  const IirState *s = job->state;
  const int L = s->L;
  const double *alpha = s->alpha;
  for (long long p = 0; p < job->count; ++p) {
    ComplexD *h = job->history + p * L;
    ComplexD w = job->in[p];
    for (int j = 1; j < L; ++j) {
      const ComplexD v = h[next_slot(job->slot, j, L)];
      w.re -= alpha[j] * v.re;
      w.im -= alpha[j] * v.im;
    }
    // This slot held w[n - L], which no sum needs, so it is written only after the loop has read
    // slots 1..L-1.
    h[job->slot] = w;
  }
}

// Must run after iir_feedback on the same frame, because k = 0 reads the w[n] it just wrote. Adds
// into out, which the caller zeroes first.
void iir_feedforward(const IirJob *job) {
  const IirState *s = job->state;
  const int L = s->L;
  const double *beta = s->beta;
  for (long long p = 0; p < job->count; ++p) {
    const ComplexD *h = job->history + p * L;
    ComplexD y = job->out[p];
    for (int k = 0; k < L; ++k) {
      const ComplexD v = h[next_slot(job->slot, k, L)];
      y = cmplx_add(y, ComplexD{beta[k] * v.re, beta[k] * v.im});
    }
    job->out[p] = y;
  }
}

namespace {

// A job runs every frame over its own range of pixels: the pixels' series
// are independent, and a range's history stays in cache from frame to frame.
constexpr long long kJobPixels = 2048;

struct SeriesRun {
  IirState *state;
  const ComplexD *in;
  ComplexD *out;
  long long P;
  int T;
};

void filter_pixels(void *ctx, int job, int worker) {
  const SeriesRun *run = static_cast<const SeriesRun *>(ctx);
  IirState *s = run->state;
  const long long first = job * kJobPixels;
  // With P = 5000, jobs 0 and 1 take 2048 pixels each and job 2 takes the last 904.
  const long long count = run->P - first < kJobPixels ? run->P - first : kJobPixels;
  ComplexD *history = s->history + first * s->L;
  for (int f = 0; f < run->T; ++f) {
    // Frames are stored one after another, P pixels each, so pixel first of frame f is at f * P +
    // first.
    const long long at = f * run->P + first;
    ComplexD *frame = run->out + at;
    const int slot = history_slot(0, f, s->L);
    IirJob in_job = {s, slot, history, run->in + at, nullptr, count, worker};
    iir_feedback(&in_job);
    for (long long p = 0; p < count; ++p) frame[p] = ComplexD{0.0, 0.0};
    IirJob out_job = {s, slot, history, nullptr, frame, count, worker};
    iir_feedforward(&out_job);
  }
}

}  // namespace

int cinefilter_run(const ComplexD *x, ComplexD *y, int D0, int D1, int T, const double *b, int lb,
                   const double *a, int la) {
  IirState s;
  if (iir_state_init(&s, D0, D1, b, lb, a, la) != 0) return -1;
  const long long P = static_cast<long long>(D0) * D1;
  // P * L fits an int (iir_state_init checks), so the job count does too
  const int jobs = static_cast<int>((P + kJobPixels - 1) / kJobPixels);
  SeriesRun run{&s, x, y, P, T};
  vtx_pool_run(jobs, vtx_pool_workers(jobs), filter_pixels, &run);
  s.n = T;
  iir_state_post(&s);
  return 0;
}
