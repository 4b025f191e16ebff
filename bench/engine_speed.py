#!/usr/bin/env python3
"""How fast the default engine speaks, beside espeak-ng in the same run.

    python3 bench/engine_speed.py [--runs N]

Each figure is the median over the runs of seconds of audio rendered per
second of CPU (user + system) of the rendering process, one core each: our
engine renders the bundled example, repeated, through its entry points
(bench's render_pho); espeak-ng speaks English text of about the same
length into a WAV file. Needs a build (bash scripts/test.sh or
scripts/example.sh) and Debian's espeak-ng, which it installs if missing.
"""
import os
import resource
import shutil
import subprocess
import sys
import wave

from benchlib import BUILD, EXAMPLE, VOICE, arguments, median, table, work_folder

REPEAT = 20  # about 85 s of speech

SENTENCE = ("The quick brown fox jumps over the lazy dog, and the weather is fine "
            "today, thank you very much for asking. ")


def child_cpu(command, **kwargs):
    """Runs `command`; returns its output and the CPU seconds it used."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, **kwargs).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return out, cpu


def ensure_espeak():
    if shutil.which("espeak-ng"):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "espeak-ng"], check=True)


def ours(runs):
    program = os.path.join(BUILD, "bench", "render_pho")
    factors = []
    for _ in range(runs):
        out, cpu = child_cpu([program, VOICE, EXAMPLE, str(REPEAT)])
        seconds = int(out) / 22050.0
        factors.append(seconds / cpu)
    return seconds, factors


def espeak(runs, target_seconds, work):
    text = os.path.join(work, "text.txt")
    wav = os.path.join(work, "espeak.wav")
    def speak(copies):
        with open(text, "w") as f:
            f.write(SENTENCE * copies)
        subprocess.run(["espeak-ng", "-f", text, "-w", wav], check=True)
        with wave.open(wav) as w:
            return w.getnframes() / float(w.getframerate())

    # As many sentences as give about the same length of speech.
    copies = max(1, int(round(target_seconds / speak(1))))
    seconds = speak(copies)
    factors = []
    for _ in range(runs):
        _, cpu = child_cpu(["espeak-ng", "-f", text, "-w", wav])
        factors.append(seconds / cpu)
    return seconds, factors


def main():
    args = arguments(__doc__, runs=5)
    ensure_espeak()
    with work_folder() as work:
        our_seconds, our_factors = ours(args.runs)
        their_seconds, their_factors = espeak(args.runs, our_seconds, work)
    ours_median, theirs_median = median(our_factors), median(their_factors)
    table("Engine speed: seconds of audio per CPU second, one core each (median of %d runs)" % args.runs,
          ["synthesizer", "audio (s)", "real-time factor"],
          [["murlane engine", "%.1f" % our_seconds, "%.0f" % ours_median],
           ["espeak-ng", "%.1f" % their_seconds, "%.0f" % theirs_median],
           ["ratio", "", "%.2f" % (ours_median / theirs_median)]])

if __name__ == "__main__":
    sys.exit(main())
