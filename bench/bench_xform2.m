function bench_xform2()
% xform2 against Octave's fft2/ifft2 on the same complex arrays, at 1 and 2
% workers against FFTW on 1 and 2 threads;
% vtxcopy, a module that only copies its input to its output through the
% host layer, shows what the host boundary itself costs. The daily
% non-power-of-two matrices run on KISS FFT, a prime length on the chirp-z
% transform.
  randn('seed', 1);
  bench_row('xform2 case');
  for sz = {[256 256 32], [192 192 32], [160 160 32], [224 224 32], [320 320 32]}
    s = sz{1};
    x = complex(randn(s), randn(s));
    if exist('vtxcopy') == 3
      bench_row(sprintf('%dx%dx%d copy only', s), bench_workers(@() copy_only(x), @() fft2(x), 7));
    end
    for dir = 'fb'
      if dir == 'f'
        peer = @() fft2(x);
      else
        peer = @() ifft2(x);
      end
      bench_row(sprintf('%dx%dx%d %c', s, dir), bench_workers(@() quiet_xform2(x, dir), peer, 7));
    end
  end
  % a prime length against the smooth length next to it: one slice, one
  % worker and one thread
  bench_threads(1);
  printf('%-22s %12s %12s %8s\n', 'xform2 1D case', 'xform2 ms', 'octave ms', 'ratio');
  t = zeros(1, 2);
  n = [40009 40000];
  for i = 1:2
    x = complex(randn(1, n(i)), randn(1, n(i)));
    t(i) = bench_time(@() quiet_xform2(x, 'f'), 7);
    tp = bench_time(@() fft2(x), 7);
    printf('%-22s %12.2f %12.2f %8.2f\n', sprintf('1x%d f', n(i)), 1e3 * t(i), 1e3 * tp, t(i) / tp);
  end
  printf('%-22s %12.2f\n', '1x40009 / 1x40000', t(1) / t(2));
end

function y = quiet_xform2(x, dir)
  % xform2 prints one empty line per call; keep it off the report
  evalc('y = xform2(x, dir);');
end

function y = copy_only(x)
  y = vtxcopy(x);
end
