function bench_threads(n)
% bench_threads(n): n workers for the modules (OMP_NUM_THREADS, read on
% every call) and n threads for the peers: FFTW's, and the BLAS's where it
% lets them be set.
  setenv('OMP_NUM_THREADS', sprintf('%d', n));
  fftw('threads', n);
  if exist('blas_threads') == 3
    blas_threads(n);
  end
end
