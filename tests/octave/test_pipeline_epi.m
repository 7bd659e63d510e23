% Echo-planar imaging on the phantom: Nyquist ghosts removed by ghostfix
% from three navigator lines, and a frame pair of opposite line polarity
% merged and reconstructed by framecal. Each step's error against the
% phantom's truth is printed and bounded.
M = 128; N = 128; L = 8;
p = vtx_phantom(M, N, L);
printf('echo-planar imaging, %dx%d, %d coils\n', M, N, L);
rss = @(x, d) sqrt(sum(abs(x).^2, d));

% ghostfix: centred k-space, fftshift(fft2(ifftshift(img))); one readout
% slope per block (here per coil), in radians per sample
alpha = linspace(0.04, 0.12, L)';
[k, r] = epi_ghost(p.coil, alpha, 3);
[kc, slopes] = ghostfix(k, r);
img = zeros(M, N, L); ghosted = img;
for c = 1:L
  img(:, :, c) = fftshift(ifft2(ifftshift(kc(:, :, c))));
  ghosted(:, :, c) = fftshift(ifft2(ifftshift(k(:, :, c))));
end
pipeline_error('ghostfix: slopes', slopes, alpha, 1e-5);
pipeline_error('ghosted images as acquired: rss', rss(ghosted, 3), p.rss);
pipeline_error('ghostfix: coil images', img, p.coil, 1e-5);

% framecal: the even frame's odd lines and the odd frame's even lines
% carry a readout phase slope and a constant phase; the merged frames give
% coil images M x N x 1 x L, phase-aligned (half of the error on each)
phi = (0.04 * ((0:M-1)' - M/2) + 0.8) * ones(1, N);
ev = zeros(M, N, L); od = ev; ghost = zeros(M, N);
for c = 1:L
  k0 = fftshift(fft2(ifftshift(p.coil(:, :, c))));
  k1 = fftshift(fft2(ifftshift(p.coil(:, :, c) .* exp(1i * phi))));
  ev(:, 1:2:end, c) = k0(:, 1:2:end); ev(:, 2:2:end, c) = k1(:, 2:2:end);
  od(:, 1:2:end, c) = k1(:, 1:2:end); od(:, 2:2:end, c) = k0(:, 2:2:end);
  ghost += abs(fftshift(ifft2(ifftshift(od(:, :, c))))).^2;
end
img = framecal(ev, od);
assert(isequal(size(img), [M N 1 L]));
pipeline_error('odd frame as acquired: rss', sqrt(ghost), p.rss);
pipeline_error('framecal: rss', rss(img, 4), p.rss, 0.01);
aligned = p.coil .* exp(0.5i * phi);
pipeline_error('framecal: coil images, half the phase', squeeze(img), aligned, 0.01);
