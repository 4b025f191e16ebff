#!/usr/bin/env python3
"""Convert's own cost, this build beside another: murlane.convert on a
one-line pho file with each build's bundled engine and voice, the system
calls one call makes and the calls a second, each build in a process of its
own, taking turns.

    python3 bench/convert_calls.py --baseline OTHER_BUILD [--runs N] [--calls N]

OTHER_BUILD is the build folder of another tree (an earlier commit built
with scripts/test.sh, or cmake as it does). The system calls are counted by
strace (-f -c) as the difference between a process that converts once and
one that converts --calls times more, divided by those calls; "n/a" where
strace is not installed. Calls a second are the median over the runs, with
the lowest and the highest run, by the clock and by the CPU time of the
converting process; the ratio's spread is that of the runs' own ratios.
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import time

from benchlib import BUILD, arguments, machine, median, spread, table, work_folder

PHO = b"a 50 0 120 100 110\n"


def module_of(build):
    folder = os.path.join(os.path.abspath(build), "python", sys.version.split()[0])
    if not os.path.isdir(folder):
        sys.exit("no module built for Python %s in %s" % (sys.version.split()[0], build))
    return folder


def measure(folder, pho, wav, calls):
    """In the child: one conversion to warm up, then `calls` more; prints
    the calls per second by the clock and by CPU time."""
    sys.path.insert(0, folder)
    import murlane

    def cpu():
        usage = resource.getrusage(resource.RUSAGE_SELF)
        return usage.ru_utime + usage.ru_stime

    if murlane.convert(murlane.DEFAULT_VOICE, pho, wav, 1.0) != 1:
        raise SystemExit("a conversion failed")
    clock, used = time.perf_counter(), cpu()
    for _ in range(calls):
        if murlane.convert(murlane.DEFAULT_VOICE, pho, wav, 1.0) != 1:
            raise SystemExit("a conversion failed")
    if calls:
        print(calls / (time.perf_counter() - clock), calls / max(cpu() - used, 1e-9))


def child(folder, pho, wav, calls, prefix=()):
    # The bundled engine, as a user's: no library from the build's search path.
    env = dict(os.environ, LD_LIBRARY_PATH="")
    return subprocess.check_output(list(prefix) + [sys.executable, os.path.abspath(__file__), "--child", folder,
                                                   "--pho", pho, "--wav", wav, "--calls", str(calls)], env=env)


def system_calls(folder, pho, wav, work, calls):
    """System calls of one conversion: strace's totals for `calls` more
    conversions than a process that converts once, divided by them."""
    if shutil.which("strace") is None:
        return None
    totals = []
    for n in (0, calls):
        log = os.path.join(work, "strace.txt")
        child(folder, pho, wav, n, ["strace", "-f", "-c", "-o", log])
        with open(log) as f:
            totals.append(int(re.search(r"^100\.00\s+\S+\s+\S+\s+(\d+)", f.read(), re.M).group(1)))
    return (totals[1] - totals[0]) / float(calls)


def main():
    args = arguments(__doc__, runs=5, calls=(int, 2000), baseline=(str, ""), child=(str, ""), pho=(str, ""),
                     wav=(str, ""))
    if args.child:
        return measure(args.child, args.pho, args.wav, args.calls)
    if not args.baseline:
        sys.exit("--baseline OTHER_BUILD: the build to measure this one beside")
    builds = [("baseline (%s)" % args.baseline, module_of(args.baseline)), ("this build", module_of(BUILD))]
    with work_folder() as work:
        pho = os.path.join(work, "one.pho")
        with open(pho, "wb") as f:
            f.write(PHO)
        wavs = [os.path.join(work, "%d.wav" % i) for i in range(len(builds))]
        counts = [system_calls(folder, pho, wav, work, 100) for (_, folder), wav in zip(builds, wavs)]
        rates = [([], []) for _ in builds]
        for _ in range(args.runs):
            for (_, folder), wav, rate in zip(builds, wavs, rates):
                clock, cpu = child(folder, pho, wav, args.calls).split()
                rate[0].append(float(clock))
                rate[1].append(float(cpu))
        outputs = set()
        for wav in wavs:
            with open(wav, "rb") as f:
                outputs.add(len(f.read()))

    def figure(values, form):
        return (form + " (%s)") % (median(values), spread(values, form))

    rows = [[label, "n/a" if count is None else "%.1f" % count, figure(rate[0], "%.0f"), figure(rate[1], "%.0f")]
            for (label, _), count, rate in zip(builds, counts, rates)]
    ratio = [figure([b / a for a, b in zip(rates[0][which], rates[1][which])], "%.2f") for which in (0, 1)]
    rows.append(["ratio this / baseline (goal >= 1.5)", "", ratio[0], ratio[1]])
    table("Convert's cost: one-line pho file, bundled engine, median (lowest to highest) of %d runs of %d calls; "
          "WAV lengths %s; %s" % (args.runs, args.calls, sorted(outputs), machine()),
          ["build", "system calls a call (goal <= 12)", "calls a second, clock", "by CPU time"], rows)


if __name__ == "__main__":
    main()
