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
// most one per job, at least 1. Callers size their per-worker state by it.
int vtx_pool_workers(int jobs);

// Runs fn(ctx, j, w) for every j in 0 .. count-1, each exactly once, on at
// most `workers` threads. Which worker runs which job varies from run to
// run: a job's result must depend on its index only. When the system
// refuses a thread the workers already started carry the run. 0.
int vtx_pool_run(int count, int workers, VtxJobFn fn, void *ctx);

#endif
