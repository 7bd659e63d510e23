function e = pipeline_error(what, got, truth, limit)
% e = pipeline_error(what, got, truth, limit): the relative error
% norm(got - truth) / norm(truth) of one pipeline step, printed with its
% limit; fails when it is not below the limit. Without a limit the error
% is only printed (the data before a step, for comparison).
  e = norm(got(:) - truth(:)) / norm(truth(:));
  if nargin < 4
    printf('  %-46s %.2e\n', what, e);
  else
    printf('  %-46s %.2e (limit %.2g)\n', what, e, limit);
    if ~(e < limit)
      error('%s: relative error %g is not below %g', what, e, limit);
    end
  end
end
