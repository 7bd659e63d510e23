% The study of demo/batch_study.m on two worker processes (parcellfun of
% the parallel package) gives the serial loop's images, bit for bit.
pkg load parallel
addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'demo'));
[serial, parallel] = batch_study(2, 3, 64, 2);
assert(numel(parallel) == 6);
assert(isequal(size(parallel{1}), [64 64]) && isreal(parallel{1}));
assert(isequal(serial, parallel));
assert(~isequal(parallel{1}, parallel{4}));   % subjects differ: each slice is its own call
printf('batch study: %d slices on 2 processes equal the serial loop\n', numel(parallel));
