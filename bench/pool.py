#!/usr/bin/env python3
"""The command's pool: what its parent spends a file, and how it scales.
A batch of copies of the example's pho file converted by the command's pool (murlane_cli's,
run in this process, so that the parent's CPU time is this process's own
and its workers' is not) at 1, 2, 4 and 8 workers, beside a plain loop in
one process that writes each file the same way (a hidden name and a
rename: murlane._synthesize_file_replacing); they take turns.

    python3 bench/pool.py [--runs N] [--files N] [--pho FILE]

Files much shorter than the example's measure the output folder instead:
creating and renaming a file takes the folder's lock, and on ext4 one folder
takes about 13,000 of those a second, from any number of processes.

Prints, for each, the wall-clock files per second, its share of linear
scaling (files per second over the one-worker pool's times the workers),
and the parent's CPU microseconds per file (goal <= 40); and the ratio of
the one-worker pool's time to the plain loop's (goal <= 1.2).
"""
import os
import resource
import shutil
import sys
import time

from benchlib import EXAMPLE, ROOT, arguments, machine, median, module_dir, spread, table, work_folder

sys.path.insert(0, os.path.join(ROOT, "module"))
module_dir()

import murlane  # noqa: E402
import murlane_cli  # noqa: E402

WORKERS = (1, 2, 4, 8)


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def pool(inputs, out_dir, jobs):
    """Wall seconds and the parent's CPU seconds of one batch."""
    wall, cpu = time.perf_counter(), cpu_seconds()
    status = murlane_cli.convert_many(murlane.DEFAULT_VOICE, {"volume": 1.0}, inputs, out_dir, jobs)
    wall, cpu = time.perf_counter() - wall, cpu_seconds() - cpu
    assert status == 0
    return wall, cpu


def plain_loop(inputs, out_dir):
    wall = time.perf_counter()
    for pho in inputs:
        murlane._synthesize_file_replacing(pho, murlane_cli.output_name(out_dir, pho))
    return time.perf_counter() - wall, None


def main():
    args = arguments(__doc__, runs=5, files=(int, 2000), pho=(str, EXAMPLE))
    with open(args.pho, "rb") as f:
        pho = f.read()
    with work_folder() as work:
        inputs = []
        for i in range(args.files):
            inputs.append(os.path.join(work, "in%05d.pho" % i))
            with open(inputs[-1], "wb") as f:
                f.write(pho)
        out_dir = os.path.join(work, "out")
        runs = [("plain loop, one process", lambda: plain_loop(inputs, out_dir))]
        runs += [("pool, %d worker%s" % (n, "s" if n > 1 else ""), lambda n=n: pool(inputs, out_dir, n))
                 for n in WORKERS]
        walls = {label: [] for label, _ in runs}
        cpus = {label: [] for label, _ in runs}
        for _ in range(args.runs):
            for label, run in runs:
                shutil.rmtree(out_dir, ignore_errors=True)
                os.mkdir(out_dir)
                wall, cpu = run()
                walls[label].append(wall)
                if cpu is not None:
                    cpus[label].append(cpu)
    one = "pool, 1 worker"
    rows = []
    for label, _ in runs:
        rate = [args.files / w for w in walls[label]]
        n = int(label.split()[1]) if label.startswith("pool") else None
        share = "%.0f %%" % (100 * median(rate) / (median([args.files / w for w in walls[one]]) * n)) if n else ""
        parent = ("%.1f" % (1e6 * median(cpus[label]) / args.files)) if cpus[label] else ""
        rows.append([label, "%.0f" % median(rate), spread(rate, "%.0f"), share, parent])
    ratios = [a / b for a, b in zip(walls[one], walls["plain loop, one process"])]
    rows.append(["ratio pool of 1 / plain loop (goal <= 1.2)", "%.2f" % median(ratios), spread(ratios, "%.2f"),
                 "", ""])
    table("The command's pool: %d copies of %s, median of %d runs; %s"
          % (args.files, os.path.basename(args.pho), args.runs, machine()),
          ["conversion", "files/s", "lowest to highest run", "of linear scaling", "parent CPU µs a file (goal <= 40)"],
          rows)


if __name__ == "__main__":
    main()
