%COILSENS  Coil sensitivity maps from the fully sampled centre of k-space.
%   MAPS = COILSENS(K, Y, SZ) estimates the sensitivity of every coil from
%   the central block of phase-encode lines of the multi-coil k-space K: it
%   keeps the largest run of lines present symmetrically around line N/2,
%   weights it with a separable Gaussian window (narrow along the readout),
%   transforms every coil to a low-resolution image and divides each coil
%   image by the root-sum-of-squares (RSS) of all coils, so that
%   sum(abs(MAPS).^2, 3) is 1 wherever the RSS is not 0.
%
%   MAPS = COILSENS(K, Y, SZ, MASK) with MASK non-zero also sets the maps to
%   0 in the background: pixels whose RSS falls below a threshold taken
%   from an 8-bin histogram of the RSS image, and isolated pixels (with 2
%   or fewer of their 8 neighbours above it) are cleared.
%
%   When the lines are undersampled (the gaps between consecutive entries
%   of Y grow beyond 1), the missing lines are first synthesized by GRAPPA
%   with kernels of 2 lines by 3 readout samples for a gap of 2, calibrated
%   on the fully sampled centre, over the central quarter of the readout;
%   the completed k-space is written to the file O.nd in the current
%   folder (an nddf array file, complex double, M-by-N-by-L with the
%   readout first), replacing any earlier file of that name.
%
%   Inputs
%     K     double nY-by-M-by-L (exactly three dimensions, so at least two
%           coils): the acquired lines in the order of Y, then the readout,
%           then the coils. Real data are taken with zero imaginary parts.
%     Y     real double nY-by-1, the 1-based phase-encode line numbers of
%           the rows of K, each from 1 to N after truncation toward zero.
%           A line listed twice keeps the later data.
%     SZ    real double, two dimensions; only SZ(1) is used: N, the number
%           of phase-encode lines of the maps (truncated toward zero, at
%           least 1).
%     MASK  real double, two dimensions; its first element truncated toward
%           zero switches the background mask on (non-zero) or off (0, the
%           default).
%
%   Output
%     MAPS  complex double N-by-M-by-L, the phase-encode lines first; 0
%           where the RSS is 0 and, with MASK on, in the background. The
%           maps have the orientation of IFFT2(IFFTSHIFT(k)) of the
%           centred k-space (GRAPPA's IMAGE has it too): for
%           k = fftshift(fft2(coils)) they lie over coils as stored, once
%           permuted to readout first.
%
%   Layouts: K and MAPS have the lines first, while GRAPPA, SENSE and
%   COILMERGE take the readout first. Permute on the way in and out:
%   permute(k(:, Y, :), [2 1 3]) and permute(MAPS, [2 1 3]). SENSE with
%   unpermuted maps gives an image far off (error 1.6 in the Example
%   below instead of 0.025).
%
%   The call prints the 0-based line numbers it was given. A rejected input
%   prints a message naming it and returns no output.
%
%   Threads: the coils are shared among OMP_NUM_THREADS workers (by default
%   as many as the processors the process may use; 1 runs everything on the
%   calling thread). The results are the same, bit for bit, for every count.
%
%   Example
%     % 8 coils around a disc; centred k-space, readout first
%     [x, y] = ndgrid(linspace(-1, 1, 128));
%     obj = (x.^2 + y.^2 < 0.7) .* (1 + 0.4 * y);
%     c = 2 * pi * reshape(0:7, 1, 1, 8) / 8;
%     coils = obj .* exp(-((x - 1.3 * cos(c)).^2 + (y - 1.3 * sin(c)).^2)) .* exp(1i * (c + x));
%     k = fftshift(fftshift(fft2(coils), 1), 2);
%     % maps from the 32 centre lines, lines first in and out
%     Y = (49:80)';
%     maps = coilsens(permute(k(:, Y, :), [2 1 3]), Y, [128 128], 1);
%     maps = permute(maps, [2 1 3]);                 % readout first
%     % SENSE at R = 4: the zero-filled aliased images, multiplied by R
%     R = 4;
%     z = zeros(size(k)); z(:, 1:R:end, :) = k(:, 1:R:end, :);
%     folded = R * ifft2(ifftshift(ifftshift(z, 1), 2));
%     img = sense(maps, folded, R);   % the RSS image: maps have unit RSS
%     rss = sqrt(sum(abs(coils).^2, 3));
%     err = norm(abs(img) - rss, 'fro') / norm(rss, 'fro')   % about 0.025
%
%   See also GRAPPA, XFORM2.
