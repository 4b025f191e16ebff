"""What the packages say about murlane, and what they hold beside the
binaries: setup.py gives these to setuptools, and the Windows wheels, which
are put together without it, write them the same way. Runs under Python 2.7
and 3; paths are the source folder's.
"""
import io
import os

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_project(path=os.path.join(SOURCE, "project.txt")):
    """project.txt's names, each with the list of values indented under it."""
    project, name = {}, None
    with io.open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.lstrip().startswith("#"):
                if line[0].isspace():
                    project[name].append(str(line.strip()))  # Python 2: not unicode
                else:
                    name = line.strip().rstrip(":")
                    project[name] = []
    return project


PROJECT = read_project()
HOME = PROJECT["home_page"][0]

with io.open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as _f:
    README = _f.read()

# setup()'s own arguments for the metadata.
FIELDS = dict(
    name="murlane",
    version=PROJECT["version"][0],
    description="Turns pho phoneme files into WAV files through a diphone speech synthesizer",
    long_description=README,
    long_description_content_type="text/markdown",
    license="MIT",
    url=HOME,
    project_urls={"Source": HOME, "Issues": HOME + "/issues"},
    author="the murlane developers",
    keywords="speech synthesis, text to speech, Japanese, pho, diphone, WAV",
    python_requires=">=2.7, !=3.0.*, !=3.1.*, !=3.2.*, !=3.3.*, !=3.4.*, !=3.5.*",
    classifiers=[
        "Development Status :: 4 - Beta",
        "Intended Audience :: Developers",
        "License :: OSI Approved :: MIT License",
        "Programming Language :: C++",
        "Programming Language :: Python :: 2",
        "Programming Language :: Python :: 2.7",
        "Programming Language :: Python :: 3",
    ] + ["Programming Language :: Python :: 3.%d" % minor for minor in range(6, 14)] + [
        "Programming Language :: Python :: Implementation :: CPython",
        "Operating System :: POSIX :: Linux",
        "Operating System :: Microsoft :: Windows",
        "Topic :: Multimedia :: Sound/Audio :: Speech",
        "Natural Language :: Japanese",
    ],
)

# The Python files beside the module: the command and the type stubs, from
# module/.
PYTHON_FILES = dict(
    package_dir={"": "module"},
    py_modules=["murlane_cli"],
    packages=["murlane", "murlane-stubs"],
    package_data={"murlane-stubs": ["__init__.pyi"]},
)
# The command, through the launcher pip writes for an entry point: an .exe
# on Windows; elsewhere a script that starts from any folder, a /bin/sh one
# where the interpreter's path holds a space or is too long for #!.
COMMAND = {"console_scripts": ["murlane = murlane_cli:main"]}
LICENSE_FILES = ["LICENSE"]


def metadata_file(fields=FIELDS):
    """METADATA in version 2.1, with the fields given; what newer setuptools
    writes (older ones write fields of an older kind, with "UNKNOWN" for
    what is not given)."""
    keywords = fields.get("keywords")
    head = [("Metadata-Version", "2.1"), ("Name", fields["name"]), ("Version", fields["version"]),
            ("Summary", fields.get("description")), ("Home-page", fields.get("url")),
            ("Author", fields.get("author")), ("License", fields.get("license")),
            ("Keywords", ",".join(k.strip() for k in keywords.split(",")) if keywords else None)]
    head += [("Project-URL", "%s, %s" % item) for item in sorted((fields.get("project_urls") or {}).items())]
    head += [("Classifier", c) for c in fields.get("classifiers", [])]
    head += [("Requires-Python", fields.get("python_requires")),
             ("Description-Content-Type", fields.get("long_description_content_type"))]
    head += [("License-File", name) for name in LICENSE_FILES]
    text = u"".join(u"%s: %s\n" % (k, v) for k, v in head if v)
    body = fields.get("long_description") or u""
    if not isinstance(body, type(u"")):
        body = body.decode("utf-8")
    return (text + u"\n" + body).encode("utf-8")
