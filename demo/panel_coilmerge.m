function s = panel_coilmerge(p, out)
% coilmerge of the phantom's coil images: four coils beside the combined
% image, each scaled to its own maximum
  [M, N, L] = size(p.coil);
  [img, w] = coilmerge(p.coil);
  unit = @(x) abs(x) / max(abs(x(:)));
  coils = [unit(p.coil(:, :, 1)), unit(p.coil(:, :, 2)); unit(p.coil(:, :, 3)), unit(p.coil(:, :, 4))];
  combined = kron(unit(img), ones(2));
  % the combined magnitude against the object, after one least-squares scale
  inside = demo_shrink(p.img > 0.15, 3);
  a = abs(img(inside));
  e = norm(a * (a \ p.img(inside)) - p.img(inside)) / norm(p.img(inside));
  demo_png(fullfile(out, 'coilmerge_coils_combined.png'), [coils, ones(2 * M, 4), combined], ...
    sprintf(['Left, a 2-by-2 tile: the images of coils 1 (top left), 2 (top right), 3 (bottom ' ...
    'left) and 4 (bottom right), each bright near its coil. Right, after a white bar, at ' ...
    'twice the size: coilmerge''s combination of all %d coils, even over the object. Its ' ...
    'magnitude inside the object, after one scale, is within %.3f of the object.'], L, e));
  s = sprintf('coilmerge %d coils, |img| within %.3f of the object', L, e);
end
