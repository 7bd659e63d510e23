#include "parallel/vtx_pool.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

int processors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

// The leading positive integer of text ("4", " 8", "4,2" as the OpenMP
// runtimes read a nested list), or 0 when there is none.
int leading_count(const char *text) {
  while (*text == ' ' || *text == '\t') ++text;
  long n = 0;
  bool digits = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    digits = true;
    if (n <= kVtxMaxWorkers) n = n * 10 + (*text - '0');
  }
  if (!digits || n < 1) return 0;
  return n > kVtxMaxWorkers ? kVtxMaxWorkers : static_cast<int>(n);
}

// The threads running jobs right now: a run started inside a job keeps to
// that thread, so that nested loops do not multiply the threads. A table
// rather than a thread-local flag: the modules are loaded libraries, and
// thread-local variables there live in dynamic TLS on every worker thread.
// A thread that finds the table full is simply not recorded.
constexpr int kBusySlots = 1024;
std::mutex busy_lock;
std::thread::id busy[kBusySlots];
int busy_count = 0;

bool in_job() {
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard<std::mutex> hold(busy_lock);
  for (int i = 0; i < busy_count; ++i)
    if (busy[i] == me) return true;
  return false;
}

// Records this thread; false when it was already recorded (or could not be).
bool enter_job() {
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard<std::mutex> hold(busy_lock);
  for (int i = 0; i < busy_count; ++i)
    if (busy[i] == me) return false;
  if (busy_count == kBusySlots) return false;
  busy[busy_count++] = me;
  return true;
}

void leave_job() {
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard<std::mutex> hold(busy_lock);
  for (int i = 0; i < busy_count; ++i)
    if (busy[i] == me) {
      busy[i] = busy[--busy_count];
      busy[busy_count] = std::thread::id();
      return;
    }
}

struct Run {
  std::atomic<int> next{0};
  int count;
  VtxJobFn fn;
  void *ctx;
};

void work(Run *run, int worker) {
  const bool entered = enter_job();
  for (;;) {
    int j = run->next.fetch_add(1, std::memory_order_relaxed);
    if (j >= run->count) break;
    run->fn(run->ctx, j, worker);
  }
  if (entered) leave_job();
}

}  // namespace

int vtx_worker_count() {
  const char *text = std::getenv("OMP_NUM_THREADS");
  int n = text != nullptr ? leading_count(text) : 0;
  if (n < 1) n = processors();
  return n > kVtxMaxWorkers ? kVtxMaxWorkers : n;
}

int vtx_pool_workers(int jobs) {
  int n = in_job() ? 1 : vtx_worker_count();
  if (n > jobs) n = jobs;
  return n < 1 ? 1 : n;
}

int vtx_pool_run(int count, int workers, VtxJobFn fn, void *ctx) {
  if (count <= 0) return 0;
  if (in_job()) workers = 1;
  if (workers > count) workers = count;
  if (workers > kVtxMaxWorkers) workers = kVtxMaxWorkers;
  Run run;
  run.count = count;
  run.fn = fn;
  run.ctx = ctx;
  std::thread *threads = workers > 1 ? new (std::nothrow) std::thread[workers - 1] : nullptr;
  int started = 0;
  if (threads != nullptr) {
    for (; started < workers - 1; ++started) {
      try {
        threads[started] = std::thread(work, &run, started + 1);
      } catch (const std::system_error &) {
        break;  // the threads started so far, and this one, do the rest
      }
    }
  }
  work(&run, 0);
  for (int t = 0; t < started; ++t) threads[t].join();
  delete[] threads;
  return 0;
}

namespace {

struct Ranges {
  long long n, grain;
  VtxRangeFn fn;
  void *ctx;
};

void range_job(void *ctx, int j, int worker) {
  const Ranges *r = static_cast<const Ranges *>(ctx);
  const long long begin = j * r->grain;
  const long long end = r->n - begin < r->grain ? r->n : begin + r->grain;
  r->fn(r->ctx, begin, end, worker);
}

}  // namespace

int vtx_pool_ranges(long long n, long long grain, int max_workers, VtxRangeFn fn, void *ctx) {
  if (n <= 0) return 0;
  if (grain < 1) grain = 1;
  // keep the job count an int: a grain that big still leaves every
  // worker plenty
  if ((n + grain - 1) / grain > (1 << 30)) grain = (n + (1 << 30) - 1) >> 30;
  const int jobs = static_cast<int>((n + grain - 1) / grain);
  Ranges r{n, grain, fn, ctx};
  const int workers = vtx_pool_workers(jobs);
  return vtx_pool_run(jobs, workers < max_workers ? workers : max_workers, range_job, &r);
}
