function demo_png(path, img, caption)
% demo_png(path, img, caption): writes the magnitude of img as an 8-bit
% grey PNG, scaled to its own maximum, and notes the picture with its
% caption (what it shows, its error against the truth) in pictures.tsv
% beside it, from which the gallery is made.
  a = abs(img);
  m = max(a(:));
  if m > 0, a = a / m; end
  imwrite(uint8(round(255 * a)), path);
  [folder, name, ext] = fileparts(path);
  f = fopen(fullfile(folder, 'pictures.tsv'), 'a');
  fprintf(f, '%s\t%s\n', [name ext], strrep(caption, sprintf('\t'), ' '));
  fclose(f);
end
