function bench_xform2()
% xform2 against Octave's fft2/ifft2 on the same complex arrays, at 1 and 2
% workers against FFTW on 1 and 2 threads;
% vtxcopy, a module that only copies its input to its output through the
% host layer, shows what the host boundary itself costs.
  randn('seed', 1);
  bench_row('xform2 case');
  for sz = {[256 256 32], [192 192 32]}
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
end

function y = quiet_xform2(x, dir)
  % xform2 prints one empty line per call; keep it off the report
  evalc('y = xform2(x, dir);');
end

function y = copy_only(x)
  y = vtxcopy(x);
end
