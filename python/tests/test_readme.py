# The README's Python block runs as written and does what it says.
import contextlib
import io
import re

import numpy as np

from conftest import ROOT, need


def test_the_readme_python_block_runs_as_written():
    need("grappa")
    text = (ROOT / "README.md").read_text()
    blocks = re.findall(r"^```python\n(.*?)^```", text, re.S | re.M)
    assert len(blocks) == 1
    names, out = {}, io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(blocks[0], "README.md", "exec"), names)
    printed = out.getvalue().splitlines()
    assert printed[0].startswith("[") and "grappa" in printed[0]
    assert float(printed[-1]) < 0.01  # "about 0.002"
    M, N, L = names["M"], names["N"], names["L"]
    assert names["kspace"].shape == (M, N, L) and names["image"].shape == (M, N)
    assert np.iscomplexobj(names["kspace"])
