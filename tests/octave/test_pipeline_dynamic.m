% A dynamic series of the phantom, every 2nd line per frame with the
% sampled lines alternating (R = 2), with noise: unfold removes the
% aliased copy at the temporal Nyquist frequency, then cinefilter smooths
% the noise of the combined images over the frames. Each step's error
% against the true frame is printed and bounded.
M = 64; N = 64; L = 4; T = 32;
p = vtx_phantom(M, N, L);
printf('dynamic series, %dx%d, %d coils, %d frames\n', M, N, L, T);
gain = 1 + 0.1 * cos(pi * (0:T-1) / (T - 1));   % contrast changing slowly, settling at the end
randn('seed', 5);
sigma = 0.01 * max(p.rss(:)) * sqrt(M * N / 2);   % about 1 % of the peak per image pixel
% unfold takes D0 x D1 x slices x frames x coils, complex
k = zeros(M, N, 1, T, L);
for t = 1:T
  lines = 1 + mod(t, 2):2:N;
  kt = gain(t) * p.k(:, lines, :) + sigma * complex(randn(M, N/2, L), randn(M, N/2, L));
  k(:, lines, 1, t, :) = 2 * reshape(kt, M, N/2, 1, 1, L);
end
kf = unfold(k, 'h', 0.1);
assert(isequal(size(kf), size(k)));

% the coil images of every frame, M x N x T x L, and their root-sum-of-squares
coils = @(k) squeeze(ifft2(ifftshift(ifftshift(k, 1), 2)));
rss = @(c) sqrt(sum(abs(c).^2, 4));
before = rss(coils(k)); ca = coils(kf); after = rss(ca);
truth = p.rss .* reshape(gain, 1, 1, T);
f = T / 2;
pipeline_error(sprintf('frame %d as acquired', f), before(:, :, f), truth(:, :, f));
pipeline_error(sprintf('unfold: frame %d', f), after(:, :, f), truth(:, :, f), 0.15);

% cinefilter along the frames of each coil's series (M x N x T; it counts
% every dimension after the second as frames, so not the coils at once):
% y(n) = 0.2 w(n), w(n) = x(n) + 0.8 w(n-1) from a zero state, gain 1 at
% zero frequency, so late frames settle on the slowly changing object
cf = zeros(size(ca));
for c = 1:L
  cf(:, :, :, c) = cinefilter(ca(:, :, :, c), 0.2, [1 -0.8]);
end
y = rss(cf);
pipeline_error(sprintf('unfold alone: frame %d', T), after(:, :, T), truth(:, :, T));
pipeline_error(sprintf('unfold + cinefilter: frame %d', T), y(:, :, T), truth(:, :, T), 0.07);
assert(norm(reshape(y(:, :, T) - truth(:, :, T), [], 1)) < ...
       norm(reshape(after(:, :, T) - truth(:, :, T), [], 1)));
