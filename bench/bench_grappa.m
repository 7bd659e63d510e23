function bench_grappa()
% grappa (calibration plus synthesis) against a vectorised Octave GRAPPA
% solving the same least-squares problems with backslash, on the phantom:
% 256 x 256, R = 2 with 24 centre lines, kernel 2x5, 1 and 2 threads. The
% note gives the calibration's time on one worker (the full call less a
% call that applies the same kernels) and its rate, counting the
% 8*nsrc^2*nrows flops of forming A^H A.
  M = 256; N = 256; ky = 2; kx = 5;
  lines = unique([1:2:N, N / 2 - 11:N / 2 + 12])';
  acq = false(1, N);
  acq(lines) = true;
  nacs = sum(acq & circshift(acq, 1) & circshift(acq, -1));   % fit lines of "*x*"
  bench_row('grappa case (max |dk|, calibration)');
  for L = [8 32]
    p = vtx_phantom(M, N, L);
    data = p.k(:, lines, :);
    t = bench_workers(@() grappa([M N L], data, lines, '2x5'), @() peer_grappa([M N L], data, lines), 3);
    [kg, ~, params] = grappa([M N L], data, lines, '2x5');
    kp = peer_grappa([M N L], data, lines);
    d = max(abs(kg(:) - kp(:))) / max(abs(kp(:)));
    ta = bench_time(@() grappa([M N L], data, lines, '2x5', [], params), 3);
    tc = max(t(1) - ta, 1e-6);
    nsrc = ky * kx * L;
    bench_row(sprintf('%dx%dx%d R=2+24', M, N, L), t, ...
              sprintf('%.1e  cal %.0f ms %.1f GF/s', d, 1e3 * tc, 8 * nsrc^2 * M * nacs / tc / 1e9));
  end
end
