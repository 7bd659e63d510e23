function r = package_calls()
% r = package_calls(): every function called once on a small phantom
% (32-by-32, 4 coils), its outputs in a struct with one field per function.
% Run with the installed package and with the tree's build, the two structs
% must be equal. Needs tests/fixtures on the path.
  M = 32; N = 32; L = 4;
  p = vtx_phantom(M, N, L);
  randn('seed', 5);

  r.xform2 = xform2(fftshift(fftshift(p.k, 1), 2), 'b');

  lines = union(1:2:N, N/2-3:N/2+4)';
  [r.grappa.k, r.grappa.img, r.grappa.par] = grappa([M N L], p.k(:, lines, :), lines);

  [~, r.coilsens] = evalc('coilsens(permute(p.k, [2 1 3]), (1:N)'', [N M], 1)');

  z = zeros(M, N, L);
  z(:, 1:2:end, :) = p.k(:, 1:2:end, :);
  folded = zeros(M, N, L);
  for c = 1:L
    folded(:, :, c) = ifft2(ifftshift(z(:, :, c))) * 2;
  end
  [~, r.sense] = evalc('sense(p.maps, folded, 2)');

  [x, y] = ndgrid(0:M-1, [0:2:N-1, 13:2:19]);
  Y = [x(:) y(:)];
  k = zeros(rows(Y), L);
  for c = 1:L
    t = ifftshift(p.k(:, :, c)) / sqrt(M * N);
    k(:, c) = t(Y(:, 1) + 1 + M * Y(:, 2));
  end
  [~, r.lcurvesense.X, r.lcurvesense.xn, r.lcurvesense.rn] = ...
      evalc('lcurvesense(p.maps, k, Y, [0.01 0.1 1], 20)');

  T = 8;
  ku = zeros(M, N, 1, T, L);
  for t = 1:T
    l = 1 + mod(t, 2):2:N;
    ku(:, l, 1, t, :) = reshape(p.k(:, l, :), M, numel(l), 1, 1, L);
  end
  [r.unfold.k, r.unfold.filt] = unfold(ku, 'h', 0.1);

  Yl = unique([1:4:N, 12:20])';
  [~, r.lineplace] = evalc('lineplace(Yl, p.k(:, Yl, :), [M N L])');

  [ly, lz] = ndgrid(1:N, 1:4);
  Yw = [ly(:) lz(:)];
  Yw = Yw(1:3:end, :);
  [~, r.warpfill] = evalc('warpfill(Yw, complex(randn(M, rows(Yw)), randn(M, rows(Yw))), [M N 4])');

  obj = p.img .* exp(1i * angle(p.maps(:, :, 1)));
  K = fftshift(fft2(ifftshift(obj)));
  [r.halfscan.img, r.halfscan.w] = halfscan(K(:, 1:20), [M N]);

  r.cinefilter = cinefilter(complex(randn(M, N, 6), randn(M, N, 6)), 0.2, [1 -0.8]);

  [yy, xx] = ndgrid(linspace(-1, 1, M), linspace(-1, 1, N));
  Kf = zeros(M, N, 1, 2, L);
  for t = 1:2
    for c = 1:L
      Kf(:, :, 1, t, c) = fftshift(fft2(p.coil(:, :, c) .* sin(t * pi / 10 * (1 - 0.4 * (xx.^2 + yy.^2)))));
    end
  end
  [~, r.flipmap] = evalc('flipmap(Kf)');

  [r.coilmerge.img, r.coilmerge.w] = coilmerge(p.coil);

  [kg, nav] = epi_ghost(p.coil, linspace(0.04, 0.12, L)', 3);
  [r.ghostfix.k, r.ghostfix.slopes] = ghostfix(kg, nav);

  P = exp(1i * ((0.04 * ((0:M-1)' - M/2) + 0.8) * ones(1, N)));
  ev = zeros(M, N, L); od = ev;
  for c = 1:L
    k0 = fftshift(fft2(fftshift(p.coil(:, :, c))));
    k1 = fftshift(fft2(fftshift(p.coil(:, :, c) .* P)));
    ev(:, 1:2:end, c) = k0(:, 1:2:end); ev(:, 2:2:end, c) = k1(:, 2:2:end);
    od(:, 1:2:end, c) = k1(:, 1:2:end); od(:, 2:2:end, c) = k0(:, 2:2:end);
  end
  [r.framecal.img, r.framecal.even, r.framecal.par] = framecal(ev, od);
end
