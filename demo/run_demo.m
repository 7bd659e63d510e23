% The main job: reconstruct the built-in phantom with the toolkit's modules
% and write PNG images, their captions (pictures.tsv) and a summary
% (summary.txt, one line per module) into build/demo/, or into the folder
% named by demo_out when it is set. Each module has one panel,
% demo/panel_<name>.m: a function (p, out) -> summary text that writes its
% own images; a panel whose module is not built is skipped. demo/gallery.py
% makes index.html of them.
root = fileparts(fileparts(mfilename('fullpath')));
% The modules of the tree's build; without one, the installed package.
if exist(fullfile(root, 'build', 'octave', 'xform2.mex'), 'file')
  addpath(fullfile(root, 'build', 'octave'));
else
  pkg load vtx
end
addpath(fullfile(root, 'tests', 'fixtures'), fullfile(root, 'demo'));
if exist('demo_out', 'var'), out = demo_out; else, out = fullfile(root, 'build', 'demo'); end
if ~exist(out, 'dir'), mkdir(out); end
if exist(fullfile(out, 'pictures.tsv'), 'file'), delete(fullfile(out, 'pictures.tsv')); end

M = 256; N = 256; L = 8;
p = vtx_phantom(M, N, L);
summary = {};
modules = {'xform2', 'grappa', 'coilsens', 'sense', 'lcurvesense', 'unfold', ...
           'lineplace', 'warpfill', 'halfscan', 'cinefilter', 'flipmap', ...
           'coilmerge', 'ghostfix', 'framecal'};
f = fopen(fullfile(out, 'summary.txt'), 'w');
for i = 1:numel(modules)
  m = modules{i};
  if exist(m) == 3 && exist(['panel_' m]) == 2
    summary{end + 1} = feval(['panel_' m], p, out);
    fprintf(f, '%s\t%s\n', m, summary{end});
  end
end
fclose(f);

printf('demo: %s; images in %s\n', strjoin(summary, ', '), out);
