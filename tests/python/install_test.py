# -*- coding: utf-8 -*-
"""Installs murlane with pip, as a user would, into a folder of its own, and
imports it from another folder. Runs under Python 2.7 and 3.

    python install_test.py SOURCE_DIR

A copy of the sources is installed, so that several interpreters can run
this at once without sharing pip's build files.
"""
from __future__ import print_function

import os
import shutil
import subprocess
import sys
import tempfile

SOURCES = ["platform", "synth", "convert", "module", "engine", "setup.py"]


def main():
    source = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="murlane-install-")
    try:
        tree = os.path.join(work, "src")
        os.mkdir(tree)
        for name in SOURCES:
            path = os.path.join(source, name)
            copy = shutil.copytree if os.path.isdir(path) else shutil.copy
            copy(path, os.path.join(tree, name))
        site = os.path.join(work, "site")
        subprocess.check_call([sys.executable, "-m", "pip", "install", "--no-build-isolation",
                               "--no-index", "--target", site, "."], cwd=tree)
        probe = (
            "import os, murlane\n"
            "folder = os.path.dirname(murlane.__file__)\n"
            "assert folder == %r, murlane.__file__\n"
            "assert os.path.exists(os.path.join(folder, 'murlane.pyi'))\n"
            "assert murlane.convert('voice', 'absent.pho', 'out.wav', 1.0) is None\n"
            "assert murlane.convert(%r, %r, 'out.wav', 1.0) == 1\n"
            "print('imported', murlane.__file__)\n"
            % (site, os.path.join(source, "voices", "ja.voice"), os.path.join(source, "examples", "greetings.pho")))
        env = dict(os.environ, PYTHONPATH=site)
        subprocess.check_call([sys.executable, "-c", probe], cwd=work, env=env)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
