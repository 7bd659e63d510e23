#!/usr/bin/env bash
# The Octave package as a user installs it: make the tarball, `pkg install`
# it from a fresh Octave into a temporary prefix (package lists there too,
# so the user's and the system's stay untouched), then in another fresh
# Octave `pkg load vtx`: every function resolves to the package's module,
# shows the help file installed beside it, and gives the same outputs as the
# tree's build; finally `pkg uninstall` leaves the prefix empty.
# Usage: tests/install/octave_package.sh [build folder with octave/]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

"$root/package/make_octave_package" "$tmp"
tarball="$(ls "$tmp"/vtx-*.tar.gz)"

octave() {
  (cd "$tmp" && octave-cli --no-gui --norc --quiet --eval "
    pkg('prefix', '$tmp/share', '$tmp/lib');
    pkg('local_list', '$tmp/octave_packages'); pkg('global_list', '$tmp/global_packages');
    addpath('$root/tests/fixtures', '$root/tests/install');
    $1")
}

octave "t = tic; pkg('install', '-local', '$tarball');
        printf('octave package: pkg install %.0f s\n', toc(t));"

octave "pkg load vtx
  list = pkg('list'); dir = pkg('list', 'vtx'){1}.dir;
  names = {'xform2' 'grappa' 'coilsens' 'sense' 'lcurvesense' 'unfold' 'lineplace' ...
           'warpfill' 'halfscan' 'cinefilter' 'flipmap' 'coilmerge' 'ghostfix' 'framecal'};
  for i = 1:numel(names)
    where = which(names{i});
    [d, n, e] = fileparts(where);
    if ~strcmp(e, '.mex') || ~strncmp(where, '$tmp/lib/', numel('$tmp/lib/'))
      error('%s resolves to %s, not the package', names{i}, where);
    end
    if ~exist(fullfile(d, [names{i} '.m']), 'file') || isempty(strfind(help(names{i}), upper(names{i})))
      error('%s: no help file beside %s', names{i}, where);
    end
  end
  r = package_calls();
  save('-binary', '$tmp/package.mat', 'r');
  printf('octave package: %d functions called from %s\n', numel(fieldnames(r)), d);"

if [ -f "$build/octave/xform2.mex" ]; then
  octave "addpath('$build/octave'); want = package_calls(); load('$tmp/package.mat');
    f = fieldnames(want);
    for i = 1:numel(f)
      if ~isequal(r.(f{i}), want.(f{i}))
        error('%s: the package gives other values than the build', f{i});
      end
    end
    printf('octave package: outputs equal the build''s\n');"
fi

octave "pkg('uninstall', '-local', 'vtx');
  if ~isempty(pkg('list')) || exist('xform2') == 3, error('vtx still installed'); end"
if [ -n "$(find "$tmp/lib" "$tmp/share" -mindepth 1 2>/dev/null | head -n 1)" ]; then
  echo "octave package: pkg uninstall left files behind:" >&2
  find "$tmp/lib" "$tmp/share" >&2
  exit 1
fi
echo "octave package: installed, loaded, called, uninstalled"
