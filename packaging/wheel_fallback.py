"""A bdist_wheel command for setup.py where neither setuptools nor the wheel
package brings one, as in interpreters without a package index to fetch
`wheel` from. pip's PEP 517 build asks setuptools for a wheel, and setuptools
asks this command for the dist-info (egg2dist) and the wheel itself (run).

It builds exactly one kind of wheel: this project's, whatever the build
put in its folder (the extension module, its bundle folder, the command
and the stubs package) at the top level, for this interpreter only, with
the metadata and licence file newer setuptools would write.
"""
import base64
import hashlib
import os
import shutil
import sys
import sysconfig
import zipfile

from setuptools import Command


def _tag():
    """The wheel tag of the running interpreter, as pip expects it:
    (cp36, cp36m, linux_x86_64), (cp27, cp27mu, linux_x86_64)."""
    python = "cp%d%d" % sys.version_info[:2]
    soabi = sysconfig.get_config_var("SOABI")  # cpython-36m-x86_64-linux-gnu
    if soabi and soabi.startswith("cpython-"):
        abi = "cp" + soabi.split("-")[1]
    else:
        # Python 2 names no ABI: its build flags and its unicode width do.
        flag = sysconfig.get_config_var
        abi = python + ("d" if flag("Py_DEBUG") else "") + ("m" if flag("WITH_PYMALLOC") else "") + \
            ("u" if sys.version_info[0] == 2 and sys.maxunicode == 0x10FFFF else "")
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return python, abi, platform


from metadata import FIELDS, LICENSE_FILES, metadata_file


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def write_wheel(folder, tag, files, scripts=()):
    """The wheel of `files` (each name in the wheel with its bytes, the
    dist-info's METADATA among them) for `tag`, written into `folder` with
    its WHEEL and RECORD; `scripts` are the names that must stay executable.
    Returns its path."""
    dist_info = "%s-%s.dist-info" % (FIELDS["name"], FIELDS["version"])
    files = dict(files)
    files[dist_info + "/WHEEL"] = (
        "Wheel-Version: 1.0\nGenerator: murlane\nRoot-Is-Purelib: false\nTag: %s\n" % tag
    ).encode("ascii")
    record = [record_line(n, data) for n, data in sorted(files.items())]
    record.append(dist_info + "/RECORD,,")
    files[dist_info + "/RECORD"] = ("\n".join(record) + "\n").encode("ascii")
    if not os.path.isdir(folder):
        os.makedirs(folder)
    wheel = os.path.join(folder, "%s-%s-%s.whl" % (FIELDS["name"], FIELDS["version"], tag))
    with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in sorted(files.items()):
            # pip keeps the mode a member states: a script must run.
            member = zipfile.ZipInfo(n, date_time=(1980, 1, 1, 0, 0, 0))
            member.compress_type = zipfile.ZIP_DEFLATED
            member.external_attr = (0o100755 if n in scripts else 0o100644) << 16
            z.writestr(member, data)
    return wheel


class bdist_wheel(Command):
    description = "build a wheel of the extension module"
    # A console script comes from entry_points.txt, a script from setup's
    # scripts.
    METADATA_FILES = ["top_level.txt", "entry_points.txt"]
    user_options = [("dist-dir=", "d", "where to put the wheel")]

    def initialize_options(self):
        self.dist_dir = None

    def finalize_options(self):
        if self.dist_dir is None:
            self.dist_dir = "dist"

    def get_tag(self):
        return _tag()

    def egg2dist(self, egg_info_dir, dist_info_dir):
        if os.path.exists(dist_info_dir):
            shutil.rmtree(dist_info_dir)
        os.makedirs(dist_info_dir)
        with open(os.path.join(dist_info_dir, "METADATA"), "wb") as f:
            f.write(metadata_file(FIELDS))
        for name in self.METADATA_FILES:
            if os.path.exists(os.path.join(egg_info_dir, name)):
                shutil.copy(os.path.join(egg_info_dir, name), dist_info_dir)

    def run(self):
        self.run_command("build")
        build_lib = self.get_finalized_command("build").build_platlib
        self.run_command("egg_info")
        egg_info_dir = self.get_finalized_command("egg_info").egg_info

        name = self.distribution.get_name()
        version = self.distribution.get_version()
        tag = "-".join(self.get_tag())
        dist_info = "%s-%s.dist-info" % (name, version)
        files = {}
        for root, _, names in os.walk(build_lib):
            for n in names:
                path = os.path.join(root, n)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, build_lib).replace(os.sep, "/")] = f.read()
        files[dist_info + "/METADATA"] = metadata_file(FIELDS)
        for n in LICENSE_FILES:
            with open(n, "rb") as f:
                files[dist_info + "/" + n] = f.read()
        for n in self.METADATA_FILES:
            path = os.path.join(egg_info_dir, n)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    files[dist_info + "/" + n] = f.read()
        # Scripts go in the data folder with the "#!python" line that pip
        # makes the environment's interpreter.
        scripts = []
        for script in self.distribution.scripts or []:
            with open(script, "rb") as f:
                lines = f.read().split(b"\n", 1)
            scripts.append("%s-%s.data/scripts/%s" % (name, version, os.path.basename(script)))
            files[scripts[-1]] = b"#!python\n" + lines[1]
        write_wheel(self.dist_dir, tag, files, scripts)
