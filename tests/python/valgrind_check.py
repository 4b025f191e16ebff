#!/usr/bin/env python3
"""Runs a Python test file under valgrind's memcheck, its child interpreters
too, and fails on any error or definite leak whose stack passes through
murlane's own code (the module, the core, the engine, the tests' fakes).
The interpreter's own reports are not ours to judge and are left out.

    python valgrind_check.py TEST_FILE [ARGS...]

The interpreter is this one; PYTHONMALLOC=malloc lets memcheck see
Python's allocations as they are.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def our_names():
    """What marks a stack frame as ours: our source files and libraries."""
    names = set()
    for folder in ("module", "platform", "synth", "convert", "engine", "tests"):
        for path in glob.glob(os.path.join(ROOT, folder, "**", "*.[ch]*"), recursive=True):
            names.add("(%s:" % os.path.basename(path))
    return names | {"murlane.cpython", "libmbrola.so", "libfake_recorder.so", "murlane::"}


def blocks(log):
    """The log's reports, one list of lines each."""
    current = []
    for line in log.splitlines():
        body = re.sub(r"^==\d+== ?", "", line)
        if not body.strip():
            if current:
                yield current
            current = []
        else:
            current.append(body)
    if current:
        yield current


def main():
    work = tempfile.mkdtemp(prefix="murlane-valgrind-")
    try:
        command = [
            "valgrind", "--tool=memcheck", "--trace-children=yes", "--leak-check=full",
            "--show-leak-kinds=definite", "--num-callers=30",
            "--suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "valgrind.supp"),
            "--log-file=" + os.path.join(work, "vg.%p"), sys.executable] + sys.argv[1:]
        env = dict(os.environ, PYTHONMALLOC="malloc")
        status = subprocess.call(command, env=env)
        ours = our_names()
        found = 0
        for log_path in sorted(glob.glob(os.path.join(work, "vg.*"))):
            with open(log_path, errors="replace") as f:
                log = f.read()
            for block in blocks(log):
                text = "\n".join(block)
                if "SUMMARY" in block[0] or not any(n in text for n in ours):
                    continue
                if block[0].startswith(("Memcheck,", "Copyright", "Using Valgrind", "Command:")):
                    continue
                if "lost in loss record" in block[0] and "definitely" not in block[0]:
                    continue
                found += 1
                print("--- in %s\n%s\n" % (os.path.basename(log_path), text))
        print("valgrind: %d report(s) in murlane's code, test status %d" % (found, status))
        return 1 if found or status else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
