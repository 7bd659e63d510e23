%LCURVESENSE  Regularized SENSE for arbitrary Cartesian sampling, by LSQR.
%   X = LCURVESENSE(W, K, Y) reconstructs one M-by-N image from the samples
%   K of L coils at the k-space positions Y by solving
%       min over x of  norm(E*x - K(:))^2 + lambda^2 * norm(x)^2
%   with LSQR for a whole list of regularization weights lambda at once
%   (one bidiagonalisation of E shared by all of them). E multiplies x by
%   each coil's sensitivity, takes the 2D FFT, scales it by 1/sqrt(M*N) and
%   keeps the sampled positions:
%       E*x = fft2(W(:,:,l) .* x)(Y(i,1)+1, Y(i,2)+1) / sqrt(M*N)
%   for sample i of coil l; the scaling makes E' the exact adjoint (for
%   positions listed once). The call prints the L-curve choice
%   " k = K, lam_opt = LAMBDA" on the process's standard output: the first
%   lambda (in list order) at which the residual estimate grows by more
%   than 0.1 % of the last lambda's residual, or the last lambda when none
%   does.
%
%   X = LCURVESENSE(W, K, Y, LAMBDA) uses the given weights;
%   X = LCURVESENSE(W, K, Y, LAMBDA, ITERS) runs ITERS iterations.
%   [X, XNORM, RESNORM] = LCURVESENSE(...) also returns, per lambda, the
%   last iteration's estimates of norm(x) and of norm(E*x - K(:)), the two
%   coordinates of the L-curve.
%
%   Inputs
%     W       complex double M-by-N-by-L (exactly three dimensions, so at
%             least two coils): the coil sensitivities.
%     K       complex double P-by-L: the samples, one column per coil, in
%             the order of Y.
%     Y       real double P-by-2, P >= 1: the 0-based positions [x y] of the
%             samples in the unshifted 2D FFT of an M-by-N image (index 0 is
%             the zero frequency), truncated toward zero; 0 <= x < M and
%             0 <= y < N. A position listed twice counts twice in E but only
%             its later sample reaches E'. The other functions take 1-based
%             line numbers of centred k-space: line l of those is
%             y = mod(l - 1 - floor(N/2), N) here.
%     LAMBDA  real double 1-by-p, p >= 1: the weights, taken in single
%             precision. Default: the 20 values 10^(4 + 3*i/19), i = 0..19
%             (1e4 to 1e7), each printed as it is made.
%     ITERS   double; its first element, truncated toward zero, is the
%             number of iterations, from 1 to 100000. Default 20.
%
%   Outputs
%     X        complex double M-by-N-by-p: X(:,:,j) is the solution for
%              LAMBDA(j) after ITERS iterations.
%     XNORM    real double p-by-1: the solution-norm estimates.
%     RESNORM  real double p-by-1: the residual-norm estimates,
%              sqrt(rnorm^2 - lambda^2*XNORM^2) from LSQR's damped residual
%              rnorm; NaN where rounding makes the difference negative.
%
%   Choosing LAMBDA: the weights compete with the singular values of E,
%   which lie between 0 and the largest root-sum-of-squares of W over the
%   coils; they scale with W, not with K (X is linear in K). With maps of
%   unit root-sum-of-squares, as COILSENS makes them, useful weights lie
%   between about 1e-4 and 1: logspace(-4, 0, 20), say. The default list
%   suits sensitivities in raw scanner units (W of 1e4 and more); with maps
%   normalised to 1 every one of its solutions is about zero and the
%   L-curve picks 1e7.
%
%   All-zero samples give zero images; when the iteration space is
%   exhausted early (exact data on a small problem) the solutions stop
%   where they are exact. The call prints an empty line first. A position
%   outside the grid is reported on standard error
%   ("input phase encode point out of range") and ends the call; any other
%   rejected input prints a message naming it. Neither returns an output.
%
%   Threads: the coils of every operator product (images of 4096 pixels or
%   more) are shared among OMP_NUM_THREADS workers (by default as many as
%   the processors the process may use; 1 runs everything on the calling
%   thread). The results are the same, bit for bit, for every count.
%
%   Example
%     % 8 coils around a disc, maps of unit RSS, 64-by-64
%     [x, y] = ndgrid(linspace(-1, 1, 64));
%     obj = (x.^2 + y.^2 < 0.7) .* (1 + 0.4 * y);
%     c = 2 * pi * reshape(0:7, 1, 1, 8) / 8;
%     W = exp(-((x - 1.3 * cos(c)).^2 + (y - 1.3 * sin(c)).^2)) .* exp(1i * (c + x));
%     W = W ./ sqrt(sum(abs(W).^2, 3));
%     % every other line plus 8 centre lines, 0-based in the unshifted FFT
%     [px, py] = ndgrid(0:63, sort([0:2:63, 1:2:7, 57:2:63]));
%     Y = [px(:) py(:)];
%     F = reshape(fft2(obj .* W) / 64, [], 8);           % / sqrt(64 * 64)
%     K = F(Y(:, 1) + 1 + 64 * Y(:, 2), :);
%     K = K + 0.01 * complex(randn(size(K)), randn(size(K)));   % noise
%     lam = logspace(-4, 0, 9);
%     [X, xn, rn] = lcurvesense(W, K, Y, lam, 30);   % prints lam_opt = 0.1
%     err = norm(X(:, :, 7) - obj, 'fro') / norm(obj, 'fro')   % about 0.03
%     loglog(rn, xn, 'o-');                          % the L-curve
%
%   See also SENSE, COILSENS.
