#!/usr/bin/env python3
"""Per-call cost: murlane.convert on a one-line pho file with the default
engine, beside a pure-Python driver of the same library through ctypes that
takes the same steps (load the library, segments, a scratch file, the same
entry points, the header, unload), as a Python user would without murlane.

    python3 bench/per_call.py [--runs N] [--calls N]

Prints calls per second, the median over the runs (the two alternate).
"""
import _ctypes
import ctypes
import os
import struct
import tempfile
import time

from benchlib import ENGINE, VOICE, arguments, median, module_dir, table, work_folder

module_dir()
import murlane  # noqa: E402


def header(data_size):
    return (b"RIFF" + struct.pack("<I", data_size + 36) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 22050, 44100, 2, 16) + b"data" + struct.pack("<I", data_size))


def ctypes_convert(database, pho_path, wav_path, volume):
    """The same conversion, written in Python over ctypes."""
    lib = ctypes.CDLL(ENGINE)
    try:
        lib.read_MBR.argtypes = [ctypes.POINTER(ctypes.c_short), ctypes.c_int]
        lib.setVolumeRatio_MBR.argtypes = [ctypes.c_float]
        block = (ctypes.c_short * 4096)()
        fd, scratch = tempfile.mkstemp(prefix="pho")
        os.close(fd)
        try:
            with open(pho_path, "rb") as pho, open(wav_path, "wb") as wav:
                wav.write(header(0))
                total = 0

                def drain():
                    n = lib.read_MBR(block, 4096)
                    while n > 0:
                        wav.write(ctypes.string_at(block, 2 * n))
                        n = lib.read_MBR(block, 4096)
                    return 2 * max(n, 0) if n >= 0 else None

                more = True
                while more:
                    more = False
                    with open(scratch, "wb") as s:
                        for line in pho:
                            if line.startswith(b";kuten"):
                                more = True
                                break
                            s.write(line)
                    if lib.init_MBR(database) < 0:
                        return None
                    lib.setVolumeRatio_MBR(volume)
                    with open(scratch, "rb") as s:
                        for line in s:
                            if lib.write_MBR(line) <= 0:
                                before = wav.tell()
                                drain()
                                total += wav.tell() - before
                    lib.flush_MBR()
                    before = wav.tell()
                    drain()
                    total += wav.tell() - before
                    lib.close_MBR()
                wav.seek(0)
                wav.write(header(total))
            return 1
        finally:
            os.remove(scratch)
    finally:
        _ctypes.dlclose(lib._handle)


def calls_per_second(convert, args, calls):
    start = time.perf_counter()
    for _ in range(calls):
        if convert(*args) != 1:
            raise SystemExit("a conversion failed")
    return calls / (time.perf_counter() - start)


def main():
    args = arguments(__doc__, runs=5, calls=(int, 200))
    with work_folder() as work:
        pho = os.path.join(work, "one.pho")
        with open(pho, "wb") as f:
            f.write(b"a 50 0 120 100 110\n")
        wav = os.path.join(work, "out.wav")
        ours, theirs = [], []
        for _ in range(args.runs):
            ours.append(calls_per_second(murlane.convert, (VOICE, pho, wav, 1.0), args.calls))
            theirs.append(calls_per_second(ctypes_convert, (VOICE.encode(), pho, wav, 1.0), args.calls))
        with open(wav, "rb") as f:
            same = f.read()
        murlane.convert(VOICE, pho, wav, 1.0)
        with open(wav, "rb") as f:
            assert f.read() == same, "the two drivers must write the same file"
    table("Per-call cost: one-line pho file, default engine, calls per second (median of %d runs of %d)"
          % (args.runs, args.calls),
          ["driver", "calls/s"],
          [["murlane.convert", "%.0f" % median(ours)],
           ["ctypes driver in Python", "%.0f" % median(theirs)],
           ["ratio", "%.2f" % (median(ours) / median(theirs))]])


if __name__ == "__main__":
    main()
