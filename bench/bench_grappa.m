function bench_grappa()
% grappa (calibration plus synthesis) against a vectorised Octave GRAPPA
% solving the same least-squares problems with backslash, on the phantom:
% 256 x 256, R = 2 with 24 centre lines, kernel 2x5, one thread. The
% calibration's share is the full call less a call that applies the same
% kernels; its rate counts the 8*nsrc^2*nrows flops of forming A^H A.
  M = 256; N = 256; ky = 2; kx = 5;
  lines = unique([1:2:N, N / 2 - 11:N / 2 + 12])';
  acq = false(1, N);
  acq(lines) = true;
  nacs = sum(acq & circshift(acq, 1) & circshift(acq, -1));   % fit lines of "*x*"
  printf('%-22s %12s %12s %8s %10s %10s %10s\n', 'grappa case', 'grappa ms', 'octave ms', ...
         'ratio', 'max |dk|', 'cal ms', 'cal GF/s');
  for L = [8 32]
    p = vtx_phantom(M, N, L);
    data = p.k(:, lines, :);
    tg = bench_time(@() grappa([M N L], data, lines, '2x5'), 3);
    tp = bench_time(@() peer_grappa([M N L], data, lines), 3);
    [kg, ~, params] = grappa([M N L], data, lines, '2x5');
    ta = bench_time(@() grappa([M N L], data, lines, '2x5', [], params), 3);
    kp = peer_grappa([M N L], data, lines);
    d = max(abs(kg(:) - kp(:))) / max(abs(kp(:)));
    tc = max(tg - ta, 1e-6);
    nsrc = ky * kx * L;
    printf('%-22s %12.0f %12.0f %8.2f %10.1e %10.0f %10.1f\n', sprintf('%dx%dx%d R=2+24', M, N, L), ...
           1e3 * tg, 1e3 * tp, tg / tp, d, 1e3 * tc, 8 * nsrc^2 * M * nacs / tc / 1e9);
  end
end
