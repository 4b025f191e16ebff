"""A Windows wheel as pip takes it: every file RECORD lists with its hash and
size, and nothing else in it; installed by pip for the win32 platform into a
folder, with the module, the engine, the voices, the command and the stubs;
the module importing from the interpreter only the DLL named (python3.dll
for the one Python 3 module, not a python3X.dll); the binaries the very
ones the module's test loaded from MODULE_FOLDER.

    python wheel_test.py WHEEL PYTHON_DLL MODULE_FOLDER
"""
from __future__ import print_function

import base64
import csv
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
from install_test import DEBIAN_PIP  # noqa: E402

OBJDUMP = "i686-w64-mingw32-objdump"


def check_record(wheel):
    with zipfile.ZipFile(wheel) as z:
        names = set(z.namelist())
        record_name, = [n for n in names if n.endswith(".dist-info/RECORD")]
        rows = list(csv.reader(io.StringIO(z.read(record_name).decode("utf-8"))))
        listed = set()
        for name, digest, size in rows:
            listed.add(name)
            if name == record_name:
                assert digest == "" and size == "", name
                continue
            data = z.read(name)
            algorithm, _, value = digest.partition("=")
            actual = base64.urlsafe_b64encode(hashlib.new(algorithm, data).digest()).rstrip(b"=").decode()
            assert algorithm == "sha256" and value == actual and int(size) == len(data), (name, digest, size)
        assert listed == names, names ^ listed


def install(wheel, target):
    """pip's own check of the tags: cp27-cp27m-win32 for Python 2.7, and the
    abi3 wheel for the Python 3 it was built for and the newest."""
    python, abi = os.path.basename(wheel)[:-len(".whl")].split("-")[2:4]
    versions = ["3.13", "3.6"] if abi == "abi3" else [python[2] + "." + python[3:]]
    for version in versions:
        if os.path.isdir(target):
            shutil.rmtree(target)
        subprocess.check_call(DEBIAN_PIP + [
            "install", "--disable-pip-version-check", "--no-index", "--no-deps", "--only-binary=:all:",
            "--target", target, "--platform", "win32", "--implementation", "cp", "--python-version", version,
            "--abi", "none" if abi == "abi3" else abi, wheel])


def main():
    wheel, python_dll, module_folder = sys.argv[1:]
    check_record(wheel)
    work = tempfile.mkdtemp(prefix="murlane-windows-wheel-")
    try:
        site = os.path.join(work, "site-packages")
        install(wheel, site)
        for name in ["murlane.pyd", "murlane.libs/mbrola.dll", "murlane.libs/ja.voice", "murlane.libs/ja-jp2.voice",
                     "murlane_cli.py", "murlane-stubs/__init__.pyi"]:
            assert os.path.isfile(os.path.join(site, name)), name
        for name in ["murlane.pyd", "murlane.libs/mbrola.dll"]:
            with open(os.path.join(site, name), "rb") as f, open(os.path.join(module_folder, name), "rb") as g:
                assert f.read() == g.read(), name
        dist_info, = [n for n in os.listdir(site) if n.endswith(".dist-info")]
        with open(os.path.join(site, dist_info, "entry_points.txt")) as f:
            assert "murlane = murlane_cli:main" in f.read()
        with io.open(os.path.join(site, dist_info, "METADATA"), encoding="utf-8") as f:
            metadata = f.read()
        for field in ["Home-page: https://", "Author: ", "License: MIT", "Requires-Python: >=2.7"]:
            assert field in metadata, field
        dump = subprocess.check_output([OBJDUMP, "-p", os.path.join(site, "murlane.pyd")]).decode("ascii", "replace")
        dlls = sorted(set(line.split(":", 1)[1].strip() for line in dump.splitlines() if "DLL Name:" in line))
        print("murlane.pyd imports from", ", ".join(dlls))
        pythons = [d for d in dlls if d.lower().startswith("python")]
        assert pythons == [python_dll], dlls
    finally:
        shutil.rmtree(work)
    print("installed:", os.path.basename(wheel))


if __name__ == "__main__":
    main()
