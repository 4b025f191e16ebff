#!/usr/bin/env python3
"""Per-call cost: murlane.convert on a one-line pho file with the default
engine, three ways, each in a process of its own, taking turns:

- murlane.convert with the engine as built: mapped from its first load to
  the end of the process, however often it is unloaded, with its voice kept;
- murlane.convert with the same engine linked without -z nodelete
  (bench's engine_unloaded): unmapped at each unload, so loaded and its
  voice read afresh on every call, as before the engine kept itself mapped;
- a pure-Python driver of the engine through ctypes that takes the same
  steps (load the library, segments, a scratch file, the same entry points,
  the header, unload), as a Python user would without murlane;
- murlane.synthesize on the same text, in memory: no file at all.

    python3 bench/per_call.py [--runs N] [--calls N]

Prints calls per second, the median over the runs with the lowest and the
highest run, by the clock and by the CPU time (user + system) of the calling
process: on a shared machine the clock also counts the time others took the
core. A ratio's spread is that of the runs' own ratios.
"""
import _ctypes
import ctypes
import os
import resource
import struct
import subprocess
import sys
import tempfile
import time

from benchlib import BUILD, ENGINE, VOICE, arguments, machine, median, module_dir, spread, table, work_folder

UNLOADED = os.path.join(BUILD, "bench", "engine_unloaded")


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
                            # A refused line goes again once the samples
                            # before it are read.
                            while lib.write_MBR(line) <= 0:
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


def measure(driver, pho, wav, calls):
    """In the child: `calls` conversions after one to warm up; prints the
    calls per second by the clock and by CPU time."""
    if driver == "murlane":
        sys.path.insert(0, os.environ.get("MURLANE_BENCH_MODULE") or module_dir())
        import murlane
        convert, database = murlane.convert, VOICE
    elif driver == "synthesize":
        module_dir()
        import murlane
        with open(pho, "rb") as f:
            text = f.read()
        made = []

        def convert(database, pho, wav, volume):
            made[:] = [murlane.synthesize(text, voice=database, volume=volume)]
            return 1
        database = VOICE
    else:
        convert, database = ctypes_convert, VOICE.encode()

    def cpu():
        usage = resource.getrusage(resource.RUSAGE_SELF)
        return usage.ru_utime + usage.ru_stime

    convert(database, pho, wav, 1.0)
    clock, used = time.perf_counter(), cpu()
    for _ in range(calls):
        if convert(database, pho, wav, 1.0) != 1:
            raise SystemExit("a conversion failed")
    print(calls / (time.perf_counter() - clock), calls / (cpu() - used))
    if driver == "synthesize":
        with open(wav, "wb") as f:
            f.write(made[0])


def module_with_unloaded_engine(work):
    """A copy of the build's module whose bundled engine is the one that
    unmaps itself: a murlane voice is always spoken by the bundled engine."""
    import glob
    import shutil
    source = module_dir()
    folder = os.path.join(work, "unloaded-module")
    shutil.copytree(source, folder, symlinks=True)
    bundle, = glob.glob(os.path.join(folder, "*.libs"))
    shutil.copy(os.path.join(UNLOADED, os.path.basename(ENGINE)), bundle)
    return folder


WAYS = [  # label, driver, which engine
    ("murlane.convert, engine kept mapped", "murlane", None),
    ("murlane.convert, engine unloaded each call", "murlane", "unloaded"),
    ("ctypes driver in Python, engine kept mapped", "ctypes", None),
    ("murlane.synthesize, in memory, engine kept mapped", "synthesize", None),
]


def main():
    args = arguments(__doc__, runs=5, calls=(int, 500), child=(str, ""), pho=(str, ""), wav=(str, ""))
    if args.child:
        return measure(args.child, args.pho, args.wav, args.calls)
    if not os.path.isfile(os.path.join(UNLOADED, os.path.basename(ENGINE))):
        sys.exit("no %s: build first (bash scripts/test.sh)" % UNLOADED)
    with work_folder() as work:
        unloaded_module = module_with_unloaded_engine(work)
        pho = os.path.join(work, "one.pho")
        with open(pho, "wb") as f:
            f.write(b"a 50 0 120 100 110\n")
        rates = {label: ([], []) for label, _, _ in WAYS}
        for _ in range(args.runs):
            for label, driver, library_dir in WAYS:
                env = dict(os.environ, LD_LIBRARY_PATH="")
                if library_dir == "unloaded":
                    env["MURLANE_BENCH_MODULE"] = unloaded_module
                out = subprocess.check_output(
                    [sys.executable, os.path.abspath(__file__), "--child", driver, "--calls", str(args.calls),
                     "--pho", pho, "--wav", os.path.join(work, driver + ".wav")], env=env)
                clock, cpu = out.split()
                rates[label][0].append(float(clock))
                rates[label][1].append(float(cpu))
        outputs = set()
        for driver in ("murlane", "ctypes", "synthesize"):
            with open(os.path.join(work, driver + ".wav"), "rb") as f:
                outputs.add(f.read())
        assert len(outputs) == 1, "every driver must make the same file"

    def figure(values, form):
        return (form + " (%s)") % (median(values), spread(values, form))

    def ratio(top, bottom, which):
        return figure([a / b for a, b in zip(rates[top][which], rates[bottom][which])], "%.2f")

    rows = [[label, figure(rates[label][0], "%.0f"), figure(rates[label][1], "%.0f")] for label, _, _ in WAYS]
    kept, unloaded, ctypes_way, in_memory = (label for label, _, _ in WAYS)
    rows.append(["ratio kept / unloaded (goal >= 1.5)", ratio(kept, unloaded, 0), ratio(kept, unloaded, 1)])
    rows.append(["ratio murlane / ctypes", ratio(kept, ctypes_way, 0), ratio(kept, ctypes_way, 1)])
    rows.append(["ratio synthesize / convert (goal >= 3)", ratio(in_memory, kept, 0), ratio(in_memory, kept, 1)])
    table("Per-call cost: one-line pho file, default engine, calls per second, median (lowest to highest) of %d "
          "runs of %d; %s" % (args.runs, args.calls, machine()),
          ["driver", "by the clock", "by CPU time"], rows)


if __name__ == "__main__":
    main()
