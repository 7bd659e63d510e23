function s = panel_sense(p, out)
% sense at R = 4 with the true coil maps, on k-space with a little noise:
% the folded coil images beside the unfolded image
  [M, N, L] = size(p.k);
  R = 4;
  randn('seed', 7);
  sigma = 1e-4 * max(abs(p.k(:)));
  k = p.k + sigma * complex(randn(M, N, L), randn(M, N, L));
  z = zeros(M, N, L);
  z(:, 1:R:end, :) = k(:, 1:R:end, :);
  folded = zeros(M, N, L);
  for c = 1:L
    folded(:, :, c) = ifft2(ifftshift(z(:, :, c))) * R;
  end
  evalc('img = sense(p.maps, folded, R);');   % quiet: it prints its settings
  e = norm(img(:) - p.img(:)) / norm(p.img(:));
  % the same without noise: what is left above is noise the unfolding amplifies
  clean = zeros(M, N, L);
  for c = 1:L
    zc = zeros(M, N); zc(:, 1:R:end) = p.k(:, 1:R:end, c);
    clean(:, :, c) = ifft2(ifftshift(zc)) * R;
  end
  evalc('e0 = norm(reshape(sense(p.maps, clean, R) - p.img, [], 1)) / norm(p.img(:));');
  demo_png(fullfile(out, 'sense_folded.png'), sqrt(sum(abs(folded).^2, 3)), sprintf(['Input ' ...
    'of sense: every %dth line with a little noise, zero-filled and scaled by R = %d, ' ...
    'root-sum-of-squares of the folded coil images (four copies overlap).'], R, R));
  demo_png(fullfile(out, 'sense_unfolded.png'), img, sprintf(['sense with the true coil maps: ' ...
    'the unfolded object. Error against the object: %.3f, from the noise, which unfolding at ' ...
    'R = %d amplifies most where the coils cannot tell the folded pixels apart (the same data ' ...
    'without noise: %.1e).'], e, R, e0));
  s = sprintf('sense R=%d nrmse %.3f', R, e);
end
