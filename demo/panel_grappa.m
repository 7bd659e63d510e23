function s = panel_grappa(p, out)
% grappa at R = 2 with 24 centre lines, beside the zero-filled image
  [M, N, L] = size(p.k);
  lines = sort(unique([1:2:N, N/2 - 11:N/2 + 12]))';
  [kg, img] = grappa([M N L], p.k(:, lines, :), lines);
  zf = zeros(M, N, L); zf(:, lines, :) = p.k(:, lines, :);
  evalc('zc = xform2(fftshift(fftshift(zf, 1), 2), ''b'');');
  alias = sqrt(sum(abs(zc).^2, 3));
  e = norm(real(img(:)) - p.rss(:)) / norm(p.rss(:));
  ez = norm(alias(:) - p.rss(:)) / norm(p.rss(:));
  demo_png(fullfile(out, 'grappa_zero_filled.png'), alias, sprintf(['Input of grappa: every 2nd ' ...
    'line and the 24 centre lines (%d of %d), zero-filled, root-sum-of-squares: the half-FOV ' ...
    'ghost of R = 2. Error against the truth: %.3f.'], numel(lines), N, ez));
  demo_png(fullfile(out, 'grappa_rss.png'), real(img), sprintf(['grappa''s IMAGE output: the ' ...
    'missing lines synthesised with kernels calibrated on the centre lines, root-sum-of-squares. ' ...
    'Error against the truth: %.3f.'], e));
  s = sprintf('grappa R=2+24 nrmse %.3f', e);
end
