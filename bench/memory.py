#!/usr/bin/env python3
"""Memory: the peak resident memory of a process converting a 1 MB and a
100 MB pho file with the default engine. Streaming with fixed buffers, the
two must be equal within 2 MB.

    python3 bench/memory.py [--runs N]

The output goes to /dev/null, so that the disk is not filled with hours of
speech; the median of the runs' peaks is shown, the interpreter included in
both.
"""
import os
import subprocess
import sys

from benchlib import VOICE, arguments, median, module_dir, table, work_folder

CONVERT = """
import sys
sys.path.insert(0, %r)
import murlane
if murlane.convert(sys.argv[1], sys.argv[2], "/dev/null", 1.0) != 1:
    sys.exit("conversion failed")
"""

# 999 short phones with pitch points, then a segment break.
BLOCK = b"a 0.5 0 120 50 125 100 130\n" * 999 + b";kuten\n"


def make_pho(path, size):
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(BLOCK)
            written += len(BLOCK)
    return os.path.getsize(path)


def peak_kib(command):
    process = subprocess.Popen(command)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit("%s failed" % command)
    return usage.ru_maxrss  # KiB on Linux


def main():
    args = arguments(__doc__, runs=3)
    folder = module_dir()
    with work_folder() as work:
        rows, peaks = [], []
        for label, size in (("1 MB", 10 ** 6), ("100 MB", 10 ** 8)):
            pho = os.path.join(work, "in.pho")
            actual = make_pho(pho, size)
            runs = [peak_kib([sys.executable, "-c", CONVERT % folder, VOICE, pho]) for _ in range(args.runs)]
            peaks.append(median(runs))
            rows.append([label, "{:,}".format(actual), "%.1f" % (median(runs) / 1024.0)])
        rows.append(["difference (goal <= 2 MB)", "", "%.2f" % ((peaks[1] - peaks[0]) / 1024.0)])
    table("Memory: peak resident memory of a conversion (median of %d runs)" % args.runs,
          ["pho file", "bytes", "peak RSS (MiB)"], rows)


if __name__ == "__main__":
    main()
