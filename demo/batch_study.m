function [serial, parallel, t] = batch_study(subjects, slices, n, workers)
% [serial, parallel, t] = batch_study(subjects, slices, n, workers): a
% study reconstructed slice by slice as independent calls. Subjects by
% slices of undersampled n-by-n, 8-coil k-space (the phantom, each slice
% scaled, each subject with its own noise; every other line plus 24 centre
% lines), every slice's image by grappa: once in a loop (cellfun), once on
% worker processes with the parallel package's parcellfun, which prints its
% progress. Both cell arrays of images must be equal; t holds the two times.
% Needs the modules (build/octave, or pkg load vtx), tests/fixtures and
% `pkg load parallel` (Debian's octave-parallel).
%
%   [s, p, t] = batch_study(2, 8, 128, 2);  isequal(s, p), t
%
% MATLAB (Parallel Computing Toolbox): the same items in a parfor loop,
%   parfor i = 1:numel(items), [~, images{i}] = grappa([n n L], items{i}, lines); end
% each iteration is one independent call on a pool worker; the modules
% must be on the workers' path (addpath before parpool, or attach them), and
% spmd, setenv('OMP_NUM_THREADS', '1'); end after parpool keeps each
% worker's calls to one thread.
  if nargin < 1, subjects = 2; end
  if nargin < 2, slices = 8; end
  if nargin < 3, n = 128; end
  if nargin < 4, workers = 2; end
  L = 8;
  p = vtx_phantom(n, n, L);
  lines = union(1:2:n, n/2-11:n/2+12)';
  sigma = 1e-3 * max(abs(p.k(:)));
  items = {};
  for s = 1:subjects
    randn('seed', 1000 + s);
    for z = 1:slices
      k = p.k(:, lines, :) * (1 + 0.5 * sin(pi * (z - 1) / slices));
      items{end + 1} = k + sigma * complex(randn(size(k)), randn(size(k)));
    end
  end
  % grappa's second output, the image; parcellfun's workers take anonymous
  % functions of built-in and path functions (not this file's own).
  recon = @(k) nthargout(2, @grappa, [n n L], k, lines);

  tic;
  serial = cellfun(recon, items, 'UniformOutput', false);
  t.serial = toc;
  % One thread per worker process (the modules read OMP_NUM_THREADS at
  % every call): the processes, not their threads, share the machine.
  threads = getenv('OMP_NUM_THREADS');
  setenv('OMP_NUM_THREADS', '1');
  unwind_protect
    tic;
    parallel = parcellfun(workers, recon, items, 'UniformOutput', false);
    t.parallel = toc;
  unwind_protect_cleanup
    if isempty(threads), unsetenv('OMP_NUM_THREADS'); else, setenv('OMP_NUM_THREADS', threads); end
  end_unwind_protect
end
