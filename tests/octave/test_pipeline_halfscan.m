% Partial Fourier on the phantom: 5/8 of the lines of every coil, each
% coil reconstructed by homodyne detection (halfscan), then combined by
% root-sum-of-squares. The error against the truth is printed and bounded,
% beside the zero-filled reconstruction.
M = 128; N = 128; L = 8;
p = vtx_phantom(M, N, L);
printf('partial Fourier 5/8, %dx%d, %d coils\n', M, N, L);
nacq = N * 5 / 8;   % the first lines; the last ones are missing
% halfscan takes centred k-space, fftshift(fft2(ifftshift(img))), and
% returns the centred image, real values in a complex array
img = zeros(M, N, L); zf = img;
for c = 1:L
  K = fftshift(fft2(ifftshift(p.coil(:, :, c))));
  [h, wt] = halfscan(K(:, 1:nacq), [M N]);
  img(:, :, c) = real(h);
  z = zeros(M, N); z(:, 1:nacq) = K(:, 1:nacq);
  zf(:, :, c) = fftshift(ifft2(ifftshift(z)));
end
assert(isequal(size(h), [M N]) && all(imag(h(:)) == 0));
rss = @(x) sqrt(sum(abs(x).^2, 3));
pipeline_error('zero-filled: rss', rss(zf), p.rss);
pipeline_error('halfscan: rss', rss(img), p.rss, 0.08);
% the homodyne image of a coil is its magnitude, where the phase is smooth
inside = p.img > 0.15;
pipeline_error('halfscan: coil 1 inside, against |coil|', img(:, :, 1)(inside), ...
               abs(p.coil(:, :, 1))(inside), 0.08);
