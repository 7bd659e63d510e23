function bench_cinefilter()
% cinefilter against Octave's filter along the frames, on 128 x 128 x 200
% frames for each of 8 coils (one call per coil on both sides). The coils
% are cut out beforehand, since Octave's indexing is neither side's work.
% The note gives vtxcopy's time over the same coils at 1 and 2 workers:
% Octave's own copy of every output, which runs on its one thread.
  randn('seed', 1);
  k = complex(randn(128, 128, 200, 8), randn(128, 128, 200, 8));
  coils = arrayfun(@(c) k(:, :, :, c), 1:size(k, 4), 'UniformOutput', false);
  clear k
  host = bench_workers(@() each_coil(@vtxcopy, coils), @() 0, 3);
  bench_row('cinefilter case');
  cases = {{'first order', 0.1, [1 -0.9]}, {'4 taps / 3 poles', [0.2 0.3 0.3 0.2], [1 -0.5 0.2 -0.1]}};
  for c = 1:numel(cases)
    b = cases{c}{2}; a = cases{c}{3};
    t = bench_workers(@() each_coil(@(x) cinefilter(x, b, a), coils), ...
                      @() each_coil(@(x) filter(b, a, x, [], 3), coils), 3);
    bench_row(['128x128x200x8 ' cases{c}{1}], t, ...
              sprintf('(host copy %.0f / %.0f ms)', 1e3 * host(1), 1e3 * host(2)));
  end
end

% The outputs are asked for, so that both sides hand them to Octave.
function y = each_coil(f, coils)
  y = cellfun(f, coils, 'UniformOutput', false);
end
