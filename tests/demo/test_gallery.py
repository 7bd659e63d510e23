# make demo's gallery: the demo run into a fresh folder, index.html made of
# its pictures, then opened offline in headless Chromium, which must show
# every picture. The page marks each picture as it loads (data-loaded).
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VTX_BUILD", ROOT / "build"))
CHROMIUM = "/usr/bin/chromium"


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, text=True, timeout=900, **kw)
    assert r.returncode == 0, f"{args[0]} failed:\n{r.stdout[-2000:]}\n{r.stderr[-2000:]}"
    return r


def rendered(page, profile):
    """The page's DOM after loading, as headless Chromium leaves it."""
    r = run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", f"--user-data-dir={profile}", "--virtual-time-budget=10000",
             "--dump-dom", page.as_uri()])
    return r.stdout


@pytest.fixture(scope="module")
def gallery(tmp_path_factory):
    if not (BUILD / "octave" / "xform2.mex").is_file():
        pytest.skip("the Octave modules are not built")
    out = tmp_path_factory.mktemp("demo")
    run(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval",
         f"demo_out = '{out}'; run('{ROOT / 'demo' / 'run_demo.m'}')"])
    env = dict(os.environ, VTX_BUILD=str(BUILD), PYTHONDONTWRITEBYTECODE="1")
    run(["/usr/bin/python3", str(ROOT / "demo" / "demo.py"), str(out / "python")], env=env)
    run(["/usr/bin/python3", str(ROOT / "demo" / "gallery.py"), str(out)])
    return out


def pictures(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*.png"))


def test_every_picture_has_a_caption_and_the_page_is_offline(gallery):
    page = (gallery / "index.html").read_text()
    shown = re.findall(r'<img src="([^"]+)"', page)
    assert sorted(shown) == pictures(gallery) and len(shown) >= 28
    captions = re.findall(r"<figcaption><b>[^<]+</b>: ([^<]*)</figcaption>", page)
    assert len(captions) == len(shown) and all(len(c) > 40 for c in captions)
    modules = [line.split("\t")[0] for line in (gallery / "summary.txt").read_text().splitlines()]
    assert len(modules) == 14
    for m in modules:  # a summary row and a section per function
        assert f'<td><a href="#{m}">{m}</a></td>' in page and f'<section id="{m}">' in page
    assert "lineplace_compensated.png</b>: " in page and "expected" in page  # the panel explained
    assert not re.search(r'(src|href)="(https?:)?//', page)  # nothing from outside


@pytest.mark.skipif(not Path(CHROMIUM).is_file(), reason="chromium is not installed")
def test_headless_chromium_shows_every_picture(gallery, tmp_path):
    dom = rendered(gallery / "index.html", tmp_path / "profile")
    n = len(pictures(gallery))
    assert f'data-images="{n}"' in dom and f'data-images-loaded="{n}"' in dom
    assert dom.count('data-loaded="yes"') == n and 'data-loaded="no"' not in dom
    # and the check sees a picture that is missing
    broken = tmp_path / "broken"
    shutil.copytree(gallery, broken)
    (broken / "grappa_rss.png").unlink()
    dom = rendered(broken / "index.html", tmp_path / "profile2")
    assert f'data-images-loaded="{n - 1}"' in dom and dom.count('data-loaded="no"') == 1
