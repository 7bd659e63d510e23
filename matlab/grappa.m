%GRAPPA  GRAPPA reconstruction of undersampled multi-coil Cartesian k-space.
%   [KSPACE, IMAGE, PARAMS] = GRAPPA(SZ, DATA, LINES) places the acquired
%   phase-encode lines DATA at the 1-based line numbers LINES of a
%   zero-filled M-by-N-by-L grid, calibrates GRAPPA kernels from the lines
%   whose neighbours were acquired too (the fully sampled centre), fills
%   every missing line whose source lines were acquired, and returns the
%   completed k-space, its root-sum-of-squares image and the kernels.
%
%   [...] = GRAPPA(SZ, DATA, LINES, KSIZE, DKS, PARAMS_IN, RADIUS, GROG)
%   sets the kernel size, the undersampling gaps, kernels to apply instead
%   of calibrating, the calibration radius and the GROG mode. Pass [] for
%   any of DKS, PARAMS_IN, RADIUS and GROG to keep its default.
%
%   Inputs
%     SZ         real double 1-by-3, [M N L]: readout samples, phase-encode
%                lines and coils of the output (truncated toward zero).
%                An N below 1 leaves N to LINES; an M or L of 0 gives
%                empty outputs of that shape and no kernels (PARAMS is
%                0-by-1). M*N*L must stay below 2^31.
%     DATA       complex double M-by-nY-by-L, the acquired lines in the
%                order of LINES.
%     LINES      real double nY-by-1, 1-based line numbers, each at least 1,
%                in ascending order. The default gaps come from consecutive
%                entries, so lines in acquisition order (interleaved,
%                shuffled) give dozens of gaps and hundreds of patterns:
%                the same reconstruction, at 128x128x8 in about a minute
%                instead of a fraction of a second. Sort LINES and DATA's
%                columns alike first. A number above N enlarges the grid
%                to that many lines (a grid that would not fit is
%                refused); a line listed twice keeps the later data.
%     KSIZE      char 'YxX': ky source lines by kx readout samples per
%                kernel. Default '2x5' (also when the text does not parse).
%                Offsets wrap around the grid, so ky may exceed N and kx
%                may exceed M; a kernel whose normal equations would not
%                fit is refused.
%     DKS        real double column of the gaps to reconstruct (truncated
%                toward zero). A gap of 1 or less names no pattern; a gap
%                beyond N wraps around the grid like any offset. Default:
%                derived from the gaps between consecutive entries of
%                LINES.
%     PARAMS_IN  kernels to apply, a struct array as returned in PARAMS
%                (fields dk, pattern, coef, and dir for GROG operators; dk
%                ascending). Every PARAMS that GRAPPA returns, fed back
%                with the same data, gives the same outputs. When given, no
%                calibration runs and KSIZE, DKS, RADIUS and GROG are
%                checked but not used; a struct with a dir field and
%                square coefs is applied as GROG operators. Its elements
%                are counted along the first dimension only.
%     RADIUS     real double scalar: the central fraction (0, 1] of the
%                readout used to calibrate; any other value uses a quarter.
%                Default 1. Lines are always filled over the whole readout.
%     GROG       0 (default) plain GRAPPA; 1 square GRAPPA operators (GROG)
%                for the kernels across lines; 2 adds, for one-line
%                kernels ('1xX') only, two operators along the readout
%                (returned, never applied; other kernel sizes get none).
%                Filling uses each operator's L columns of readout shift
%                0, columns L*floor(kx/2)+1 to L*floor(kx/2)+L.
%
%   Outputs
%     KSPACE     complex double M-by-N-by-L, the acquired lines unchanged
%                and the missing lines filled; lines no kernel can reach
%                stay zero.
%     IMAGE      double M-by-N: the square root of the sum over coils of
%                the squared magnitudes of IFFT2 of each coil's k-space,
%                shifted first by IFFTSHIFT along rows and columns (KSPACE
%                is centred k-space): for k = fftshift(fft2(coils)) it is
%                the root-sum-of-squares of coils in their own orientation.
%                The module returns a complex array with zero imaginary
%                parts: Octave turns it into a real array, Python keeps
%                it complex; real(IMAGE) serves every host.
%     PARAMS     P-by-1 struct, one element per kernel pattern, grouped by
%                dk and in the order the filling tries them:
%                  dk       the gap the pattern serves
%                  pattern  one character per line of the kernel span:
%                           '*' source, 'o' unused, 'x' target, e.g. '*x*'
%                  coef     complex (kx*ky*L)-by-L weights, row
%                           l + ky*(c + L*k) (0-based) for source line l,
%                           coil c and readout offset k, one column per
%                           target coil; (kx*ky*L)-by-(kx*ky*L) with GROG
%                  dir      GROG only: 'normal' across lines, 'parallel'
%                           along the readout
%                Patterns are read back whole, whatever their length.
%
%   Argument errors are printed on the console and the call returns no
%   outputs. Failures inside the kernel library are reported on the
%   standard error stream and the call carries on.
%
%   Threads: the coil images of the second output are shared among
%   OMP_NUM_THREADS workers (by default as many as the processors the
%   process may use; 1 runs everything on the calling thread). The results
%   are the same, bit for bit, for every count.
%
%   Example
%     % 8 coils around a disc; centred k-space, readout first
%     [x, y] = ndgrid(linspace(-1, 1, 128));
%     obj = (x.^2 + y.^2 < 0.7) .* (1 + 0.4 * y);
%     c = 2 * pi * reshape(0:7, 1, 1, 8) / 8;
%     coils = obj .* exp(-((x - 1.3 * cos(c)).^2 + (y - 1.3 * sin(c)).^2)) .* exp(1i * (c + x));
%     k = fftshift(fftshift(fft2(coils), 1), 2);
%     lines = union(1:2:128, 53:76)';          % R = 2 and 24 centre lines, ascending
%     [kfull, img, par] = grappa([128 128 8], k(:, lines, :), lines);
%     rss = sqrt(sum(abs(coils).^2, 3));
%     err = norm(real(img) - rss, 'fro') / norm(rss, 'fro')    % about 0.002
%     imagesc(real(img)); axis image; colormap gray
%     % the same kernels applied to other data sampled alike
%     k2 = grappa([128 128 8], 2 * k(:, lines, :), lines, '2x5', [], par);
%     % GROG operators instead of plain kernels
%     [kg, ig] = grappa([128 128 8], k(:, lines, :), lines, '2x5', [], [], [], 1);
%
%   See also XFORM2, FFT2, IFFT2.
