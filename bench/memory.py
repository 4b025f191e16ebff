#!/usr/bin/env python3
"""Memory: the peak resident memory of a process converting a 1 MB and a
100 MB pho file with the default engine, the 100 MB one both in segments of
a thousand lines and as one segment without a separator. Streaming with
fixed buffers, each must be within 2 MB of the 1 MB file's.

    python3 bench/memory.py [--runs N]

The output goes to /dev/null, so that the disk is not filled with hours of
speech; the median of the runs' peaks is shown, the interpreter included in
both.
"""
import os
import subprocess
import sys

from benchlib import VOICE, arguments, machine, median, module_dir, spread, table, work_folder

CONVERT = """
import sys
sys.path.insert(0, %r)
import murlane
if murlane.convert(sys.argv[1], sys.argv[2], "/dev/null", 1.0) != 1:
    sys.exit("conversion failed")
"""

# 999 short phones with pitch points, then a segment break; or a thousand
# phones and no break.
PHONE = b"a 0.5 0 120 50 125 100 130\n"
SEGMENTED = PHONE * 999 + b";kuten\n"
UNBROKEN = PHONE * 1000


def make_pho(path, size, block):
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(block)
            written += len(block)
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
        for label, size, block in (("1 MB", 10 ** 6, SEGMENTED), ("100 MB", 10 ** 8, SEGMENTED),
                                   ("100 MB, one segment", 10 ** 8, UNBROKEN)):
            pho = os.path.join(work, "in.pho")
            actual = make_pho(pho, size, block)
            runs = [peak_kib([sys.executable, "-c", CONVERT % folder, VOICE, pho]) for _ in range(args.runs)]
            peaks.append(median(runs))
            rows.append([label, "{:,}".format(actual), "%.1f" % (median(runs) / 1024.0),
                         spread([r / 1024.0 for r in runs], "%.1f")])
        for label, peak in zip(("100 MB", "100 MB, one segment"), peaks[1:]):
            rows.append(["difference, %s (goal <= 2 MB)" % label, "", "%.2f" % ((peak - peaks[0]) / 1024.0), ""])
    table("Memory: peak resident memory of a conversion (median of %d runs; %s)" % (args.runs, machine()),
          ["pho file", "bytes", "peak RSS (MiB)", "lowest to highest run"], rows)


if __name__ == "__main__":
    main()
