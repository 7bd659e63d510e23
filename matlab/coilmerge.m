%COILMERGE  Virtual body coil combination of multi-coil images.
%   IMG = COILMERGE(DATA) combines the coil images of every frame into one
%   image. For each frame it scales every coil image to unit norm, finds
%   the complex coil weights W along which these images are most alike
%   (the dominant right singular vector of the pixels-by-coils matrix,
%   found by a Lanczos SVD) and sums the unscaled coil images with them:
%   IMG(:,:,f) = sum over c of DATA(:,:,f,c) * W(c,f).
%
%   The weights of every frame after the first are multiplied by the unit
%   complex number that makes sum(W(:,f) .* conj(W(:,1))) real and
%   non-negative, so that a dynamic series keeps the phase of its first
%   frame: identical frames get identical weights and images, and frames
%   that differ by a global phase keep that phase difference.
%
%   [IMG, WTS] = COILMERGE(DATA) also returns the L-by-Nf weights used.
%
%   [IMG, WTS] = COILMERGE(DATA, WTS) applies given weights instead of
%   searching for them (for example weights found on a reference scan):
%   WTS(c + L*(f-1)) weights coil c of frame f, whatever the shape of WTS.
%   Applying the weights that the one-input form returned to the same data
%   reproduces its images exactly. The second output is then WTS itself,
%   in its own shape, as a complex array.
%
%   Inputs
%     DATA  double Nx-by-Ny-by-L (one frame) or Nx-by-Ny-by-Nf-by-L (Nf
%           frames of L coils). The one-input form needs complex data and
%           refuses real data with a message on standard error; the
%           two-input form takes real data with zero imaginary parts. A
%           four-dimensional array with one coil arrives as three
%           dimensions (its trailing 1 is dropped) and is read as Nf coils
%           of one frame. 4*Nx*Ny*L must not exceed 2^31-1.
%     WTS   double, at least L*Nf values, complex or real (zero imaginary
%           parts).
%
%   Outputs
%     IMG   complex double Nx-by-Ny (one frame) or Nx-by-Ny-by-Nf.
%     WTS   complex double L-by-Nf (one input) or the given weights.
%
%   A coil image that is zero everywhere in a frame gets weight 0 in that
%   frame; a frame whose images are all zero gets zero weights (and later
%   frames are then not aligned to it when it is the first). A frame whose
%   singular vector cannot be found (NaN data, memory) gets zero weights;
%   the reason appears on standard error. Nothing is printed on success.
%   A rejected input prints a message naming it and returns no output.
%
%   Threads: the frames are shared among OMP_NUM_THREADS workers (by default
%   as many as the processors the process may use; 1 runs everything on the
%   calling thread). The results are the same, bit for bit, for every count.
%
%   Example
%     % 8 coils around a disc, 10 frames whose phase drifts by 0.2 rad
%     [x, y] = ndgrid(linspace(-1, 1, 96));
%     obj = (x.^2 + y.^2 < 0.7) .* (1 + 0.4 * y);
%     c = 2 * pi * reshape(0:7, 1, 1, 1, 8) / 8;
%     maps = exp(-((x - 1.3 * cos(c)).^2 + (y - 1.3 * sin(c)).^2)) .* exp(1i * (c + x));
%     t = reshape(0:9, 1, 1, 10);
%     series = obj .* exp(1i * 0.2 * t) .* maps;     % 96x96x10x8
%     [img, w] = coilmerge(series);                  % 96x96x10 and 8x10
%     d = angle(sum(sum(img(:, :, 2:end) .* conj(img(:, :, 1:end-1)))));
%     squeeze(d)'                                    % 0.2 from frame to frame
%     img2 = coilmerge(2 * series, w);               % given weights: 2 * img
%     imagesc(abs(img(:, :, 1))); axis image
%
%   See also COILSENS, GRAPPA.
