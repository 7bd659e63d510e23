%XFORM2  Forward or backward 2-D FFT of every slice of an array.
%   Y = XFORM2(X) computes the unscaled forward 2-D discrete Fourier
%   transform of every M-by-N slice of the M-by-N-by-L array X, as FFT2
%   does slice by slice.
%
%   Y = XFORM2(X, DIR) transforms forward when DIR begins with 'f' and
%   backward, scaled by 1/(M*N), when it begins with 'b', as IFFT2 does.
%   Any other direction (an upper-case 'B', 'inverse', 'ifft') is refused:
%   the call prints the 2nd input's message and returns no output.
%
%   Inputs
%     X    double array, complex or real (real data are taken with zero
%          imaginary parts), M-by-N-by-L; dimensions beyond the third are
%          not transformed and not returned.
%     DIR  char, 'f' (default) or 'b'.
%
%   Output
%     Y    complex double, M-by-N-by-L.
%
%   No centring shift is applied. Sizes that are powers of two use the
%   split-radix transform, sizes whose largest prime factor is above 19 a
%   chirp-z transform, all others KISS FFT; each worker makes one plan for
%   all of its slices. When memory runs out, the call prints the 1st
%   input's message and returns no output.
%
%   Threads: the slices are shared among OMP_NUM_THREADS workers (by default
%   as many as the processors the process may use; 1 runs everything on the
%   calling thread). The results are the same, bit for bit, for every count.
%
%   Example
%     X = complex(randn(64, 48, 3), randn(64, 48, 3));
%     Y = xform2(X);                     % as fft2, slice by slice
%     max(abs(Y(:) - reshape(fft2(X), [], 1)))      % rounding only
%     Z = xform2(Y, 'b');                % back to X
%     max(abs(Z(:) - X(:)))
%
%   See also FFT2, IFFT2, GRAPPA.
