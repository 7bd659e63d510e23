function bench_warpfill()
% warpfill against the same placement written with Octave indexing: every
% line of a 256 x 256 x 32 grid, listed in shuffled order.
  randn('state', 1); rand('state', 1);
  M = 256; N = 256; Z = 32;
  [ly, lz] = ndgrid(1:N, 1:Z);
  order = randperm(N * Z);
  Y = [ly(order)' lz(order)'];
  k = complex(randn(M, N * Z), randn(M, N * Z));
  bench_row('warpfill case (max |d|)');
  t = bench_workers(@() quiet_warpfill(Y, k, [M N Z]), @() peer_warpfill(Y, k, [M N Z]), 7);
  d = max(abs(quiet_warpfill(Y, k, [M N Z])(:) - peer_warpfill(Y, k, [M N Z])(:)));
  bench_row(sprintf('%dx%dx%d all lines', M, N, Z), t, sprintf('%.1e', d));
end

function y = quiet_warpfill(Y, k, sz)
  evalc('y = warpfill(Y, k, sz);');
end

function out = peer_warpfill(Y, k, sz)
  c = fix(double(single(Y) - 1));
  out = complex(zeros(sz(1), sz(2) * sz(3)));
  out(:, c(:, 1) + 1 + sz(2) * c(:, 2)) = complex(double(single(real(k))), double(single(imag(k))));
  out = reshape(out, sz);
end
