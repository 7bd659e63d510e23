function s = panel_ghostfix(p, out)
% ghostfix on echo-planar k-space of the phantom with a readout slope per
% coil: the ghosted and the corrected root-sum-of-squares image side by side
  L = size(p.coil, 3);
  alpha = linspace(0.04, 0.12, L)';
  [k, r] = epi_ghost(p.coil, alpha, 3);
  [kc, slopes] = ghostfix(k, r);
  ghosted = rss(k);
  corrected = rss(kc);
  truth = sqrt(sum(abs(p.coil).^2, 3));
  before = norm(ghosted(:) - truth(:)) / norm(truth(:));
  after = norm(corrected(:) - truth(:)) / norm(truth(:));
  demo_png(fullfile(out, 'ghostfix_ghosted_corrected.png'), [ghosted, corrected], ...
    sprintf(['Left: echo-planar k-space of the phantom whose odd and even lines carry opposite ' ...
    'readout phase slopes (%.2f to %.2f rad per sample over the coils), root-sum-of-squares: ' ...
    'the N/2 ghost, error %.2f against the truth. Right: after ghostfix with three navigator ' ...
    'lines per coil, error %.0e; fitted slopes within %.0e of the true ones.'], alpha(1), ...
    alpha(end), before, after, max(abs(slopes - alpha))));
  s = sprintf('ghostfix slopes within %.0e, rss error %.2f -> %.0e', ...
              max(abs(slopes - alpha)), before, after);
end

function img = rss(k)
  % the centred inverse 2D FFT of every coil, combined
  evalc('z = xform2(fftshift(fftshift(k, 1), 2), ''b'');');
  img = sqrt(sum(abs(fftshift(fftshift(z, 1), 2)).^2, 3));
end
