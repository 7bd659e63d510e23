%GHOSTFIX  Nyquist (N/2) ghost correction of echo-planar k-space.
%   [KC, SLOPES] = GHOSTFIX(K, R) measures, block by block, the linear
%   readout phase between the odd and the even navigator lines of the
%   reference R and removes it from the k-space K: in image space along
%   the readout, the odd lines of K are raised and the even lines lowered
%   by half of the fitted slope, so that the two line families agree.
%
%   Inputs
%     K    complex double M-by-N-by-..., the echo-planar k-space: M readout
%          samples (even, at most 32766), N lines. Every M-by-N slice of
%          the dimensions after the second is one block, in storage order.
%     R    complex double M'-by-K-by-..., the navigator reference: M'
%          readout samples (even), K navigator lines (at least 2) acquired
%          without phase encoding, with as many blocks as K has (the block
%          dimensions themselves may differ).
%
%   K and R are centred k-space of a centred image: the image of KC is
%   fftshift(ifft2(ifftshift(KC))) (IFFT2(IFFTSHIFT(KC)) alone gives it
%   quadrant-swapped).
%
%   Outputs
%     KC      complex double, the size of K: the corrected k-space.
%     SLOPES  real double Q-by-1: the fitted slope of every block, in
%             radians per readout sample (single precision).
%
%   Per block, the even (1st, 3rd, ...) and the odd (2nd, 4th, ...)
%   navigator lines are averaged and taken to image space with the centred
%   inverse FFT. The phase of ODD .* conj(EVEN) is unwrapped along the
%   readout over the samples where |ODD| exceeds 5 % of its largest value
%   in the whole reference, and a straight line is fitted to it; a block
%   with fewer than two such samples gets slope 0. With three navigators acquired just
%   before the data in one echo train, the odd navigator shares the readout
%   polarity of the even data lines, hence the pairing. The phase ramp
%   runs about the readout centre M/2; M and M' need not be equal.
%
%   A NaN or Inf in a block's reference gives that block a NaN slope and
%   NaN data; the other blocks are fitted as if it were absent.
%
%   Threads: the blocks are shared among OMP_NUM_THREADS workers (by default
%   as many as the processors the process may use; 1 runs everything on the
%   calling thread). The results are the same, bit for bit, for every count.
%
%   Example
%     % a centred disc and its centred k-space, 128-by-128
%     [x, y] = ndgrid(linspace(-1, 1, 128));
%     img = (x.^2 + y.^2 < 0.5) .* (1 + 0.4 * y);
%     k = fftshift(fft2(ifftshift(img)));
%     % alternate readout directions: a phase ramp along the readout in
%     % image space, +s/2 on lines 1, 3, ... and -s/2 on lines 2, 4, ...
%     s = 0.05;  ramp = exp(1i * s / 2 * ((0:127)' - 64));
%     hyb = @(k) fftshift(ifft(ifftshift(k, 1), [], 1), 1);
%     kro = @(h) fftshift(fft(ifftshift(h, 1), [], 1), 1);
%     h = hyb(k);
%     h(:, 1:2:end) = h(:, 1:2:end) .* ramp;
%     h(:, 2:2:end) = h(:, 2:2:end) ./ ramp;
%     kg = kro(h);
%     % three navigators without phase encoding; the 2nd shares the
%     % polarity of lines 1, 3, ...
%     nav = hyb(k(:, 65));
%     r = kro([nav ./ ramp, nav .* ramp, nav ./ ramp]);
%     [kc, slope] = ghostfix(kg, r);      % slope = 0.05
%     ic = fftshift(ifft2(ifftshift(kc)));
%     err = norm(ic - img, 'fro') / norm(img, 'fro')   % 0.54 before, now 1e-8
%     imagesc(abs(ic)); axis image
%
%   See also FRAMECAL, XFORM2.
