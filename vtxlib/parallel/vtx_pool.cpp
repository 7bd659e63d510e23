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
#if defined(__linux__) && defined(__GLIBC__)
#include <pthread.h>
#define VTX_POOL_PLACED_THREADS 1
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

#if defined(VTX_POOL_PLACED_THREADS)

namespace {

// A new thread starts on its parent's processor and waits there, behind the
// busy parent, until the scheduler moves it: a millisecond and more on a
// virtual machine, longer than many runs. So each worker is started on a
// processor other than the caller's and then let free to go anywhere the
// process may run.
struct Placed {
  Run *run;
  int worker;
  const cpu_set_t *allowed;  // null when the process's set is unknown
};

void *placed_work(void *arg) {
  const Placed *p = static_cast<const Placed *>(arg);
  if (p->allowed != nullptr) pthread_setaffinity_np(pthread_self(), sizeof(cpu_set_t), p->allowed);
  work(p->run, p->worker);
  return nullptr;
}

// Runs work() on workers 1 .. workers-1 and on the calling thread, then
// joins them.
void run_workers(Run *run, int workers) {
  pthread_t *threads = new (std::nothrow) pthread_t[workers - 1];
  Placed *args = new (std::nothrow) Placed[workers - 1];
  cpu_set_t allowed;
  const bool placed = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
  int others[CPU_SETSIZE];  // the allowed processors but the caller's
  int nothers = 0;
  const int here = sched_getcpu();
  for (int c = 0; placed && c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed) && c != here) others[nothers++] = c;
  int started = 0;
  if (threads != nullptr && args != nullptr) {
    for (; started < workers - 1; ++started) {
      args[started] = Placed{run, started + 1, placed ? &allowed : nullptr};
      int rc = -1;
      pthread_attr_t attr;
      if (nothers > 0 && pthread_attr_init(&attr) == 0) {
        cpu_set_t first;
        CPU_ZERO(&first);
        CPU_SET(others[started % nothers], &first);
        if (pthread_attr_setaffinity_np(&attr, sizeof first, &first) == 0)
          rc = pthread_create(&threads[started], &attr, placed_work, &args[started]);
        pthread_attr_destroy(&attr);
      }
      // unplaced when the processor cannot be had
      if (rc != 0) rc = pthread_create(&threads[started], nullptr, placed_work, &args[started]);
      if (rc != 0) break;  // the threads started so far, and this one, do the rest
    }
  }
  work(run, 0);
  for (int t = 0; t < started; ++t) pthread_join(threads[t], nullptr);
  delete[] threads;
  delete[] args;
}

}  // namespace

#else

namespace {

void run_workers(Run *run, int workers) {
  std::thread *threads = new (std::nothrow) std::thread[workers - 1];
  int started = 0;
  if (threads != nullptr) {
    for (; started < workers - 1; ++started) {
      try {
        threads[started] = std::thread(work, run, started + 1);
      } catch (const std::system_error &) {
        break;  // the threads started so far, and this one, do the rest
      }
    }
  }
  work(run, 0);
  for (int t = 0; t < started; ++t) threads[t].join();
  delete[] threads;
}

}  // namespace

#endif

int vtx_pool_run(int count, int workers, VtxJobFn fn, void *ctx) {
  if (count <= 0) return 0;
  if (in_job()) workers = 1;
  if (workers > count) workers = count;
  if (workers > kVtxMaxWorkers) workers = kVtxMaxWorkers;
  Run run;
  run.count = count;
  run.fn = fn;
  run.ctx = ctx;
  if (workers > 1)
    run_workers(&run, workers);
  else
    work(&run, 0);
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
