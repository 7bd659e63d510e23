// A pool of plain threads for job records that write disjoint outputs.
// The calling thread is worker 0 and works too; the other workers are
// started for one run and joined before it returns, so no thread outlives
// a call. Jobs never call the host: only the calling thread may.
#ifndef VTX_PARALLEL_VTX_POOL_H
#define VTX_PARALLEL_VTX_POOL_H

// More workers than this are never started, whatever the variable says.
constexpr int kVtxMaxWorkers = 256;

// Runs job number `index` of the run on worker `worker` (0 .. workers-1).
typedef void (*VtxJobFn)(void *jobs, int index, int worker);

// The worker count of a call: OMP_NUM_THREADS when it starts with a
// positive integer, otherwise the processors the process may run on.
// Read on every call, so a host can change it between calls.
int vtx_worker_count();

// Workers worth starting for `jobs` independent jobs: the worker count, at
// most one per job, at least 1; 1 inside a job of a run (a nested loop
// runs on its job's thread). Callers size their per-worker state by it.
int vtx_pool_workers(int jobs);

// Runs fn(ctx, j, w) for every j in 0 .. count-1, each exactly once, on at
// most `workers` threads. Which worker runs which job varies from run to
// run: a job's result must depend on its index only. Inside a job the run
// stays on the job's thread. When the system refuses a thread the workers
// already started carry the run. 0.
int vtx_pool_run(int count, int workers, VtxJobFn fn, void *ctx);

// Runs fn(ctx, begin, end, worker) over [0, n) cut into ranges of `grain`
// items (the last one shorter) on vtx_pool_workers of them, at most
// max_workers (callers with per-worker state pass the count they made it
// for). For loops whose items are independent; the cut does not depend on
// the worker count. 0.
typedef void (*VtxRangeFn)(void *ctx, long long begin, long long end, int worker);
int vtx_pool_ranges(long long n, long long grain, int max_workers, VtxRangeFn fn, void *ctx);

#endif
