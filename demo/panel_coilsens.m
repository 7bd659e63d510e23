function s = panel_coilsens(p, out)
% coilsens maps of the first four coils, checked against the true maps
  [M, N, L] = size(p.k);
  ky = permute(p.k, [2 1 3]);   % coilsens takes lines first
  evalc('maps = coilsens(ky, (1:N)'', [N M], 1);');   % quiet: it lists the lines
  truth = permute(p.maps ./ sqrt(sum(abs(p.maps).^2, 3)), [2 1 3]);
  inside = repmat(demo_shrink(p.img' > 0.15, 3), [1 1 L]);
  e = max(abs(abs(maps(inside)) - abs(truth(inside))));
  m = abs(permute(maps, [2 1 3]));   % back to readout first, as the other pictures
  demo_png(fullfile(out, 'coilsens_maps.png'), [m(:, :, 1), m(:, :, 2); m(:, :, 3), m(:, :, 4)], ...
    sprintf(['Magnitudes of the coilsens maps of coils 1 (top left), 2 (top right), 3 (bottom ' ...
    'left) and 4 (bottom right), from all %d lines, background masked. Largest magnitude ' ...
    'error inside the object against the true maps normalised to unit root-sum-of-squares: ' ...
    '%.3f.'], N, e));
  s = sprintf('coilsens %d maps, max magnitude error %.3f inside the object', L, e);
end
