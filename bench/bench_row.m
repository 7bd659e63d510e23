function bench_row(label, t, note)
% bench_row(title): the header of a table; bench_row(label, t[, note]): one
% row of bench_workers times in ms, the speed-up of 2 workers over 1, and
% the module's time over its peer's on 1 and on 2 threads.
  if nargin < 2
    printf('%-30s %9s %9s %7s %9s %9s %6s %6s\n', label, 'w=1 ms', 'w=2 ms', 'speedup', ...
           'peer1 ms', 'peer2 ms', 'r@1', 'r@2');
    return;
  end
  if nargin < 3, note = ''; end
  printf('%-30s %9.1f %9.1f %7.2f %9.1f %9.1f %6.2f %6.2f %s\n', label, 1e3 * t(1), 1e3 * t(2), ...
         t(1) / t(2), 1e3 * t(3), 1e3 * t(4), t(1) / t(3), t(2) / t(4), note);
end
