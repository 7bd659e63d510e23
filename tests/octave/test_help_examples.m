% Runs the Example section of every function's help text (matlab/<name>.m)
% as written, each in a workspace of its own and in a scratch folder (some
% functions write files there), so that the examples stay true. Every help
% text must have an Example that calls its function.
1;
% The test machine has no graphics toolkit: the examples' plotting calls
% are taken as written and draw nothing.
function imagesc(varargin), end
function plot(varargin), end
function loglog(varargin), end
function axis(varargin), end
function colormap(varargin), end
function title(varargin), end

function code = example_of(file)
  % The help text's lines from "Example" up to "See also", without the
  % comment marks.
  text = strsplit(fileread(file), "\n");
  code = {};
  inside = false;
  for i = 1:numel(text)
    line = text{i};
    if isempty(line) || line(1) ~= '%', break; end
    body = line(2:end);
    if ~isempty(regexp(body, '^\s*See also', 'once')), break; end
    if inside, code{end + 1} = body; end
    if ~isempty(regexp(body, '^\s*Examples?\s*$', 'once')), inside = true; end
  end
  code = strjoin(code, "\n");
end

function run_example(code__)
  % A function workspace of its own; its output stays on the console.
  eval(code__);
end

root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
files = dir(fullfile(root, 'matlab', '*.m'));
names = setdiff({files.name}, {'build_all.m'});
assert(numel(names) == 14, 'expected 14 help texts, found %d', numel(names));
scratch = tempname();
mkdir(scratch);
home = pwd();
failed = {};
for i = 1:numel(names)
  name = names{i}(1:end - 2);
  code = example_of(fullfile(root, 'matlab', names{i}));
  if isempty(regexp(code, ['\<' name '\s*\('], 'once'))
    failed{end + 1} = sprintf('%s: no Example calling %s', name, name);
    continue;
  end
  cd(scratch);
  try
    evalc('run_example(code);');
    printf('test_help_examples: %s ran\n', name);
  catch err
    failed{end + 1} = sprintf('%s: %s', name, err.message);
  end
  cd(home);
end
confirm_recursive_rmdir(false, 'local');
rmdir(scratch, 's');
if ~isempty(failed)
  error('examples that do not run as written:\n  %s', strjoin(failed, "\n  "));
end
printf('test_help_examples: all %d examples ran\n', numel(names));
