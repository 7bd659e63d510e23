function s = panel_halfscan(p, out)
% halfscan at 5/8 partial Fourier: the homodyne image beside the zero-filled
% and the fully sampled one (the object with the smooth phase of coil 1)
  [M, N] = size(p.img);
  obj = p.img .* exp(1i * angle(p.maps(:, :, 1)));
  K = fftshift(fft2(ifftshift(obj)));
  nacq = N * 5 / 8;
  img = real(halfscan(K(:, 1:nacq), [M N]));
  zf = zeros(M, N); zf(:, 1:nacq) = K(:, 1:nacq);
  zimg = abs(fftshift(ifft2(ifftshift(zf))));
  e = @(x) norm(x(:) - abs(obj(:))) / norm(obj(:));
  demo_png(fullfile(out, 'halfscan_homodyne.png'), img, sprintf(['halfscan of the first 5/8 of ' ...
    'the lines (%d of %d): homodyne detection restores the resolution of the full k-space. ' ...
    'Error against the magnitude of the object: %.3f.'], nacq, N, e(img)));
  demo_png(fullfile(out, 'halfscan_zero_filled.png'), zimg, sprintf(['The same %d lines ' ...
    'zero-filled: blurred along the lines, with ringing. Error: %.3f.'], nacq, e(zimg)));
  demo_png(fullfile(out, 'halfscan_full.png'), obj, ['The truth: the fully sampled object, ' ...
    'which carries the smooth phase of coil 1.']);
  s = sprintf('halfscan 5/8 nrmse %.3f (zero-filled %.3f)', e(img), e(zimg));
end
