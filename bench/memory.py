#!/usr/bin/env python3
"""Memory: the peak resident memory of a process converting a 1 MB and a
100 MB pho file with the default engine, the 100 MB one both in segments of
a thousand lines and as one segment without a separator. Streaming with
fixed buffers, each must be within 2 MB of the 1 MB file's. Then a WAV of
about ten minutes made in memory by murlane.synthesize: it may cost its own
size and at most 2 MB more than converting the same text, read into memory
too, to /dev/null.

    python3 bench/memory.py [--runs N]

The output goes to /dev/null, so that the disk is not filled with hours of
speech; the median of the runs' peaks is shown, the interpreter included in
both.
"""
import os
import subprocess
import sys

from benchlib import EXAMPLE, VOICE, arguments, machine, median, module_dir, spread, table, work_folder

CONVERT = """
import sys
sys.path.insert(0, %r)
import murlane
if murlane.convert(sys.argv[1], sys.argv[2], "/dev/null", 1.0) != 1:
    sys.exit("conversion failed")
"""

# The text read into memory either way; the WAV kept until the peak is taken.
IN_MEMORY = """
import sys
sys.path.insert(0, %r)
import murlane
with open(sys.argv[2], "rb") as f:
    text = f.read()
if sys.argv[3] == "synthesize":
    wav = murlane.synthesize(text, voice=sys.argv[1])
    sys.stdout.write("%%d" %% len(wav))
elif murlane.convert(sys.argv[1], sys.argv[2], "/dev/null", 1.0) != 1:
    sys.exit("conversion failed")
"""
COPIES = 141  # of the 4.26 s example: about ten minutes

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


def peak_kib(command, output=None):
    """The command's peak resident memory; what it printed goes to `output`."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE)
    printed = process.stdout.read()
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit("%s failed" % command)
    if output is not None:
        output.append(printed)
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
        pho = os.path.join(work, "ten-minutes.pho")
        with open(EXAMPLE, "rb") as f:
            example = f.read()
        with open(pho, "wb") as f:
            f.write(example * COPIES)
        printed = []
        code = IN_MEMORY % folder
        in_memory = [peak_kib([sys.executable, "-c", code, VOICE, pho, "synthesize"], printed)
                     for _ in range(args.runs)]
        to_null = [peak_kib([sys.executable, "-c", code, VOICE, pho, "convert"]) for _ in range(args.runs)]
        wav_bytes = int(printed[0])
        rows.append(["ten minutes, WAV in memory (%s bytes)" % "{:,}".format(wav_bytes), "{:,}".format(len(example) * COPIES),
                     "%.1f" % (median(in_memory) / 1024.0), spread([r / 1024.0 for r in in_memory], "%.1f")])
        rows.append(["ten minutes, to /dev/null", "{:,}".format(len(example) * COPIES),
                     "%.1f" % (median(to_null) / 1024.0), spread([r / 1024.0 for r in to_null], "%.1f")])
        extra = (median(in_memory) - median(to_null)) * 1024.0 - wav_bytes
        rows.append(["in memory less /dev/null less the WAV (goal <= 2 MB)", "", "%.2f" % (extra / 2 ** 20), ""])
    table("Memory: peak resident memory of a conversion (median of %d runs; %s)" % (args.runs, machine()),
          ["pho file", "bytes", "peak RSS (MiB)", "lowest to highest run"], rows)


if __name__ == "__main__":
    main()
