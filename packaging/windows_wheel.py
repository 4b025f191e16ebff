"""Puts a Windows wheel together from a cross-built module: murlane.pyd and
the bundle folder beside it (the engine and the voices), with the command,
the stubs and the metadata setup.py gives, as pip installs them.

    python windows_wheel.py TAG MODULE_FOLDER WHEEL_FOLDER

TAG is the wheel's: cp27-cp27m-win32, or cp36-abi3-win32 for the module
built against the limited API, which every Python 3 from 3.6 imports.
Prints the wheel's path. Runs under Python 2.7 and 3.
"""
import os
import sys

from metadata import COMMAND, FIELDS, LICENSE_FILES, PROJECT, PYTHON_FILES, SOURCE, metadata_file
from wheel_fallback import write_wheel


def python_files():
    """The command and the stubs, named as in the wheel, from setup's lists."""
    root = os.path.join(SOURCE, PYTHON_FILES["package_dir"][""])
    files = [name + ".py" for name in PYTHON_FILES["py_modules"]]
    for package in PYTHON_FILES["packages"]:
        files += ["%s/%s" % (package, n) for n in PYTHON_FILES["package_data"].get(package, [])]
    return [(name, os.path.join(root, *name.split("/"))) for name in files]


def main():
    tag, module_folder, wheel_folder = sys.argv[1:]
    bundle = PROJECT["bundle_folder"][0]
    files = [("murlane.pyd", os.path.join(module_folder, "murlane.pyd"))]
    files += [("%s/%s" % (bundle, n), os.path.join(module_folder, bundle, n))
              for n in sorted(os.listdir(os.path.join(module_folder, bundle)))]
    files += python_files()
    contents = {}
    for name, path in files:
        with open(path, "rb") as f:
            contents[name] = f.read()
    dist_info = "%s-%s.dist-info" % (FIELDS["name"], FIELDS["version"])
    contents[dist_info + "/METADATA"] = metadata_file()
    for name in LICENSE_FILES:
        with open(os.path.join(SOURCE, name), "rb") as f:
            contents[dist_info + "/" + name] = f.read()
    contents[dist_info + "/entry_points.txt"] = "".join(
        "[%s]\n%s\n" % (group, "\n".join(lines)) for group, lines in sorted(COMMAND.items())).encode("ascii")
    contents[dist_info + "/top_level.txt"] = b"murlane\nmurlane_cli\n"
    print(write_wheel(wheel_folder, tag, contents))


if __name__ == "__main__":
    main()
