#!/usr/bin/env python3
"""Start-up: scripts run the command once per file, as they run the
synthesizer's own program. `murlane IN.pho OUT.wav` from a fresh virtual
environment, beside `python -c pass` from the same environment and, where
the build has it (configured with the real synthesizer), the synthesizer's
own program on the same file with jp1; the commands take turns.

    python3 bench/startup.py [--runs N] [--pho FILE]

The environment is made in a temporary folder and the project installed
into it with pip, offline (Debian's setuptools and wheel), as the README
says; that takes a minute. The pho file defaults to jp1's TEST/x.pho from
../shared/synth when it is there, else the bundled example. Prints the
wall-clock milliseconds of each command (median, lowest to highest run) and
the ratio of murlane to the bare interpreter, run by run (goal <= 2). Then
`murlane --text TEXT OUT.wav` beside `murlane TEXT.pho OUT.wav` with the pho
text_to_pho makes of the same text (goal <= 1.25), and the modules of
argparse, tempfile and shutil that `-X importtime` shows either importing
(goal: none).
"""
import os
import subprocess
import sys
import time

from benchlib import BUILD, EXAMPLE, ROOT, arguments, machine, median, spread, table, work_folder

JP1 = os.path.join(os.path.dirname(ROOT), "shared", "synth", "voices", "jp1")
PROGRAM = os.path.join(BUILD, "tests", "real", "mbrola", "Bin", "mbrola")
WHEELS = "/usr/share/python-wheels"
TEXT = u"今日は晴れです。"
HEAVY = ("argparse", "tempfile", "shutil")


def fresh_environment(work):
    """A virtual environment with the project installed, as a user makes it."""
    venv = os.path.join(work, "venv")
    subprocess.check_call([sys.executable, "-m", "venv", venv])
    python = os.path.join(venv, "bin", "python")
    subprocess.check_call([python, "-m", "pip", "install", "--quiet", "--no-index", "--find-links", WHEELS, ROOT],
                          cwd=work)
    return python, os.path.join(venv, "bin", "murlane")


def wall_ms(command, cwd):
    start = time.perf_counter()
    subprocess.check_call(command, cwd=cwd, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


def main():
    default_pho = os.path.join(JP1, "TEST", "x.pho")
    args = arguments(__doc__, runs=30, pho=(str, default_pho if os.path.isfile(default_pho) else EXAMPLE))
    with work_folder() as work:
        python, murlane = fresh_environment(work)
        text_pho = os.path.join(work, "text.pho")
        subprocess.check_call([python, "-c", "import murlane, sys; open(sys.argv[1], 'w').write("
                               "murlane.text_to_pho(sys.argv[2]))", text_pho, TEXT])
        out = os.path.join(work, "out.wav")
        commands = [
            ("murlane IN.pho OUT.wav (bundled voice)", [murlane, args.pho, out]),
            ("python -c pass", [python, "-c", "pass"]),
            ("murlane --text %s OUT.wav" % TEXT, [murlane, "--text", TEXT, out]),
            ("murlane TEXT.pho OUT.wav, the same speech", [murlane, text_pho, out]),
        ]
        if os.path.isfile(PROGRAM) and os.path.isfile(os.path.join(JP1, "jp1")):
            commands.append(("the synthesizer's own program, jp1",
                             [PROGRAM, os.path.join(JP1, "jp1"), args.pho, os.path.join(work, "own.wav")]))
        times = {label: [] for label, _ in commands}
        for label, command in commands:  # once each, to warm the caches
            wall_ms(command, work)
        for _ in range(args.runs):
            for label, command in commands:
                times[label].append(wall_ms(command, work))
        imported = set()
        for _, command in commands[2:4]:
            timing = subprocess.run([python, "-X", "importtime"] + command, cwd=work, stderr=subprocess.PIPE,
                                    check=True).stderr.decode()
            imported |= {line.split("|")[-1].strip() for line in timing.splitlines() if "|" in line} & set(HEAVY)
    rows = [[label, "%.1f" % median(times[label]), spread(times[label], "%.1f")] for label, _ in commands]
    ours, bare = commands[0][0], commands[1][0]
    ratios = [a / b for a, b in zip(times[ours], times[bare])]
    rows.append(["ratio murlane / python -c pass (goal <= 2)", "%.2f" % median(ratios), spread(ratios, "%.2f")])
    text, pho = commands[2][0], commands[3][0]
    ratios = [a / b for a, b in zip(times[text], times[pho])]
    rows.append(["ratio --text / the same speech's pho (goal <= 1.25)", "%.2f" % median(ratios),
                 spread(ratios, "%.2f")])
    rows.append(["of %s, imported by either (goal: none)" % ", ".join(HEAVY), ", ".join(sorted(imported)) or "none",
                 ""])
    table("Start-up: wall-clock ms per run of %s, median of %d runs; %s"
          % (os.path.basename(args.pho), args.runs, machine()),
          ["command", "ms", "lowest to highest run"], rows)


if __name__ == "__main__":
    main()
