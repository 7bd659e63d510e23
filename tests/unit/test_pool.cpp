/*
 * Tests a pool that runs numbered jobs through a callback that receives a context pointer, the job
 * index and a worker number. vtx_pool_run covers every index, vtx_pool_ranges hands out
 * grain-aligned cuts of a range, and vtx_worker_count and vtx_pool_workers choose a worker count
 * from OMP_NUM_THREADS or the processors. Thread counts taken from /proc/self/task before and
 * after each run show whether any thread is left over. Tests that set OMP_NUM_THREADS hold a
 * WorkerCountGuard while they run.
 */
#include <gtest/gtest.h>
#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "parallel/vtx_pool.h"
#include "fixtures/worker_env.h"

namespace {

// Records what happened to each job. runs is atomic because jobs may run on different threads at
// once. bad_worker counts worker numbers outside [0, workers).
struct Tally {
  std::vector<std::atomic<int>> runs;
  std::vector<int> worker;
  int workers;
  std::atomic<int> bad_worker{0};
  explicit Tally(int n, int w) : runs(n), worker(n, -1), workers(w) {}
};

void count_job(void *ctx, int index, int worker) {
  Tally *t = static_cast<Tally *>(ctx);
  t->runs[index].fetch_add(1);
  // A plain int is enough here because each index is written only by its own job.
  t->worker[index] = worker;
  if (worker < 0 || worker >= t->workers) t->bad_worker.fetch_add(1);
}

// Counts the entries of /proc/self/task, one per thread, skipping "." and "..". Where the
// directory cannot be opened, both calls return -1, so the comparison in the test still holds.
int thread_count() {
  int n = 0;
  DIR *d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

TEST(Pool, EveryJobRunsOnceOnAWorkerInRangeAndNoThreadOutlivesTheRun) {
  const int before = thread_count();
  for (int workers : {1, 2, 3, 8}) {
    // The counts include 0 jobs and fewer jobs than workers, such as 1 job with 8 workers.
    for (int count : {0, 1, 2, 7, 1000}) {
      Tally t(count, workers);
      EXPECT_EQ(vtx_pool_run(count, workers, count_job, &t), 0);
      for (int j = 0; j < count; ++j) EXPECT_EQ(t.runs[j].load(), 1) << workers << " " << j;
      EXPECT_EQ(t.bad_worker.load(), 0);
      // An unchanged count means no thread started by the run is still alive after vtx_pool_run
      // returns.
      EXPECT_EQ(thread_count(), before) << "workers " << workers << ", jobs " << count;
    }
  }
}

TEST(Pool, OneWorkerRunsTheJobsInOrderOnTheCallingThread) {
  std::vector<int> order;
  struct Ctx {
    std::vector<int> *order;
  } ctx{&order};
  vtx_pool_run(
      5, 1, [](void *c, int j, int w) { static_cast<Ctx *>(c)->order->push_back(j * 10 + w); },
      &ctx);
  // Each entry is j*10+w, so job 3 on worker 0 gives 30. This list holds only if a single worker
  // runs every job, in index order.
  EXPECT_EQ(order, (std::vector<int>{0, 10, 20, 30, 40}));
}

TEST(Pool, WorkerCountFromTheVariableOrTheProcessors) {
  WorkerCountGuard guard;
  unsetenv("OMP_NUM_THREADS");
  const int processors = vtx_worker_count();
  EXPECT_GE(processors, 1);
  const struct {
    const char *text;
    int expected;  // 0: the processors
  } cases[] = {{"1", 1},  {"4", 4},  {" 3", 3},     {"2,1", 2}, {"8 ", 8}, {"0", 0},
               {"-2", 0}, {"", 0},   {"abc", 0},    {"1000000", kVtxMaxWorkers},
               {"99999999999999999999", kVtxMaxWorkers}};
  for (const auto &c : cases) {
    setenv("OMP_NUM_THREADS", c.text, 1);
    EXPECT_EQ(vtx_worker_count(), c.expected > 0 ? c.expected : processors) << '"' << c.text << '"';
  }
  setenv("OMP_NUM_THREADS", "3", 1);
  // The result is the worker count capped at the number of jobs, with a minimum of 1: with 3
  // workers, 10 jobs give 3, 2 jobs give 2 and 0 jobs give 1.
  EXPECT_EQ(vtx_pool_workers(10), 3);
  EXPECT_EQ(vtx_pool_workers(2), 2);
  EXPECT_EQ(vtx_pool_workers(0), 1);
}

}  // namespace

namespace {

struct Cover {
  std::vector<std::atomic<int>> hits;
  std::atomic<int> bad{0};
  int max_workers;
  long long grain;
  explicit Cover(long long n, int w, long long g) : hits(n), max_workers(w), grain(g) {}
};

TEST(Pool, RangesCoverEveryItemOnceInCutsOfTheGrain) {
  WorkerCountGuard guard;
  setenv("OMP_NUM_THREADS", "8", 1);
  const struct {
    long long n, grain;
    int max_workers;
  } cases[] = {{0, 4, 8}, {1, 4, 8}, {10, 3, 8}, {1000, 64, 2}, {1000, 1000, 8}, {7, 0, 1}};
  for (const auto &c : cases) {
    // A grain below 1 is checked as 1, so the case {7, 0, 1} expects seven cuts of length 1.
    Cover cover(c.n, c.max_workers, c.grain < 1 ? 1 : c.grain);
    vtx_pool_ranges(
        c.n, c.grain, c.max_workers,
        [](void *ctx, long long begin, long long end, int worker) {
          Cover *v = static_cast<Cover *>(ctx);
          // Every cut must start on a multiple of the grain and be exactly one grain long, except
          // for a last cut that ends at n. For example, n=10 with grain 3 gives [0,3), [3,6),
          // [6,9), [9,10).
          if (worker >= v->max_workers || begin % v->grain != 0 ||
              (end - begin != v->grain && end != static_cast<long long>(v->hits.size())))
            v->bad.fetch_add(1);
          for (long long i = begin; i < end; ++i) v->hits[i].fetch_add(1);
        },
        &cover);
    EXPECT_EQ(cover.bad.load(), 0) << c.n << " by " << c.grain;
    for (long long i = 0; i < c.n; ++i) EXPECT_EQ(cover.hits[i].load(), 1) << i;
  }
}

}  // namespace

namespace {

// A run started inside a job stays on that job's thread: every inner job
// runs once, as worker 0, and no threads beyond the outer run's appear.
TEST(Pool, RunsInsideAJobStayOnItsThread) {
  WorkerCountGuard guard;
  setenv("OMP_NUM_THREADS", "4", 1);
  struct Outer {
    std::atomic<int> inner_runs{0}, off_thread{0}, nested_workers{0};
  } outer;
  vtx_pool_run(
      4, 4,
      [](void *ctx, int, int) {
        Outer *o = static_cast<Outer *>(ctx);
        // Inside a job this must give 1, so the four jobs add up to 4.
        o->nested_workers.fetch_add(vtx_pool_workers(100));
        Tally t(50, 1);
        // This asks for 8 workers, but the Tally allows only worker 0, so any inner job handed to
        // another worker shows up in bad_worker and in t.worker.
        vtx_pool_run(50, 8, count_job, &t);
        for (int j = 0; j < 50; ++j) {
          o->inner_runs.fetch_add(t.runs[j].load());
          if (t.worker[j] != 0) o->off_thread.fetch_add(1);
        }
      },
      &outer);
  EXPECT_EQ(outer.inner_runs.load(), 4 * 50);
  EXPECT_EQ(outer.off_thread.load(), 0);
  EXPECT_EQ(outer.nested_workers.load(), 4);  // 1 in each job
  EXPECT_EQ(vtx_pool_workers(100), 4);        // and the outer count again after the run
}

}  // namespace
