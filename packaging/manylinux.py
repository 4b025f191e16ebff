"""Which manylinux policy (PEP 600) a wheel's ELF files meet: the oldest
whose libraries and symbol versions cover what every one of them needs.

The table is the x86_64 part of the published policy (auditwheel's
manylinux-policy.json; PEP 599 for manylinux2014): for each family of
symbol versions the newest one allowed (the published lists hold every
version up to it), with the few versions that are names, not numbers, and
the libraries a binary may name in NEEDED. Runs under Python 2.7 and 3.
"""
import re
import subprocess

_SYSTEM = ["libgcc_s.so.1", "libstdc++.so.6", "libm.so.6", "libanl.so.1", "libdl.so.2", "librt.so.1",
           "libc.so.6", "libnsl.so.1", "libutil.so.1", "libpthread.so.0", "libX11.so.6", "libXext.so.6",
           "libXrender.so.1", "libICE.so.6", "libSM.so.6", "libGL.so.1", "libgobject-2.0.so.0",
           "libgthread-2.0.so.0", "libglib-2.0.so.0", "libresolv.so.2", "libz.so.1", "libatomic.so.1"]
_WITH_EXPAT = _SYSTEM + ["libexpat.so.1"]
_WITH_MVEC = _WITH_EXPAT + ["libmvec.so.1"]

# Oldest first: name, newest GLIBC, GLIBCXX, CXXABI and GCC, the named
# versions allowed beside them, and the libraries.
POLICIES = [
    ("manylinux_2_5", "2.5", "3.4.8", "1.3.1", "4.2.0", [], _SYSTEM),
    ("manylinux_2_12", "2.12", "3.4.13", "1.3.3", "4.3.0", [], _WITH_EXPAT),
    ("manylinux_2_17", "2.17", "3.4.19", "1.3.7", "4.8.0", ["CXXABI_TM_1"], _WITH_EXPAT),
    ("manylinux_2_24", "2.24", "3.4.22", "1.3.10", "4.8.0", ["CXXABI_TM_1", "CXXABI_FLOAT128"], _WITH_MVEC),
    ("manylinux_2_26", "2.26", "3.4.22", "1.3.10", "4.8.0", ["CXXABI_TM_1", "CXXABI_FLOAT128"], _WITH_MVEC),
    ("manylinux_2_27", "2.27", "3.4.24", "1.3.11", "7.0.0", ["CXXABI_TM_1", "CXXABI_FLOAT128"], _WITH_MVEC),
    ("manylinux_2_28", "2.28", "3.4.24", "1.3.11", "7.0.0", ["CXXABI_TM_1", "CXXABI_FLOAT128"], _WITH_MVEC),
    ("manylinux_2_31", "2.31", "3.4.28", "1.3.12", "7.0.0", ["CXXABI_TM_1", "CXXABI_FLOAT128"], _WITH_MVEC),
    ("manylinux_2_34", "2.34", "3.4.29", "1.3.13", "7.0.0", ["CXXABI_TM_1", "CXXABI_FLOAT128"], _WITH_MVEC),
    ("manylinux_2_35", "2.35", "3.4.30", "1.3.13", "12.0.0", ["CXXABI_TM_1", "CXXABI_FLOAT128"], _WITH_MVEC),
]
FAMILIES = ("GLIBC", "GLIBCXX", "CXXABI", "GCC")

# The dynamic loader, which every process has mapped already; auditwheel
# allows it under every policy.
LOADER = "ld-linux-x86-64.so.2"


def _number(version):
    return tuple(int(part) for part in version.split("."))


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def requirements(path):
    """What an ELF file asks of the system: the libraries in its NEEDED and
    the symbol versions it needs of them (GLIBC_2.34, ...)."""
    def readelf(option):
        return subprocess.check_output(["readelf", "-W", option, path]).decode("ascii", "replace")
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf("-d"))
    versions = readelf("-V")
    versions = versions[versions.find("Version needs"):] if "Version needs" in versions else ""
    return needed, sorted(set(re.findall(r"Name: (\S+)\s+Flags", versions)))


def meets(policy, needed, versions, inside=()):
    """Whether a file with these requirements meets `policy`; the names in
    `inside` are the wheel's own libraries."""
    name, glibc, glibcxx, cxxabi, gcc, named, libraries = policy
    newest = dict(zip(FAMILIES, (glibc, glibcxx, cxxabi, gcc)))
    for library in needed:
        if library not in libraries and library != LOADER and library not in inside:
            return False
    for version in versions:
        family, _, number = version.partition("_")
        if version in named:
            continue
        if family not in newest or not re.match(r"^\d+(\.\d+)*$", number):
            return False
        if _number(number) > _number(newest[family]):
            return False
    return True


def oldest_policy(files):
    """The oldest policy every one of the ELF files meets, or None; the files'
    own names count as libraries of the wheel."""
    import os
    inside = set(os.path.basename(f) for f in files)
    found = [requirements(f) for f in files]
    for policy in POLICIES:
        if all(meets(policy, needed, versions, inside) for needed, versions in found):
            return policy[0]
    return None
