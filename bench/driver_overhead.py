#!/usr/bin/env python3
"""Driver overhead: about ten minutes of speech in many ;kuten segments
through murlane.convert, beside bench's direct_convert, which feeds the same
lines straight to the engine in one run and writes the samples (no
segments, no scratch file). The ratio of their CPU times is murlane's
overhead; the goal is within 5 %.

    python3 bench/driver_overhead.py [--runs N]

Both are timed from inside their process, start-up left out: murlane by
time.process_time() around the call, direct_convert by clock(). CPU time
swings by a fifth between runs on a busy machine, so each is also run once
under valgrind's callgrind, which counts the instructions of just that
work (convert_file, or direct_convert's main) the same every time.
"""
import os
import re
import subprocess
import sys

from benchlib import BUILD, EXAMPLE, VOICE, arguments, median, module_dir, table, work_folder

COPIES = 141  # of the 4.26 s example: about ten minutes, 423 segments

TIMED = """
import sys, time
sys.path.insert(0, %r)
import murlane
start = time.process_time()
if murlane.convert(sys.argv[1], sys.argv[2], sys.argv[3], 1.0) != 1:
    sys.exit("conversion failed")
print(time.process_time() - start)
"""


def instructions(command, function, work):
    out = os.path.join(work, "callgrind.out")
    log = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                          "--toggle-collect=" + function] + command,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, universal_newlines=True, check=True)
    return int(re.search(r"Collected : (\d+)", log.stderr).group(1))


def main():
    args = arguments(__doc__, runs=5)
    folder = module_dir()
    with work_folder() as work:
        with open(EXAMPLE, "rb") as f:
            example = f.read()
        pho = os.path.join(work, "long.pho")
        with open(pho, "wb") as f:
            f.write((example.rstrip(b"\n") + b"\n;kuten\n") * (COPIES - 1) + example)
        ours_wav = os.path.join(work, "murlane.wav")
        direct_wav = os.path.join(work, "direct.wav")
        ours, direct = [], []
        for _ in range(args.runs):
            out = subprocess.check_output([sys.executable, "-c", TIMED % folder, VOICE, pho, ours_wav])
            ours.append(float(out))
            out = subprocess.check_output([os.path.join(BUILD, "bench", "direct_convert"), VOICE, pho, direct_wav])
            direct.append(float(out))
        ours_ir = instructions([sys.executable, "-c", TIMED % folder, VOICE, pho, ours_wav],
                               "murlane::convert_file*", work)
        direct_ir = instructions([os.path.join(BUILD, "bench", "direct_convert"), VOICE, pho, direct_wav],
                                 "main", work)
        seconds = (os.path.getsize(ours_wav) - 44) / 44100.0
        if abs(os.path.getsize(ours_wav) - os.path.getsize(direct_wav)) > 44100:
            sys.exit("the two outputs differ in length by more than a second")
    table("Driver overhead: %.0f s of speech in %d segments, CPU seconds (median of %d runs)"
          % (seconds, 3 * COPIES, args.runs),
          ["conversion", "CPU s", "real-time factor", "instructions"],
          [["murlane.convert", "%.3f" % median(ours), "%.0f" % (seconds / median(ours)), "{:,}".format(ours_ir)],
           ["direct to the engine", "%.3f" % median(direct), "%.0f" % (seconds / median(direct)),
            "{:,}".format(direct_ir)],
           ["ratio (goal <= 1.05)", "%.3f" % (median(ours) / median(direct)), "",
            "%.3f" % (ours_ir / float(direct_ir))]])


if __name__ == "__main__":
    main()
