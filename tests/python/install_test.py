# -*- coding: utf-8 -*-
"""Installs murlane as a user would, into fresh environments outside the
checkout, and speaks with the bundled voice from another folder. Runs under
Python 2.7 and 3.

    python install_test.py SOURCE_DIR [wheel] [sdist]

wheel: `pip wheel` of a copy of the sources, installed into a fresh
environment. sdist: an sdist made as the README says, installed by pip into
another. Each is uninstalled again. Offline, interpreters whose own setuptools cannot serve (none, or
too old for the wheel package) get Debian's from /usr/share/python-wheels
through pip's isolated build; the others build with their own.
"""
from __future__ import print_function

import glob
import os
import shutil
import subprocess
import sys
import tempfile

DEBIAN_WHEELS = "/usr/share/python-wheels"
# Debian's pip, which knows the manylinux_2_X tags (PEP 600), run from its
# wheel by the system's Python 3; the pip of pyenv's 2.7 (19.2) and 3.6
# (18.1) predates them.
DEBIAN_PIP = ["/usr/bin/python3"] + [w + "/pip" for w in glob.glob(os.path.join(DEBIAN_WHEELS, "pip-*.whl"))[:1]]
# Debian's setuptools and wheel need Python 3.7; older interpreters build
# with their own setuptools and the project's own wheel builder.
ISOLATED = sys.version_info >= (3, 7)

PROBE = r"""
from __future__ import print_function
import glob, os, subprocess, sys
import murlane
site, pho, bin_dir = sys.argv[1:]
assert os.path.realpath(os.path.dirname(murlane.__file__)) == os.path.realpath(site), murlane.__file__
assert murlane.DEFAULT_VOICE == os.path.join(os.path.dirname(murlane.__file__), "murlane.libs", "ja.voice")
assert sorted(murlane.VOICES)[0] == "ja" and os.path.isfile(murlane.libs_engine), murlane.VOICES
assert murlane.convert(murlane.DEFAULT_VOICE, pho, "out.wav", 1.0) == 1
assert os.path.getsize("out.wav") > 44 + 22050
assert os.path.isfile(os.path.join(site, "murlane-stubs", "__init__.pyi"))
# pip 18 (Python 3.6) installs an sdist by setup.py install: egg-info.
metadata, = glob.glob(os.path.join(site, "murlane-*.dist-info", "METADATA")) + \
    glob.glob(os.path.join(site, "murlane-*.egg-info", "PKG-INFO"))
metadata = open(metadata).read()
for field in ["Version: " + murlane.__version__, "License: MIT", "Requires-Python: >=2.7",
              "Description-Content-Type: text/markdown", "# murlane"]:
    assert field in metadata, field
command = os.path.join(bin_dir, "murlane")
out = subprocess.check_output([command, "--version"]).decode("ascii")
assert out.strip() == "murlane " + murlane.__version__, out
subprocess.check_call([command, pho, "command.wav"])
assert open("command.wav", "rb").read() == open("out.wav", "rb").read()
print("installed and spoke:", murlane.__file__)
""".replace("murlane.libs_engine", 'os.path.join(site, "murlane.libs", "libmbrola.so")')


# Debian's mypy (python3-mypy), to see that type checkers find the stubs of
# an installed murlane. Version 1.0 asks the interpreter for its folders
# with a script that Python 3.12 and later cannot run, and targets 3.7 and
# later.
TYPE_CHECKED = (3, 7) <= sys.version_info < (3, 12)
MYPY = ["/usr/bin/python3", "-m", "mypy", "--no-incremental", "--no-error-summary"]
TYPED_USE = """import murlane
result = murlane.convert(murlane.DEFAULT_VOICE, "in.pho", "out.wav", 1.0)
if result is not None:
    print(result + 1, murlane.VOICES["ja"].upper(), murlane.__version__.split("."))
"""
# Found stubs make this one error, not a complaint about missing stubs.
MISTYPED_USE = """import murlane
murlane.convert(murlane.DEFAULT_VOICE, "in.pho", "out.wav", "loud")
"""


def check_types(env, work):
    for name, program, status, words in [("typed.py", TYPED_USE, 0, ""),
                                         ("mistyped.py", MISTYPED_USE, 1, 'Argument 4 to "convert"')]:
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write(program)
        proc = subprocess.Popen(MYPY + ["--python-executable", env.python, path], cwd=work,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = proc.communicate()[0].decode("utf-8", "replace")
        print("mypy", name, out)
        assert proc.returncode == status and words in out and "stub" not in out, out


def run(command, **kwargs):
    print("$", " ".join(command))
    sys.stdout.flush()
    subprocess.check_call(command, **kwargs)


def pip(python, *args):
    return [python, "-m", "pip", "--disable-pip-version-check", "--no-cache-dir"] + list(args)


def offline_build():
    if ISOLATED:
        return ["--no-index", "--find-links", DEBIAN_WHEELS]
    return ["--no-index", "--no-build-isolation"]


class Environment(object):
    """A fresh environment: a venv on Python 3; on Python 2.7, which has
    no venv, a user base of its own (PYTHONUSERBASE), as the README says."""

    def __init__(self, folder):
        self.folder = folder
        self.bin = os.path.join(folder, "bin")
        if sys.version_info[0] >= 3:
            run([sys.executable, "-m", "venv", folder])
            self.python = os.path.join(self.bin, "python")
            self.site = subprocess.check_output(
                [self.python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"]
            ).decode().strip()
            self.env = dict(os.environ)
        else:
            self.python = sys.executable
            self.site = os.path.join(folder, "lib", "python2.7", "site-packages")
            self.env = dict(os.environ, PYTHONUSERBASE=folder)
            self.env.pop("PYTHONNOUSERSITE", None)

    def install(self, *what):
        where = [] if sys.version_info[0] >= 3 else ["--user"]
        run(pip(self.python, "install") + where + list(what), env=self.env)

    def knows_pep600(self):
        out = subprocess.check_output(pip(self.python, "--version"), env=self.env).decode()
        return tuple(int(n) for n in out.split()[1].split(".")[:2]) >= (20, 3)

    def install_wheel(self, wheel, work):
        """The wheel as pip installs it. A pip that predates the manylinux_2_X
        tags cannot read this one's: Debian's pip says whether it takes the
        wheel for this interpreter, and this one's pip installs the same
        files under the tag it knows."""
        if self.knows_pep600():
            return self.install("--no-index", wheel)
        python, abi, platform_tag = os.path.basename(wheel)[:-len(".whl")].split("-")[2:]
        run(DEBIAN_PIP + [
            "install", "--disable-pip-version-check", "--dry-run", "--no-index", "--no-deps", "--only-binary=:all:",
            "--target", os.path.join(work, "unused"), "--platform", platform_tag,
            "--implementation", "cp", "--python-version", python[2:], "--abi", abi, wheel])
        retagged = os.path.join(work, os.path.basename(wheel).replace(platform_tag, "linux_x86_64"))
        shutil.copy(wheel, retagged)
        self.install("--no-index", retagged)

    def probe(self, pho, cwd):
        run([self.python, "-c", PROBE, self.site, pho, self.bin], cwd=cwd, env=self.env)

    def uninstall(self):
        """pip uninstall leaves nothing of murlane behind."""
        run(pip(self.python, "uninstall", "-y", "murlane"), env=self.env)
        left = [os.path.join(folder, name) for folder in (self.site, self.bin) if os.path.isdir(folder)
                for name in os.listdir(folder) if name.startswith("murlane")]
        assert not left, left


def elf(command, path):
    return subprocess.check_output(["readelf", "-W", command, path]).decode("ascii", "replace")


def check_policy(wheel, folder, source):
    """The wheel's tag names the oldest manylinux policy that all of its ELF
    files meet, by what they need of the system; none needs libpython, which
    the interpreter that imports the module has, however it was built."""
    sys.path.insert(0, os.path.join(source, "packaging"))
    import manylinux
    files = [os.path.join(root, name) for root, _, names in os.walk(folder) for name in names]
    binaries = sorted(f for f in files if manylinux.is_elf(f))
    assert len(binaries) == 2, binaries  # the module and the engine
    for path in binaries:
        needed, versions = manylinux.requirements(path)
        print(os.path.basename(path), "needs", " ".join(needed + versions))
        assert needed and not [n for n in needed if n.startswith("libpython")], (path, needed)
    policy = manylinux.oldest_policy(binaries)
    assert policy is not None
    tag = os.path.basename(wheel)[:-len(".whl")].split("-", 2)[2]
    assert tag.endswith("-" + policy + "_x86_64"), (tag, policy)
    with open(glob.glob(os.path.join(folder, "murlane-*.dist-info", "WHEEL"))[0]) as f:
        assert "Tag: %s\n" % tag in f.read()


def check_wheel(wheel, source, work):
    """What an index expects of a wheel: the licence and metadata of the
    current kind, a manylinux tag its binaries meet, and binaries stripped
    that search no builder's folder."""
    import zipfile
    folder = os.path.join(work, "unpacked")
    with zipfile.ZipFile(wheel) as z:
        z.extractall(folder)
    dist_info, = glob.glob(os.path.join(folder, "murlane-*.dist-info"))
    with open(os.path.join(dist_info, "LICENSE"), "rb") as f, open(os.path.join(source, "LICENSE"), "rb") as g:
        assert f.read() == g.read()
    with open(os.path.join(dist_info, "METADATA"), "rb") as f:
        head = f.read().decode("utf-8").split("\n\n")[0]
    for field in ["Metadata-Version: 2.1", "Summary: ", "License-File: LICENSE", "Requires-Python: ",
                  "Classifier: Operating System :: Microsoft :: Windows", "Home-page: https://",
                  "Author: ", "Project-URL: Source, https://", "Classifier: License :: OSI Approved :: MIT"]:
        assert field in head, (field, head)
    assert "UNKNOWN" not in head and "Description:" not in head, head
    check_policy(wheel, folder, source)
    module, = glob.glob(os.path.join(folder, "murlane*.so"))
    engine = os.path.join(folder, "murlane.libs", "libmbrola.so")
    for path, paths in [(module, ["(RUNPATH)            Library runpath: [$ORIGIN:$ORIGIN/murlane.libs]"]),
                        (engine, [])]:
        found = [line.strip().split(" ", 1)[1].strip() for line in elf("-d", path).splitlines()
                 if "(RPATH)" in line or "(RUNPATH)" in line]
        assert found == paths, (path, found)
        sections = elf("-S", path)
        assert ".symtab" not in sections and ".debug_" not in sections, (path, sections)


def copy_sources(source, tree):
    """The checkout without its build folders: the sdist made from it holds
    only what MANIFEST.in names, so installing that sdist checks the list."""
    shutil.copytree(source, tree, ignore=shutil.ignore_patterns(
        ".git", "build*", "*.pyc", "__pycache__", "*.egg-info", "dist"))


def make_sdist(tree, dist):
    """The sdist, made as the README says: Debian's pyproject-build
    (python3-build), whose isolated build gets Debian's setuptools and wheel
    from pip pointed at their folder."""
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_FIND_LINKS=DEBIAN_WHEELS)
    run(["pyproject-build", "--sdist", "--outdir", dist, "."], cwd=tree, env=env)
    sdist, = glob.glob(os.path.join(dist, "*.tar.gz"))
    return sdist


def main():
    source = os.path.abspath(sys.argv[1])
    kinds = sys.argv[2:] or ["wheel", "sdist"]
    pho = os.path.join(source, "examples", "greetings.pho")
    work = tempfile.mkdtemp(prefix="murlane-install-")
    try:
        tree = os.path.join(work, "src")
        copy_sources(source, tree)
        dist = os.path.join(work, "dist")
        if "wheel" in kinds:
            run(pip(sys.executable, "wheel", "--no-deps", "-w", dist) + offline_build() + ["."], cwd=tree)
            wheel, = glob.glob(os.path.join(dist, "*.whl"))
            check_wheel(wheel, source, work)
            # A space in its path: the command's launcher must start all the same.
            env = Environment(os.path.join(work, "wheel env"))
            env.install_wheel(wheel, work)
            env.probe(pho, work)
            if TYPE_CHECKED:
                check_types(env, work)
            env.uninstall()
        if "sdist" in kinds:
            sdist = make_sdist(tree, dist)
            env = Environment(os.path.join(work, "sdist-env"))
            env.install(*(offline_build() + [sdist]))
            env.probe(pho, work)
            env.uninstall()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
