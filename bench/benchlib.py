"""What the benchmarks share: where the build is, and the table they print."""
import os
import statistics
import sys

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


def table(title, header, rows):
    print(title)
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|")
    for row in rows:
        print("| " + " | ".join(str(c) for c in row) + " |")
    print()


median = statistics.median
