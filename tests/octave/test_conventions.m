% The conventions of docs/conventions.md, function by function: k-space
% centring and image orientation, 0- and 1-based numbers, scaling, real
% input, and what Octave makes of complex results with zero imaginary parts.
1;
function e = rel(a, b)
  e = norm(a(:) - b(:)) / norm(b(:));
end

function expect(cond, what)
  if ~cond, error('convention broken: %s', what); end
  printf('  %s\n', what);
end

M = 32; N = 32; L = 4;
p = vtx_phantom(M, N, L);
% an off-centre object: a quadrant swap moves it
obj = zeros(M, N); obj(5:12, 20:26) = 1; obj(20:22, 3:5) = 0.5;
obj = obj * exp(0.3i);
kA = fftshift(fft2(obj));              % A: image = ifft2(ifftshift(k))
kB = fftshift(fft2(ifftshift(obj)));   % B: image = fftshift(ifft2(ifftshift(k)))
coils = obj .* p.maps;
kcA = zeros(M, N, L); kcB = kcA;
for c = 1:L
  kcA(:, :, c) = fftshift(fft2(coils(:, :, c)));
  kcB(:, :, c) = fftshift(fft2(ifftshift(coils(:, :, c))));
end
rss = sqrt(sum(abs(coils).^2, 3));

% orientation
[~, img] = grappa([M N L], kcA, (1:N)');
expect(rel(img, rss) < 1e-12, 'grappa IMAGE: A images, scaled as ifft2');
expect(~iscomplex(img), 'grappa IMAGE: real in Octave');
evalc('m = coilsens(permute(kcA, [2 1 3]), (1:N)'', [N M], 0);');
expect(isequal(size(m), [N M L]), 'coilsens: lines first in and out');
m = permute(m, [2 1 3]);
t = coils ./ max(rss, realmin);
in = repmat(abs(obj) > 0, [1 1 L]);
expect(rel(m(in), t(in)) < 0.3 && rel(m(in), reshape(fftshift(fftshift(t, 1), 2)(in), [], 1)) > 1, ...
       'coilsens: maps in the orientation of the A images');
h = halfscan(kB, [M N]);
expect(rel(h, abs(obj)) < 1e-12 && ~iscomplex(h), 'halfscan: B image, real in Octave');
f = framecal(kcB, kcB);
expect(rel(squeeze(f), coils) < 0.01, 'framecal: B coil images (rebuilt by GRAPPA, within 1 %)');
r = repmat(kcB(:, N/2 + 1, 1), 1, 3);
[kc, s] = ghostfix(kcB(:, :, 1), r);
expect(rel(kc, kcB(:, :, 1)) < 1e-12 && s == 0, 'ghostfix: centred k-space in and out');
K = reshape(kcA, M, N, 1, 1, L); K = cat(4, K, 2 * K);
evalc('B = flipmap(K, 0);');
w = sin((0:M-1)' * pi / M);   % its readout window
C = ifft2(ifftshift(mean(kcA, 3) .* w));
a = abs(C) > 0.05 * max(abs(C(:)));
expect(rel(abs(B(:, :, 1, 1))(a), ones(nnz(a), 1) / sqrt(5)) < 0.01, ...
       'flipmap: A images, each series normalised');
[xg, yg] = ndgrid(0:M-1, 0:N-1);
k = zeros(M * N, L);
for c = 1:L
  t2 = fft2(coils(:, :, c)) / sqrt(M * N);
  k(:, c) = t2(:);
end
evalc('X = lcurvesense(p.maps, k, [xg(:) yg(:)], 1e-6, 30);');
expect(rel(X, obj) < 1e-8, 'lcurvesense: 0-based positions in the unshifted, unitary fft2');

% scaling
x = p.coil(:, :, 1);
evalc('b = xform2(x, ''b'');');
expect(rel(xform2(x), fft2(x)) < 1e-14 && rel(b, ifft2(x)) < 1e-14, ...
       'xform2: fft2 unscaled, ifft2 divided by M*N');
R = 2;
z = zeros(M, N, L); z(:, 1:R:end, :) = kcA(:, 1:R:end, :);
fo = zeros(M, N, L);
for c = 1:L
  fo(:, :, c) = ifft2(ifftshift(z(:, :, c)));
end
evalc('s1 = sense(p.maps, fo, R); sR = sense(p.maps, fo * R, R);');
expect(rel(sR, obj) < 1e-12 && rel(s1, obj / R) < 1e-12, 'sense: aliased images times R');
evalc('kl = lineplace((1:4:N)'', kcA(:, 1:4:N, :), [M N L]);');
expect(rel(kl(:, 5, :), 4 * kcA(:, 5, :)) < 1e-6, 'lineplace: every 4th line weighted by 4');

% numbering: coilsens, lineplace and warpfill print the 0-based lines they read
out = evalc('coilsens(permute(kcA(:, 11:14, :), [2 1 3]), (11:14)'', [N M], 0);');
expect(~isempty(strfind(out, '  10  11  12  13')), 'coilsens: prints the 0-based lines');
out = evalc('lineplace([3; 5], kcA(:, [3 5], :), [M N L]);');
expect(~isempty(strfind(out, '2.00   4.00')), 'lineplace: prints the 0-based lines');

% real input
ok = @(f) isempty(strfind(evalc('try, f(); catch, end'), 'Need to declare'));
real_ok = {@() xform2(real(x)), @() halfscan(real(kB), [M N]), ...
           @() framecal(real(kcB), real(kcB)), @() lineplace(1, real(kcA(:, 1, :)), [M N L]), ...
           @() coilsens(real(permute(kcA, [2 1 3])), (1:N)', [N M])};
refused = {@() grappa([M N L], real(kcA), (1:N)'), @() sense(real(p.maps), real(fo), R), ...
           @() unfold(real(repmat(x, [1 1 4]))), @() cinefilter(real(repmat(x, [1 1 4])), 1, 1), ...
           @() flipmap(real(K)), @() ghostfix(real(kcB), real(r))};
for i = 1:numel(real_ok)
  expect(ok(real_ok{i}), sprintf('real input accepted: %s', func2str(real_ok{i})));
end
for i = 1:numel(refused)
  expect(~ok(refused{i}), sprintf('real input refused: %s', func2str(refused{i})));
end
