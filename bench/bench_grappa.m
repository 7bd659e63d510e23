function bench_grappa()
% grappa (calibration plus synthesis) against a vectorised Octave GRAPPA
% solving the same least-squares problems with backslash, on the phantom:
% 256 x 256, R = 2 with 24 centre lines, kernel 2x5, 1 and 2 threads.
  M = 256; N = 256;
  lines = unique([1:2:N, N / 2 - 11:N / 2 + 12])';
  bench_row('grappa case (max |dk|)');
  for L = [8 32]
    p = vtx_phantom(M, N, L);
    data = p.k(:, lines, :);
    t = bench_workers(@() grappa([M N L], data, lines, '2x5'), @() peer_grappa([M N L], data, lines), 3);
    kg = grappa([M N L], data, lines, '2x5');
    kp = peer_grappa([M N L], data, lines);
    d = max(abs(kg(:) - kp(:))) / max(abs(kp(:)));
    bench_row(sprintf('%dx%dx%d R=2+24', M, N, L), t, sprintf('%.1e', d));
  end
end
