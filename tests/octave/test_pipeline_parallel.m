% Parallel imaging on the phantom, as a user chains the functions: GRAPPA
% at R = 2 from 24 centre lines; coil maps from the centre lines, then
% SENSE at R = 4 with them; the coil images combined by coilmerge. Each
% step's error against the phantom's truth is printed and bounded.
M = 128; N = 128; L = 8;
p = vtx_phantom(M, N, L);   % p.k is centred: ifft2(ifftshift(p.k)) = p.coil
inside = p.img > 0.15;
printf('parallel imaging, %dx%d, %d coils\n', M, N, L);

% GRAPPA: 1-based lines; readout first, lines second, coils third
centre = (N/2 - 11:N/2 + 12)';
lines = unique([(1:2:N)'; centre]);
[kg, img] = grappa([M N L], p.k(:, lines, :), lines);
pipeline_error('grappa R=2+24: k-space', kg, p.k, 0.01);
pipeline_error('grappa R=2+24: rss image', img, p.rss, 0.01);
coils = zeros(M, N, L);
for c = 1:L
  coils(:, :, c) = ifft2(ifftshift(kg(:, :, c)));
end

% coilsens takes and returns lines first: N x M x L, not M x N x L
evalc('maps = coilsens(permute(p.k(:, centre, :), [2 1 3]), centre, [N M], 1);');
assert(isequal(size(maps), [N M L]));
maps = permute(maps, [2 1 3]);
truth = p.maps ./ sqrt(sum(abs(p.maps).^2, 3));
in3 = repmat(inside, [1 1 L]);
pipeline_error('coilsens: maps inside the object', maps(in3), truth(in3), 0.1);

% SENSE takes the zero-filled aliased images scaled by R; with maps that
% sum to 1 in squares it returns the root-sum-of-squares image
R = 4;
z = zeros(M, N, L);
z(:, 1:R:end, :) = p.k(:, 1:R:end, :);
folded = zeros(M, N, L);
for c = 1:L
  folded(:, :, c) = ifft2(ifftshift(z(:, :, c))) * R;
end
evalc('s = sense(maps, folded, R);');
pipeline_error('sense R=4, coilsens maps: inside', s(inside), p.rss(inside), 0.1);
evalc('s = sense(p.maps, folded, R);');
pipeline_error('sense R=4, true maps', s, p.img, 1e-6);

% coilmerge: one image, its magnitude the object up to one scale
[m, w] = coilmerge(coils);
a = abs(m(inside));
pipeline_error('coilmerge of grappa coils: |img| inside', a * (a \ p.img(inside)), p.img(inside), 0.05);
assert(isequal(size(w), [L 1]));
