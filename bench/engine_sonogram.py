#!/usr/bin/env python3
"""Spectrograms of jp1's own example, x.pho, spoken by the default engine
and by the real jp1, for engine/README.md.

    python3 bench/engine_sonogram.py

Writes engine/x_pho_murlane.png and engine/x_pho_jp1.png with Debian's
sox, which it installs if missing. Needs a build given the real
synthesizer (bash scripts/test.sh, which passes MURLANE_REAL_SYNTH when
../shared/synth is there), whose own program speaks jp1.
"""
import os
import subprocess
import sys

from benchlib import BUILD, ROOT, VOICE, arguments, ensure_program, work_folder

SYNTH = os.path.join(os.path.dirname(ROOT), "shared", "synth")
X_PHO = os.path.join(SYNTH, "voices", "jp1", "TEST", "x.pho")
JP1 = os.path.join(SYNTH, "voices", "jp1", "jp1")
REAL_PROGRAM = os.path.join(BUILD, "tests", "real", "mbrola", "Bin", "mbrola")


def spectrogram(sound, title, png):
    subprocess.run(["sox", sound, "-n", "remix", "1", "spectrogram", "-x", "1000", "-y", "257", "-z", "80",
                    "-t", title, "-o", png], check=True)


def main():
    arguments(__doc__, runs=1)
    for path in (X_PHO, REAL_PROGRAM):
        if not os.path.exists(path):
            sys.exit("missing %s: build with the real synthesizer first (bash scripts/test.sh)" % path)
    ensure_program("sox")
    with work_folder() as work:
        wav = os.path.join(work, "murlane.wav")
        subprocess.run([os.path.join(BUILD, "bench", "render_pho"), VOICE, X_PHO, "1", wav], check=True,
                       stdout=subprocess.DEVNULL)
        jp1 = os.path.join(work, "jp1.wav")
        subprocess.run([REAL_PROGRAM, JP1, X_PHO, jp1], check=True, stdout=subprocess.DEVNULL)
        spectrogram(wav, "x.pho, murlane's engine (ja.voice)", os.path.join(ROOT, "engine", "x_pho_murlane.png"))
        spectrogram(jp1, "x.pho, the real jp1", os.path.join(ROOT, "engine", "x_pho_jp1.png"))
    print("wrote engine/x_pho_murlane.png and engine/x_pho_jp1.png")


if __name__ == "__main__":
    sys.exit(main())
