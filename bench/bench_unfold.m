function bench_unfold()
% unfold against the same mirror / fft / weight / ifft chain written with
% Octave's fft and ifft, on 128 x 128 x 200 frames x 8 coils, 1 and 2 threads.
% 200 frames mirror to 398 = 2 x 199 bins, a chirp-z length; 129 frames
% mirror to 256 bins, the split-radix path. Then a sweep over the frame
% count on one worker: the time per point of every T against the best one.
  randn('seed', 1);
  bench_row('unfold case');
  for T = [200 129]
    s = [128 128 1 T 8];
    k = complex(randn(s), randn(s));
    [~, filt] = unfold(k(:, :, :, :, 1), 'h', 0.1);
    t = bench_workers(@() unfold(k, 'h', 0.1), @() peer_unfold(k, filt), 1);
    bench_row(sprintf('128x128x%dx8 high bw=0.1', T), t);
  end
  bench_threads(1);
  sweep();
end

function sweep()
  % 16 x 16 image, 4 coils; T below 4 is refused (the band needs 5 bins)
  D = [16 16]; C = 4;
  Ts = 4:512;
  per = zeros(size(Ts));
  for i = 1:numel(Ts)
    T = Ts(i);
    k = complex(randn([D 1 T C]), randn([D 1 T C]));
    per(i) = bench_time(@() unfold(k, 'h', 0.1), 3) / (prod(D) * T * C);
  end
  [best, ib] = min(per);
  [worst, iw] = max(per);
  ratio = per / best;
  [~, order] = sort(ratio, 'descend');
  printf('unfold sweep 16x16x T x4, T = %d..%d: best %.1f ns/point at T = %d\n', Ts(1), Ts(end), ...
         1e9 * best, Ts(ib));
  printf('  slowest: T = %d, %.1f ns/point, %.2f x the best\n', Ts(iw), 1e9 * worst, worst / best);
  printf('  T above 2 x the best: %d of %d\n', sum(ratio > 2), numel(Ts));
  printf('  ten slowest (T, largest prime of 2T-2, ratio):');
  for j = order(1:10)
    printf(' %d/%d/%.2f', Ts(j), max(factor(2 * Ts(j) - 2)), ratio(j));
  end
  printf('\n');
  % Any transform's work per point grows with log2 of its length, so the
  % raw ratio above mixes that growth in; per point and per log2(2T-2) the
  % sweep shows what each path costs beyond it.
  lg = per ./ log2(2 * Ts - 2);
  [lbest, lb] = min(lg);
  [lworst, lw] = max(lg);
  printf('  per point and log2(2T-2): best %.2f ns at T = %d, slowest T = %d at %.2f x; above 2 x: %d of %d\n', ...
         1e9 * lbest, Ts(lb), Ts(lw), lworst / lbest, sum(lg > 2 * lbest), numel(Ts));
end

function y = peer_unfold(k, filt)
  T = size(k, 4);
  x = k(:, :, :, [1:T, T-1:-1:2], :);
  x = ifft(fft(x, [], 4) .* reshape(filt, 1, 1, 1, []), [], 4);
  y = x(:, :, :, 1:T, :);
end
