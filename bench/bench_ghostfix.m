function bench_ghostfix()
% ghostfix against the same estimate and correction written in Octave
% (peer_ghostfix), on phantom echo-planar k-space of 128 x 128 x 32 coils
% x 10 blocks with three navigator lines per block, 1 and 2 threads.
  M = 128; N = 128; L = 32; F = 10;
  p = vtx_phantom(M, N, L);
  alpha = linspace(-0.2, 0.2, L * F)';
  [k, r] = epi_ghost(repmat(p.coil, [1 1 1 F]), alpha, 3);
  [kc, s] = ghostfix(k, r);
  [kp, sp] = peer_ghostfix(k, r);
  bench_row('ghostfix case');
  bench_row(sprintf('%dx%dx%dx%d', M, N, L, F), bench_workers(@() ghostfix(k, r), @() peer_ghostfix(k, r), 5));
  printf('  slopes: max |module - peer| %.1e, |module - truth| %.1e; kc vs peer %.1e\n', ...
         max(abs(s - sp)), max(abs(s - alpha)), norm(kc(:) - kp(:)) / norm(kp(:)));
end
