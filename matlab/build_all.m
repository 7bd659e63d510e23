function build_all(api, target)
% BUILD_ALL  Build the toolkit's MEX modules for MATLAB.
%   BUILD_ALL builds them with the separate complex API (real and imaginary
%   planes) and 32-bit array dimensions (mex -compatibleArrayDims).
%   BUILD_ALL('interleaved') builds them with the interleaved complex API of
%   MATLAB R2018a and later (mex -R2018a): MATLAB then hands complex arrays
%   over as they are stored, with no conversion at each call, which is
%   faster; the results are the same.
%
%   Needs MATLAB R2016b or later (R2018a or later for 'interleaved'), a C++17
%   compiler that mex can use (GCC 7, Clang 5, Visual C++ 2017 15.7 or
%   later), and the KISS FFT sources. Everything is compiled
%   by mex itself; there is no other build step. The modules are written
%   into this folder, beside their help files, and the objects into
%   build/matlab in the source tree.
%
%   Recipe:
%   1. KISS FFT: get its sources (https://github.com/mborgerding/kissfft,
%      release 131.1.0 or later; a zip of it will do) into the folder
%      "kissfft" of the source tree, or name their folder in KISSFFT_SRC at
%      the top of this function. Only its C files are used; no build of it
%      is needed, and it is compiled here with double-precision scalars.
%   2. A compiler, once, with mex -setup C and mex -setup C++:
%      Linux: GCC 7 or later (preferably the one MATLAB supports for your
%      release).
%      macOS: Xcode (Apple Clang 10 or later) and its command-line tools.
%      Windows: Microsoft Visual C++ 2017 15.7 or later, or the MinGW-w64
%      add-on (Home > Add-Ons > "MATLAB Support for MinGW-w64 C/C++
%      Compiler"). C++17 is asked for in each compiler's own form.
%   3. In MATLAB: cd to the matlab folder of the source tree and run
%      build_all (or build_all('interleaved')). Folders with spaces in
%      their names are fine.
%   4. addpath this folder; help grappa shows a function's call forms.
%
%   With GCC or Clang on x86-64 the modules use the vector instructions of
%   the machine that builds them; BUILD_ALL(API, 'portable') builds for the
%   x86-64 baseline instead. The results are the same either way.
  root = fileparts(fileparts(mfilename('fullpath')));
  KISSFFT_SRC = fullfile(root, 'kissfft');   % the folder holding kiss_fft.c

  if nargin < 1
    api = 'separate';
  end
  if release_older_than('R2016b', '9.1')
    error('build_all:release', 'The toolkit needs MATLAB R2016b or later.');
  end
  if strcmp(api, 'interleaved')
    if release_older_than('R2018a', '9.4')
      error('build_all:release', 'The interleaved complex API needs MATLAB R2018a or later.');
    end
    api_flags = {'-R2018a'};   % 32-bit dimensions are not offered with it
  elseif strcmp(api, 'separate')
    api_flags = {'-compatibleArrayDims'};
  else
    error('build_all:api', 'The API is ''separate'' or ''interleaved'', not ''%s''.', api);
  end
  if exist(fullfile(KISSFFT_SRC, 'kiss_fft.c'), 'file') ~= 2
    error('build_all:kissfft', ['No kiss_fft.c in %s: put the KISS FFT sources there ' ...
                                'or name their folder in KISSFFT_SRC.'], KISSFFT_SRC);
  end

  % Every path below is relative to the source tree, so that a tree in a
  % folder with spaces passes no space through the compiler's options; the
  % KISS FFT sources are copied in for the same reason.
  here = pwd;
  restore = onCleanup(@() cd(here));
  cd(root);
  objdir = fullfile('build', 'matlab', api);
  kissdir = fullfile('build', 'matlab', 'kissfft');
  make_folder(objdir);
  make_folder(kissdir);
  copy_files(KISSFFT_SRC, '*.h', kissdir);
  copy_files(KISSFFT_SRC, 'kiss_fft.c', kissdir);
  copy_files(KISSFFT_SRC, 'kiss_fftnd.c', kissdir);

  kiss_flags = {'-Dkiss_fft_scalar=double', ['-I' kissdir]};
  fprintf('building KISS FFT (double precision)\n');
  mex('-c', kiss_flags{:}, '-outdir', objdir, ...
      fullfile(kissdir, 'kiss_fft.c'), fullfile(kissdir, 'kiss_fftnd.c'));
  kiss_objs = [list_files(objdir, 'kiss_fft*.o'), list_files(objdir, 'kiss_fft*.obj')];

  % vtxlib: its own files and those of every area folder, the host layer
  % among them.
  lib = list_files('vtxlib', '*.cpp');
  areas = dir('vtxlib');
  for a = 1:numel(areas)
    if areas(a).isdir && areas(a).name(1) ~= '.'
      lib = [lib, list_files(fullfile('vtxlib', areas(a).name), '*.cpp')]; %#ok<AGROW>
    end
  end

  flags = [api_flags, cxx17_flags(nargin >= 2 && strcmp(target, 'portable')), kiss_flags, ...
           {'-Ivtxlib'}];
  modules = {'xform2', 'grappa', 'coilsens', 'sense', 'lcurvesense', 'unfold', 'lineplace', ...
             'warpfill', 'halfscan', 'cinefilter', 'flipmap', 'coilmerge', 'ghostfix', 'framecal'};
  for m = 1:numel(modules)
    name = modules{m};
    folder = fullfile('modules', name);
    fprintf('building %s\n', name);
    src = list_files(folder, '*.cpp');
    mex(flags{:}, ['-I' folder], '-outdir', 'matlab', '-output', name, src{:}, lib{:}, ...
        kiss_objs{:});
  end
end

% C++17 and the export settings in the form the selected compiler takes:
% MSVC reads COMPFLAGS, GCC, Clang and MinGW-w64 read CXXFLAGS. GCC and
% Clang on x86-64 also use the vector instructions of the building machine,
% without fused multiply-adds, so that the results are those of the
% portable build bit for bit.
function flags = cxx17_flags(portable)
  cc = mex.getCompilerConfigurations('C++', 'Selected');
  if isempty(cc)
    error('build_all:compiler', 'No C++ compiler is selected: run mex -setup C++ first.');
  end
  if strcmp(cc(1).Manufacturer, 'Microsoft')
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /D_CRT_SECURE_NO_WARNINGS'};
  else
    arch = ' -ffp-contract=off';
    if ~portable && any(strcmp(computer('arch'), {'glnxa64', 'win64', 'maci64'}))
      arch = [arch ' -march=native -mno-fma -mno-avx512f'];
    end
    if ispc
      flags = {['CXXFLAGS=$CXXFLAGS -std=c++17' arch]};
    else
      flags = {['CXXFLAGS=$CXXFLAGS -std=c++17 -fvisibility=hidden' arch]};
    end
  end
end

% verLessThan is on its way out in the newest releases, which offer
% isMATLABReleaseOlderThan (R2020b and later).
function older = release_older_than(release, version)
  if exist('isMATLABReleaseOlderThan', 'file')
    older = isMATLABReleaseOlderThan(release);
  else
    older = verLessThan('matlab', version);
  end
end

function files = list_files(folder, pattern)
  found = dir(fullfile(folder, pattern));
  files = cellfun(@(f) fullfile(folder, f), {found.name}, 'UniformOutput', false);
end

function make_folder(folder)
  if exist(folder, 'dir') ~= 7
    mkdir(folder);
  end
end

function copy_files(from, pattern, to)
  found = dir(fullfile(from, pattern));
  for f = 1:numel(found)
    copyfile(fullfile(from, found(f).name), to);
  end
end
