% Worker counts in Octave: every module gives identical outputs, bit for bit,
% with OMP_NUM_THREADS = 1, 2, 3 and 8 on the phantom, and no call leaves a
% thread behind, also across clear (the module is unloaded and loaded again).
1;
function n = threads()
  n = numel(dir('/proc/self/task')) - 2;
end

function out = call_with(workers, f, nout)
  setenv('OMP_NUM_THREADS', workers);
  out = cell(1, nout);
  [out{:}] = f();
end

saved = getenv('OMP_NUM_THREADS');
p = vtx_phantom(32, 32, 4);
lines = [1:2:32, 13:20];
lines = unique(lines)';
k = p.k(:, lines, :);
s2 = p.coil(:, 1:16, :) + p.coil(:, 17:32, :);
cases = {
  'xform2',     @() xform2(p.k, 'b'), 1
  'grappa',     @() grappa([32 32 4], k, lines), 3
  'coilsens',   @() coilsens(permute(p.k, [2 1 3]), (1:32)', [32 32]), 1
  'sense',      @() sense(p.maps, repmat(s2, [1 2 1]), 2), 2
  'unfold',     @() unfold(repmat(p.coil, [1 1 2])), 2
  'cinefilter', @() cinefilter(repmat(p.coil, [1 1 2]), 0.1, [1 -0.9]), 1
  'flipmap',    @() flipmap(reshape(repmat(p.k, [1 1 1 4]), [32 32 4 2 2])), 1
  'coilmerge',  @() coilmerge(reshape(repmat(p.coil, [1 1 2]), [32 32 2 4])), 2
  'ghostfix',   @() ghostfix(p.k, p.k(:, 1:3, :)), 2
  'halfscan',   @() halfscan(p.k(:, 1:24, 1), [32 32]), 2
  'framecal',   @() framecal(p.k, p.k .* exp(0.3i)), 3
  'framecal',   @() framecal(reshape(p.k, [32 32 2 2]), reshape(p.k, [32 32 2 2]) * 1i), 3
};
for c = 1:rows(cases)
  [name, f, nout] = cases{c, :};
  one = call_with('1', f, nout);
  for w = {'2', '3', '8'}
    other = call_with(w{1}, f, nout);
    for o = 1:nout
      if ~isequal(one{o}, other{o})
        error('%s: output %d differs with %s workers', name, o, w{1});
      end
    end
  end
end

setenv('OMP_NUM_THREADS', '4');
before = threads();
xform2(p.k);
assert(threads() == before, 'a worker outlived the call');
clear xform2
y = xform2(p.k);
assert(threads() == before, 'a worker outlived the call after clear');
assert(isequal(y, call_with('1', @() xform2(p.k), 1){1}));
setenv('OMP_NUM_THREADS', saved);
if isempty(saved), unsetenv('OMP_NUM_THREADS'); end
disp('test_workers: passed');
