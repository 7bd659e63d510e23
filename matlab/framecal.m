%FRAMECAL  GRAPPA calibration from a pair of opposite-polarity EPI frames.
%   [IMG, IMG_EVEN, PARAMS] = FRAMECAL(EVEN, ODD) merges an "even" and an
%   "odd" echo-planar frame of the same object, acquired with opposite line
%   polarity, into one phase-consistent reference k-space, calibrates GRAPPA
%   kernels (dk 2, pattern '*x*', 2 lines by 5 readout samples) for every
%   frame set on it, and rebuilds each frame from its odd lines and from its
%   even lines separately, filling the other half with GRAPPA. The two
%   images of each coil are phase-aligned and averaged.
%
%   [...] = FRAMECAL(EVEN, ODD, DATA) rebuilds DATA instead of ODD with the
%   kernels calibrated on EVEN and ODD.
%
%   Sizes fold to [M N Z L]: M readout samples (first dimension), N lines
%   (second), L coils (last dimension) and Z frame sets, the product of the
%   sizes in between (1 for three-dimensional inputs). Frames are square:
%   M = N, at most 32767.
%
%   Phase alignment takes two images of one coil slice and removes the
%   linear phase slope along the readout and the constant phase between
%   them, half from each: the slope comes from the dominant singular pair of
%   their phase-difference image over the pixels above a fifth of its
%   largest magnitude, the constant from the mean remaining difference.
%   Where no pixel qualifies (an all-zero image) the images stay as they are.
%
%   Inputs
%     EVEN       complex double M-by-N-by-...-by-L centred k-space of the
%                even frames, at least three dimensions. A real array is
%                taken with imaginary parts 0.
%     ODD        the odd frames, folding to the same [M N Z L].
%     DATA       optional, the data to rebuild: the same folded sizes, as
%                an array shaped like EVEN or as M-by-N-by-Z-by-L.
%                Default ODD.
%
%   Outputs
%     IMG        complex double M-by-N-by-Z-by-L coil images rebuilt from
%                DATA (image domain: FFTSHIFT(IFFT2(FFTSHIFT(k)))), each the
%                mean of its odd-line and even-line reconstructions after
%                alignment.
%     IMG_EVEN   the same for EVEN, then phase-aligned against IMG slice by
%                slice (IMG itself is returned before that alignment).
%     PARAMS     1-by-Z struct, one element per frame set, fields
%                  dk       2
%                  pattern  '*x*'
%                  coef     complex (10*L)-by-L weights in the layout of
%                           GRAPPA's kernels
%                GRAPPA accepts it as its 6th input and then uses the
%                first frame set only.
%
%   Argument errors are printed on the console and the call returns no
%   outputs; a call with no outputs still merges and calibrates. Failures
%   inside the library are reported on the standard error stream.
%
%   Threads: the frame sets' calibrations, the slices' transforms and
%   phase alignments and the coils' means are shared among OMP_NUM_THREADS
%   workers (by default as many as the processors the process may use; 1
%   runs everything on the calling thread). The results are the same, bit
%   for bit, for every count.
%
%   Example
%     % 8 coils around a disc; centred k-space of the centred images
%     [x, y] = ndgrid(linspace(-1, 1, 64));
%     obj = (x.^2 + y.^2 < 0.5) .* (1 + 0.4 * y);
%     c = 2 * pi * reshape(0:7, 1, 1, 8) / 8;
%     coils = obj .* exp(-((x - 1.3 * cos(c)).^2 + (y - 1.3 * sin(c)).^2)) .* exp(1i * (c + x));
%     k = fftshift(fftshift(fft2(ifftshift(ifftshift(coils, 1), 2)), 1), 2);
%     % two frames of opposite line polarity: a readout phase ramp of
%     % +-0.025 per sample in image space, with the signs swapped
%     ramp = exp(1i * 0.025 * ((0:63)' - 32));
%     hyb = @(k) fftshift(ifft(ifftshift(k, 1), [], 1), 1);
%     kro = @(h) fftshift(fft(ifftshift(h, 1), [], 1), 1);
%     h = hyb(k);  he = h;  ho = h;
%     he(:, 1:2:end, :) = h(:, 1:2:end, :) .* ramp;  he(:, 2:2:end, :) = h(:, 2:2:end, :) ./ ramp;
%     ho(:, 1:2:end, :) = h(:, 1:2:end, :) ./ ramp;  ho(:, 2:2:end, :) = h(:, 2:2:end, :) .* ramp;
%     ev = kro(he);  od = kro(ho);
%     [img, img_even, par] = framecal(ev, od);       % img: 64x64x1x8
%     rss = sqrt(sum(abs(coils).^2, 3));
%     err = norm(sqrt(sum(abs(img).^2, 4)) - rss, 'fro') / norm(rss, 'fro')  % 0.27 ghosted, now 0.002
%     imagesc(sqrt(sum(abs(img).^2, 4))); axis image; colormap gray
%     % the kernels fill the odd frame's lines 1, 3, ... from lines 2, 4, ...
%     kg = grappa([64 64 8], od(:, 2:2:end, :), (2:2:64)', '2x5', [], par);
%
%   See also GRAPPA, XFORM2.
