"""vtx: the toolkit's MRI reconstruction functions for Python and NumPy.

Every function takes the MATLAB call form of its module, e.g.

    kspace, image, params = vtx.grappa([M, N, L], data, lines[:, None])

and returns all its outputs (a single value for one output, None for none),
or as many as ``nargout=`` asks for. The modules run in mexhost, the
project's own host of MEX modules; no MATLAB or Octave is involved.

Inputs become host arrays with the NumPy shape as MATLAB sizes, in any
memory order. Numbers are MATLAB literals: float64, complex128, integer
and boolean NumPy values and plain Python numbers, bools and lists go in as
double (vtx.grappa(np.array([8, 8, 2]), ...) works as grappa([8 8 2], ...)
does); float32 and complex64 stay single, so the modules' class checks
speak. A 0-d value is 1-by-1 and a 1-D array of n values a 1-by-n row, as
MATLAB writes [a b c] (use x[:, None] for a column); str is char, dict a
1-by-1 struct, a list of dicts an N-by-1 struct array, None an empty
double. Outputs come back as NumPy arrays of the MATLAB sizes (two
dimensions at least, column-major), char as str, a 1-by-1 struct as a dict
and other struct arrays as a StructList of dicts.

Each function's signature names its MATLAB inputs (help(vtx.grappa),
inspect.signature); they may also be given by name, in order without gaps.
Its docstring is the module's MATLAB help.

A call that returns without the outputs it was asked for raises VtxError
with the module's console text and the library's standard-error lines of
that call. The modules' console text goes to sys.stdout as it is printed,
their warnings become VtxWarning, and what the library writes to the
process's standard output and error during a call (solver reports,
diagnostics) goes to sys.stdout and sys.stderr when the call returns.
Calls into one module are serialised; calls into different modules may
come from parallel threads, and run one at a time while the process's
streams are captured.
"""

import inspect
import keyword
import numbers
import os
import re
import threading
from pathlib import Path

from ._host import Host, StructList, VtxError, VtxWarning, find_build
from ._table import MODULES

__all__ = ["VtxError", "VtxWarning", "StructList", "available", "build_dir",
           "set_num_threads"] + sorted(MODULES)
__version__ = "0.1.0"

_host = None
_host_lock = threading.Lock()


def _get_host():
    global _host
    with _host_lock:
        if _host is None:
            build = find_build()
            if build is None:
                raise VtxError("vtx", "vtx: mexhost not found: run make, or set VTX_BUILD to the "
                               "build folder holding libmexhost.so and mex-interleaved/")
            _host = Host(build)
        return _host


def build_dir():
    """The build folder the modules are loaded from, or None."""
    return find_build()


def set_num_threads(n):
    """Worker count of the calls that follow: sets OMP_NUM_THREADS, which
    every module reads when it is called (a positive integer; None returns
    to the default, the processors this process may use). The results are
    the same, bit for bit, for every count. Call it between calls, not while
    another thread is inside one."""
    if n is None:
        os.environ.pop("OMP_NUM_THREADS", None)
        return
    if isinstance(n, bool) or not isinstance(n, numbers.Integral) or n < 1:
        raise ValueError(f"set_num_threads: a positive integer, not {n!r}")
    os.environ["OMP_NUM_THREADS"] = str(int(n))


def available():
    """Names of the functions whose modules are built, in table order."""
    build = find_build()
    if build is None:
        return []
    return [m for m in MODULES if (build / "mex-interleaved" / f"{m}.so").is_file()]


def _help(name):
    """The module's MATLAB help text, from the source tree or beside the
    installed package (setup.py copies it into _lib/help), or None."""
    here = Path(__file__).resolve().parent
    for p in (here.parents[1] / "matlab" / f"{name}.m", here / "_lib" / "help" / f"{name}.m"):
        if p.is_file():
            text = []
            for line in p.read_text(errors="replace").splitlines():
                if not line.startswith("%"):
                    break
                text.append(line[1:])
            return "\n".join(text)
    return None


class _Omitted:
    """The default of an input left out: the module sees fewer inputs."""

    def __repr__(self):
        return "omitted"


_OMITTED = _Omitted()

_PYTHON_NOTE = """
From Python:
   vtx.{name}{sig}
   Numbers go in as MATLAB literals would: NumPy integer and boolean
   arrays, Python ints, bools and lists as double (float32 and complex64
   keep single); a 1-D array is a 1-by-n row. Inputs may be given by
   name, in order. Returns {returns} unless nargout= asks for another
   count. A refused call raises vtx.VtxError with the console text and the
   library's standard-error lines of the call."""


def _inputs(form):
    """The input names of a call form, and how many are required: those
    before the '[' that opens the optional ones."""
    inside = form[form.index("(") + 1:form.rindex(")")]
    names = re.findall(r"\w+", inside)
    required = len(re.findall(r"\w+", inside.split("[")[0]))
    # a Python keyword takes a trailing underscore (lambda_), as PEP 8 has it
    names = [n.lower() + ("_" if keyword.iskeyword(n.lower()) else "") for n in names]
    return names, required


def _signature(form):
    names, required = _inputs(form)
    P = inspect.Parameter
    params = [P(n, P.POSITIONAL_OR_KEYWORD, default=P.empty if i < required else _OMITTED)
              for i, n in enumerate(names)]
    params.append(P("nargout", P.KEYWORD_ONLY, default=None))
    return inspect.Signature(params)


def _positional(name, names, args, kwargs):
    """Inputs given by name put in their places; MATLAB inputs are
    positional, so no input before the last one given may be left out."""
    unknown = [k for k in kwargs if k not in names]
    if unknown:
        raise TypeError(f"{name}() has no input named {unknown[0]!r}")
    slots = list(args) + [_OMITTED] * max(0, len(names) - len(args))
    for k, v in kwargs.items():
        i = names.index(k)
        if i < len(args):
            raise TypeError(f"{name}() got input {k!r} twice")
        slots[i] = v
    while slots and slots[-1] is _OMITTED:
        slots.pop()
    if any(v is _OMITTED for v in slots):
        missing = names[slots.index(_OMITTED)]
        raise TypeError(f"{name}() needs {missing!r} too: inputs are positional in MATLAB, "
                        "pass None for an empty []")
    return slots


def _function(name, nout, form):
    names, _ = _inputs(form)

    def call(*args, nargout=None, **kwargs):
        n = nout if nargout is None else nargout
        if not isinstance(n, int) or isinstance(n, bool) or n < 0:
            raise ValueError(f"nargout must be a count of outputs, not {n!r}")
        if kwargs:
            args = _positional(name, names, args, kwargs)
        out = _get_host().call(name, args, n)
        if n == 0:
            return None
        return out[0] if n == 1 else tuple(out)

    call.__name__ = call.__qualname__ = name
    call.__signature__ = _signature(form)
    text = _help(name)
    note = _PYTHON_NOTE.format(name=name, sig=call.__signature__,
                               returns=f"a tuple of {nout} outputs" if nout > 1 else "one output")
    call.__doc__ = (text if text else f"{form}\n\nInputs, outputs and messages: "
                    f"matlab/{name}.m.") + "\n" + note
    return call


for _name, (_nout, _form) in MODULES.items():
    globals()[_name] = _function(_name, _nout, _form)
del _name, _nout, _form
