"""The type stubs as a type checker reads them for each Python 3 the package
supports (its classifiers): Debian's mypy, told that version, accepts them
and a typed use of the module, and still refuses what the module refuses.

Usage: check_stubs.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = sys.argv[1]
MYPY = ["/usr/bin/python3", "-m", "mypy", "--no-incremental", "--no-error-summary", "--no-site-packages"]

TYPED_USE = """import murlane
result = murlane.convert(murlane.DEFAULT_VOICE, "in.pho", "out.wav", 1.0)
wav: bytes = murlane.synthesize(b"a 100\\n", voice="ja", volume=2.0)
name, rate, library = murlane.voice_info("ja")
try:
    murlane.synthesize_file("in.pho", "out.wav")
except murlane.Error as e:
    print(e.stage, e.errno, e.strerror, e.line, rate + 1, name.upper(), result)
"""
# An error on each line: the positional-only parameters stay so.
MISTYPED_USE = """import murlane
murlane.convert(database=murlane.DEFAULT_VOICE, pho_path="in.pho", wav_path="out.wav", volume=1.0)
murlane.voice_info(voice="ja")
murlane.convert(murlane.DEFAULT_VOICE, "in.pho", "out.wav", "loud")
"""


def supported_versions():
    out = subprocess.check_output([sys.executable, "setup.py", "--classifiers"], cwd=ROOT)
    prefix = "Programming Language :: Python :: 3."
    return [line.split(" :: ")[-1] for line in out.decode().splitlines() if line.startswith(prefix)]


def main():
    versions = supported_versions()
    assert versions, "setup.py names no Python 3"
    work = tempfile.mkdtemp(prefix="murlane-stubs-")
    try:
        shutil.copy(os.path.join(ROOT, "module", "murlane-stubs", "__init__.pyi"), os.path.join(work, "murlane.pyi"))
        for name, text in [("typed.py", TYPED_USE), ("mistyped.py", MISTYPED_USE)]:
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        env = dict(os.environ, MYPYPATH=work)
        failed = []
        for version in versions:
            for name, expected in [("typed.py", []), ("mistyped.py", ["2", "3", "4"])]:
                proc = subprocess.Popen(MYPY + ["--python-version", version, name], cwd=work, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                out = proc.communicate()[0].decode("utf-8", "replace")
                # Where the errors are: the file and its line.
                places = sorted(set(line.split(": error:")[0] for line in out.splitlines() if ": error:" in line))
                print("mypy --python-version %s %s: errors at %s" % (version, name, ", ".join(places) or "none"))
                if places != ["%s:%s" % (name, n) for n in expected]:
                    failed.append("%s %s:\n%s" % (version, name, out))
        if failed:
            sys.exit("\n".join(failed))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
