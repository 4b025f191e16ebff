"""What the benchmarks share: where the build is, and the table they print."""
import argparse
import contextlib
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("MURLANE_BUILD_DIR", os.path.join(ROOT, "build"))
VOICE = os.path.join(ROOT, "voices", "ja.voice")
EXAMPLE = os.path.join(ROOT, "examples", "greetings.pho")
ENGINE = os.path.join(BUILD, "engine", "libmbrola.so")


def module_dir():
    """The build's module for this interpreter, put first on sys.path."""
    folder = os.path.join(BUILD, "python", sys.version.split()[0])
    if not os.path.isdir(folder):
        sys.exit("no module built for Python %s in %s: build first (bash scripts/test.sh)"
                 % (sys.version.split()[0], BUILD))
    if folder not in sys.path:
        sys.path.insert(0, folder)
    return folder


def arguments(doc, runs, **extra):
    """The command line every benchmark takes: --runs, and any `extra`
    option given as name=(type, default)."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--runs", type=int, default=runs)
    for name, (kind, default) in extra.items():
        parser.add_argument("--" + name, type=kind, default=default)
    return parser.parse_args()


def ensure_program(name):
    """Installs Debian's package `name`, whose program has the same name,
    unless that program is on the path."""
    if shutil.which(name):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", name], check=True)


@contextlib.contextmanager
def work_folder():
    """A temporary folder for the run's files, removed afterwards."""
    folder = tempfile.mkdtemp(prefix="murlane-bench-")
    try:
        yield folder
    finally:
        shutil.rmtree(folder)


def machine():
    """The processor, its cores and the system, for a table's title."""
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, %s %s, Python %s" % (model, os.cpu_count(), platform.system(), platform.machine(),
                                               platform.python_version())


def spread(values, form):
    """The lowest and the highest of the runs' figures."""
    return (form + " to " + form) % (min(values), max(values))


def table(title, header, rows):
    print(title)
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|")
    for row in rows:
        print("| " + " | ".join(str(c) for c in row) + " |")
    print()


median = statistics.median
