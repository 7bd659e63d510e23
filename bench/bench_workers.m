function t = bench_workers(f, peer, reps)
% t = bench_workers(f, peer, reps): median times in seconds, in one run, of
% the module call f at 1 and 2 workers and of its peer at 1 and 2 threads:
% t = [f1 f2 peer1 peer2]. Leaves one thread set.
  t = zeros(1, 4);
  for n = 1:2
    bench_threads(n);
    t(n) = bench_time(f, reps);
    t(2 + n) = bench_time(peer, reps);
  end
  bench_threads(1);
end
