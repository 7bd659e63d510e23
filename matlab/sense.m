%SENSE  Cartesian SENSE unfolding of aliased coil images.
%   [IMG, UNMIX] = SENSE(W, S, ACCEL) unfolds the coil images S, acquired
%   with every ACCEL-th phase-encode line (along the second dimension) and
%   zero-filled to full size, with the coil sensitivities W. The pixels
%   (x, y + m*Ny/ACCEL), m = 0 .. ACCEL-1, fold onto each other; for each
%   such group the L-by-D matrix of the coil sensitivities of its D members
%   with any sensitivity is inverted with a singular value decomposition
%   (pseudo-inverse), and every member's pixel gets its own row of
%   unmixing coefficients u. The unfolded value of a pixel is then
%   sum over coils q of u(q) * S(x, y, q), for every frame.
%
%   [IMG, UNMIX] = SENSE(W, S, ACCEL, THRESHOLD) limits the noise gain of
%   each row: when norm(u) exceeds THRESHOLD times the norm of the pixel's
%   own sensitivity vector, the overlap of the other group members with
%   this pixel's sensitivity is weighted down, the weight found by
%   bisection (at most 21 trials) until norm(u) meets the limit within
%   1 %. The default THRESHOLD, 1.2e7, leaves practically every row alone.
%
%   Inputs
%     W          complex double Nx-by-Ny-by-L (exactly three dimensions, so
%                at least two coils): the coil sensitivities, readout
%                first, phase encoding (the folded direction) second.
%                COILSENS returns its maps lines first: permute them with
%                permute(MAPS, [2 1 3]). With maps of unit
%                root-sum-of-squares over the coils (as COILSENS makes
%                them) IMG is the root-sum-of-squares image of the coils. Nx and Ny at
%                most 32767, L at most 16383.
%     S          complex double Nx-by-Ny-by-L, or Nx-by-Ny-by-Nf-by-L for
%                Nf frames: the aliased coil images at full size (so each
%                repeats with period Ny/ACCEL along the second dimension),
%                in the orientation of W. Keeping every ACCEL-th line and
%                zero-filling divides the folded images by ACCEL: multiply
%                them by ACCEL, or the result is the object divided by
%                ACCEL (error 0.75 in the Example below instead of 1e-10).
%     ACCEL      double; its first element, truncated toward zero, is the
%                acceleration factor, from 1 to 16383, dividing Ny.
%     THRESHOLD  double; its first element, in single precision, is the
%                limit on each row's gain.
%
%   Outputs
%     IMG    complex double Nx-by-Ny-by-Nf: the unfolded images (0 where no
%            coil has sensitivity).
%     UNMIX  complex double L-by-Nx-by-Ny: the unmixing coefficients as
%            stored, two real numbers per element. The 2L numbers of pixel
%            (x, y) are the real parts of u(1..L) followed by the negated
%            imaginary parts, paired in order: UNMIX(1, x, y) is
%            real(u(1)) + i*real(u(2)), UNMIX(2, x, y) is
%            real(u(3)) + i*real(u(4)), and so on; for two coils the
%            second element is -imag(u(1)) - i*imag(u(2)). Rebuild u with
%              b = reshape([real(UNMIX(:, x, y)).'; imag(UNMIX(:, x, y)).'], [], 1);
%              u = b(1:L) - 1i * b(L+1:end);
%
%   The call prints "accel = R", the threshold when given, and the fold
%   shifts ("alias:"). A decomposition that does not converge is reported
%   on the process's standard output ("svd failed at point (x,y,0)" and a
%   count) and its result used; a threshold that cannot be met within 21
%   trials gives "Warning: Weight of ..." on standard error. A rejected
%   input prints a message naming it and returns no output.
%
%   Threads: the fold groups and pixels are shared among OMP_NUM_THREADS
%   workers (by default as many as the processors the process may use; 1
%   runs everything on the calling thread). The results are the same, bit
%   for bit, for every count.
%
%   Example
%     % 8 coils around a disc, their maps scaled to unit RSS over coils
%     [x, y] = ndgrid(linspace(-1, 1, 128));
%     obj = (x.^2 + y.^2 < 0.7) .* (1 + 0.4 * y);
%     c = 2 * pi * reshape(0:7, 1, 1, 8) / 8;
%     W = exp(-((x - 1.3 * cos(c)).^2 + (y - 1.3 * sin(c)).^2)) .* exp(1i * (c + x));
%     W = W ./ sqrt(sum(abs(W).^2, 3));
%     % every 4th line of the centred k-space, zero-filled, times R = 4
%     k = fftshift(fftshift(fft2(obj .* W), 1), 2);
%     z = zeros(size(k)); z(:, 1:4:end, :) = k(:, 1:4:end, :);
%     s = 4 * ifft2(ifftshift(ifftshift(z, 1), 2));
%     [img, unmix] = sense(W, s, 4);
%     err = norm(img - obj, 'fro') / norm(obj, 'fro')   % rounding only
%     imagesc(abs(img)); axis image
%     % maps estimated from the data: see the Example of COILSENS
%
%   See also COILSENS, LCURVESENSE.
