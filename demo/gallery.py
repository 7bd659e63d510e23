#!/usr/bin/python3
"""The demo's gallery: build/demo/index.html (or <folder>/index.html) from
the pictures and summaries the demo wrote there, the Octave panels'
(pictures.tsv, summary.txt) and the Python demo's (python/pictures.tsv,
python/summary.txt). The page has no outside references: it opens offline,
beside its pictures.

    /usr/bin/python3 demo/gallery.py [folder]
"""

import html
import sys
from pathlib import Path

STYLE = """
body { font-family: sans-serif; margin: 1.5em; max-width: 72em; color: #222; }
table { border-collapse: collapse; margin-bottom: 1.5em; }
td, th { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
section { margin-top: 2em; }
figure { display: inline-block; vertical-align: top; margin: 0 1em 1em 0; max-width: 34em; }
figure img { max-width: 100%; max-height: 24em; background: #000; display: block; }
figcaption { font-size: 0.9em; margin-top: 0.3em; }
code { background: #eee; padding: 0 0.2em; }
"""

# Marks every picture as it loads (or fails), so that a headless browser's
# dump of the page says which pictures it could show.
SCRIPT = """
window.addEventListener('load', function () {
  var imgs = document.getElementsByTagName('img'), good = 0;
  for (var i = 0; i < imgs.length; i++) {
    var ok = imgs[i].complete && imgs[i].naturalWidth > 0;
    imgs[i].setAttribute('data-loaded', ok ? 'yes' : 'no');
    if (ok) good++;
  }
  document.body.setAttribute('data-images', imgs.length);
  document.body.setAttribute('data-images-loaded', good);
});
"""


def read_tsv(path):
    """(first field, rest) per line of a tab-separated file; [] if absent."""
    if not path.is_file():
        return []
    rows = []
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        if line.strip():
            key, _, text = line.partition("\t")
            rows.append((key, text))
    return rows


def module_of(picture, modules):
    stem = picture.rsplit(".", 1)[0]
    for m in modules:
        if stem == m or stem.startswith(m + "_"):
            return m
    return stem.split("_")[0]


def gallery(folder):
    folder = Path(folder)
    summary = read_tsv(folder / "summary.txt")
    pictures = read_tsv(folder / "pictures.tsv")
    py_summary = read_tsv(folder / "python" / "summary.txt")
    py_pictures = [("python/" + f, c) for f, c in read_tsv(folder / "python" / "pictures.tsv")]
    modules = [m for m, _ in summary]
    e = html.escape
    out = ["<!DOCTYPE html>", "<html lang=\"en\"><head><meta charset=\"utf-8\">",
           "<title>vtx demo: the phantom reconstructed by every function</title>",
           f"<style>{STYLE}</style><script>{SCRIPT}</script></head><body>",
           "<h1>vtx demo: the phantom reconstructed by every function</h1>",
           "<p>A 256 x 256 modified Shepp-Logan phantom seen by 8 coils with smooth complex "
           "sensitivities (<code>tests/fixtures/vtx_phantom.m</code>), reconstructed by each "
           "function of the toolkit in Octave (<code>demo/panel_&lt;name&gt;.m</code>) and from "
           "Python (<code>demo/demo.py</code>). Each picture is the magnitude, scaled to its own "
           "maximum; errors are relative, norm(result - truth) / norm(truth), unless the caption "
           "says otherwise. The conventions behind the calls (k-space centring, array layouts, "
           "scaling) are in <code>docs/conventions.md</code>.</p>",
           "<h2>Summary</h2>", "<table><tr><th>function</th><th>result</th></tr>"]
    for m, text in summary:
        out.append(f"<tr><td><a href=\"#{e(m)}\">{e(m)}</a></td><td>{e(text)}</td></tr>")
    for _, text in py_summary:
        out.append(f"<tr><td><a href=\"#python\">Python</a></td><td>{e(text)}</td></tr>")
    out.append("</table>")

    def figures(rows):
        for f, caption in rows:
            out.append(f"<figure><img src=\"{e(f)}\" alt=\"{e(f)}\">"
                       f"<figcaption><b>{e(f)}</b>: {e(caption)}</figcaption></figure>")

    for m, text in summary:
        out.append(f"<section id=\"{e(m)}\"><h2>{e(m)}</h2><p>{e(text)}</p>")
        figures([r for r in pictures if module_of(r[0], modules) == m])
        out.append("</section>")
    others = [r for r in pictures if module_of(r[0], modules) not in modules]
    if others:
        out.append("<section id=\"other\"><h2>other pictures</h2>")
        figures(others)
        out.append("</section>")
    if py_pictures:
        out.append("<section id=\"python\"><h2>From Python</h2>")
        out.extend(f"<p>{e(text)}</p>" for _, text in py_summary)
        figures(py_pictures)
        out.append("</section>")
    out.append("</body></html>")
    (folder / "index.html").write_text("\n".join(out) + "\n", encoding="utf-8")
    return folder / "index.html", len(pictures) + len(py_pictures)


def main():
    root = Path(__file__).resolve().parents[1]
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build" / "demo"
    path, n = gallery(folder)
    print(f"gallery: {n} pictures in {path}")


if __name__ == "__main__":
    main()
