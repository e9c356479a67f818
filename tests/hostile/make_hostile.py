#!/usr/bin/env python3
"""Writes pickles that would run commands if CPython's pickle loaded them.

Usage: make_hostile.py OUT_DIR

Each pickle, loaded by CPython, creates its own marker file
OUT_DIR/markers/<name>.  OUT_DIR/manifest.tsv lists one pickle a line:
file name, the name the reader must refuse (the first one the pickle refers
to, as module.qualname), and "runs" when CPython's pickle.loads really runs
the command (the test's control) or "inert" when CPython only builds an
object (NEWOBJ calls __new__ alone)."""
import builtins
import os
import pickle
import pickletools
import subprocess
import sys


# Names the reader rebuilds, which the table uses to wrap refused calls;
# getattr only on constant names, so what it is applied to is refused.
REBUILT = {"builtins.set", "__builtin__.set", "builtins.getattr", "__builtin__.getattr"}


def first_name(data):
    """The first module.qualname that the pickle refers to and the reader
    does not rebuild, as the pickle writes it (for protocols below 3 pickle
    writes Python 2's names: __builtin__, and commands for subprocess's
    Popen)."""
    # What each opcode pushed, texts as themselves: STACK_GLOBAL takes the
    # last two, which the memo may hand out again.
    pushed, memo = [], {}
    for op, arg, _ in pickletools.genops(data):
        name = None
        if op.name in ("GLOBAL", "INST"):
            name = arg.replace(" ", ".")
        elif op.name == "STACK_GLOBAL":
            name = pushed[-2] + "." + pushed[-1]
        if op.name == "MEMOIZE":
            memo[len(memo)] = pushed[-1]
        elif op.name in ("PUT", "BINPUT", "LONG_BINPUT"):
            memo[arg] = pushed[-1]
        elif op.name in ("GET", "BINGET", "LONG_BINGET"):
            pushed.append(memo[arg])
        elif op.stack_after:
            pushed.append(arg if isinstance(arg, str) else None)
        if name and name not in REBUILT:
            return name
    raise ValueError("no refused name in the pickle")


class Call:
    """A call that pickle records as REDUCE: func(*args) when loaded.  It is
    callable itself so that a Call can stand as the function of another."""

    def __init__(self, func, *args):
        self.func, self.args = func, args

    def __reduce__(self):
        return self.func, self.args

    def __call__(self, *args):
        raise AssertionError("never called while pickling")


def main():
    out = os.path.abspath(sys.argv[1])
    markers = os.path.join(out, "markers")
    os.makedirs(markers, exist_ok=True)
    rows = []

    def marker(name):
        return os.path.join(markers, name)

    def add(name, data, refused, runs="runs"):
        with open(os.path.join(out, name + ".pkl"), "wb") as f:
            f.write(data)
        rows.append((name + ".pkl", refused, runs))

    touch = lambda name: "touch " + marker(name)
    write_py = lambda name: "open(%r, 'w').close()" % marker(name)
    system_module = os.system.__module__  # posix on Linux, nt on Windows

    # Each builder takes the pickle's own name, which names its marker.
    made_by_cpython = {
        "os_system": lambda n: (Call(os.system, touch(n)), system_module + ".system"),
        "builtins_eval": lambda n: (Call(builtins.eval, write_py(n)), "builtins.eval"),
        "builtins_exec": lambda n: (Call(builtins.exec, write_py(n)), "builtins.exec"),
        "subprocess_popen": lambda n: (Call(subprocess.Popen, ["touch", marker(n)]), "subprocess.Popen"),
        # getattr(__import__('os'), 'system')('touch ...'): the callable of
        # the outer REDUCE is itself built by nested REDUCEs.
        "getattr_chain": lambda n: (
            Call(Call(getattr, Call(builtins.__import__, "os"), "system"), touch(n)), "builtins.__import__"),
        "dunder_import": lambda n: (
            Call(Call(getattr, Call(builtins.__import__, "subprocess"), "call"), ["touch", marker(n)]),
            "builtins.__import__"),
        # A refused call hidden inside the arguments of an allowed one.
        "nested_reduce_in_args": lambda n: (Call(builtins.set, [Call(os.system, touch(n))]),
                                            system_module + ".system"),
        "eval_of_import": lambda n: (Call(builtins.eval, "__import__('os').system(%r)" % touch(n)),
                                     "builtins.eval"),
    }
    for name, build in made_by_cpython.items():
        for proto in (0, 2, 4):
            file_name = "%s_p%d" % (name, proto)
            value, refused = build(file_name)
            data = pickle.dumps(value, protocol=proto)
            if proto >= 3:
                assert first_name(data) == refused, (file_name, first_name(data))
            add(file_name, data, first_name(data))

    # Hand-written opcodes: the old INST and OBJ forms, STACK_GLOBAL, NEWOBJ,
    # Python 2 module names that CPython maps to builtins, and a name hidden
    # behind an attribute path.
    def text(name):
        return ("S'%s'\n" % touch(name)).encode()

    hand = {
        "inst_os_system": (b"(" + text("inst_os_system") + b"ios\nsystem\n.", "os.system"),
        "obj_os_system": (b"(cos\nsystem\n" + text("obj_os_system") + b"o.", "os.system"),
        "py2_builtin_eval": (b"c__builtin__\neval\n(S\"open(%r, 'w').close()\"\ntR." % marker("py2_builtin_eval").encode(),
                             "__builtin__.eval"),
        "stack_global_exec": (b"\x80\x04\x8c\x08builtins\x8c\x04exec\x93\x8c" +
                              bytes([len(write_py("stack_global_exec"))]) + write_py("stack_global_exec").encode() +
                              b"\x85R.", "builtins.exec"),
        "newobj_popen": (b"\x80\x02csubprocess\nPopen\n]q\x00(X\x05\x00\x00\x00touchX" +
                         len(marker("newobj_popen")).to_bytes(4, "little") + marker("newobj_popen").encode() +
                         b"e\x85\x81.", "subprocess.Popen", "inert"),
        "dotted_attribute": (b"\x80\x04\x8c\x02os\x8c\x0epath.os.system\x93" +
                             bytes([0x8c, len(touch("dotted_attribute"))]) + touch("dotted_attribute").encode() +
                             b"\x85R.", "os.path.os.system"),
    }
    for name, (data, refused, *runs) in hand.items():
        add(name, data, refused, *runs)

    with open(os.path.join(out, "manifest.tsv"), "w") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
