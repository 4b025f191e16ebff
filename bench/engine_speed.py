#!/usr/bin/env python3
"""How fast the default engine speaks, beside espeak-ng in the same run.

    python3 bench/engine_speed.py [--runs N]

Each figure is the median over the runs of seconds of audio rendered per
second of CPU (user + system) of the rendering process, one core each,
with the lowest and highest run beside it. Both sides do the same work: a
process of their own starts, speaks and writes every sample to a new
WAV file (the run before's removed first, outside the timing). Our engine renders the bundled example, repeated to about ten minutes,
through its entry points (bench's render_pho), into a WAV file;
espeak-ng speaks the same Japanese sentences, written in kana as
they are pronounced, with its Japanese voice, repeated to about the same
length, into a WAV file. Each run times both, one after the other, and the
ratio's spread is that of the runs' own ratios. Where valgrind is found, the
engine's instructions a sample are counted too: callgrind's count for the
example rendered ten times, less once, over the samples of nine. Needs a build (bash
scripts/test.sh or scripts/example.sh) and Debian's espeak-ng, which it
installs if missing.
"""
import os
import resource
import shutil
import subprocess
import sys
import wave

from benchlib import BUILD, EXAMPLE, VOICE, arguments, ensure_program, machine, median, spread, table, work_folder

REPEAT = 141  # of the 4.26 s example: about ten minutes

# The example's three sentences (konnichiwa; kyou wa ii tenki desu ne;
# arigatou gozaimasu), spelt as spoken: wa, not the particle's ha.
SENTENCES = u"こんにちわ。 きょうわ いい てんき です ね。 ありがとう ございます。\n"


def child_cpu(command, output, **kwargs):
    """Runs `command`, which writes the file `output`; returns what it
    printed and the CPU seconds it used. The file of the run before is
    removed first, outside the timing, so that each side writes a new file
    (over an old one, the system also frees the old one's pages and, on
    ext4, writes the new one out at its close, in the writer's time)."""
    if os.path.exists(output):
        os.remove(output)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, **kwargs).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return out, cpu


def render_ours(work):
    wav = os.path.join(work, "ours.wav")
    out, cpu = child_cpu([os.path.join(BUILD, "bench", "render_pho"), VOICE, EXAMPLE, str(REPEAT), wav], wav)
    return int(out) / 22050.0, cpu


def instructions_a_sample(work):
    """callgrind's instructions a sample of render_pho, the start-up left
    out; None without valgrind."""
    if shutil.which("valgrind") is None:
        return None
    counts, samples = [], []
    for repeat in (1, 10):
        log = os.path.join(work, "callgrind%d.out" % repeat)
        out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + log,
                              os.path.join(BUILD, "bench", "render_pho"), VOICE, EXAMPLE, str(repeat)],
                             check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        samples.append(int(out))
        with open(log) as f:
            total = [line for line in f if line.startswith("summary:") or line.startswith("totals:")]
        counts.append(int(total[-1].split()[1]))
    return (counts[1] - counts[0]) / float(samples[1] - samples[0])


def espeak_text(target_seconds, work):
    """The sentences repeated to about `target_seconds` of espeak-ng's
    speech; returns the command that speaks them, the WAV it writes and
    that length."""
    text = os.path.join(work, "text.txt")
    wav = os.path.join(work, "espeak.wav")
    command = ["espeak-ng", "-v", "ja", "-f", text, "-w", wav]

    def speak(copies):
        with open(text, "wb") as f:
            f.write((SENTENCES * copies).encode("utf-8"))
        subprocess.run(command, check=True)
        with wave.open(wav) as w:
            return w.getnframes() / float(w.getframerate())

    copies = max(1, int(round(target_seconds / speak(1))))
    return command, wav, speak(copies)


def main():
    args = arguments(__doc__, runs=5)
    ensure_program("espeak-ng")
    with work_folder() as work:
        our_seconds, _ = render_ours(work)
        command, their_wav, their_seconds = espeak_text(our_seconds, work)
        ours, theirs = [], []
        for _ in range(args.runs):
            seconds, cpu = render_ours(work)
            ours.append(seconds / cpu)
            _, cpu = child_cpu(command, their_wav)
            theirs.append(their_seconds / cpu)
        per_sample = instructions_a_sample(work)
    ratios = [a / b for a, b in zip(ours, theirs)]
    table("Engine speed: seconds of audio per CPU second, one core each (median of %d runs; %s)"
          % (args.runs, machine()),
          ["synthesizer", "audio (s)", "real-time factor", "lowest to highest run"],
          [["murlane engine", "%.1f" % our_seconds, "%.0f" % median(ours), spread(ours, "%.0f")],
           ["espeak-ng, Japanese voice", "%.1f" % their_seconds, "%.0f" % median(theirs), spread(theirs, "%.0f")],
           ["ratio (goal >= 3.5)", "", "%.2f" % (median(ours) / median(theirs)), spread(ratios, "%.2f")]])
    if per_sample is not None:
        print("The engine's instructions a sample, by callgrind (goal <= 60): %.1f" % per_sample)


if __name__ == "__main__":
    sys.exit(main())
