# -*- coding: utf-8 -*-
"""The murlane command: turns pho files into WAV files with murlane.convert.

    murlane [--voice NAME|PATH] [--volume X] IN.pho OUT.wav
    murlane [--voice NAME|PATH] [--volume X] [--jobs N] --out-dir DIR IN.pho...
    murlane [--voice NAME|PATH] [--volume X] [--rate R] (--text TEXT | --text-file FILE)
            [--pho-out PHO] [OUT.wav]
    murlane --voices

Runs under Python 2.7 and 3. Exit status: 0 when every file was converted,
1 when one was not (each named with its reason), 2 for a usage error.
"""
from __future__ import print_function

import argparse
import ctypes
import math
import multiprocessing
import os
import shutil
import signal
import sys
import tempfile

import murlane

STDIO = "-"


class Failure(Exception):
    """A bad input, told in one line with exit status 1."""


def as_bytes(text):
    if isinstance(text, bytes):
        return text
    if sys.version_info[0] >= 3:
        return os.fsencode(text)
    return text.encode("utf-8")


def say(*parts):
    """One line on standard error: the parts, str or bytes, as they are."""
    stream = getattr(sys.stderr, "buffer", sys.stderr)
    sys.stderr.flush()
    stream.write(b"murlane: " + b"".join(as_bytes(p) for p in parts) + b"\n")
    stream.flush()


def convert(voice, pho, wav, volume):
    """Converts one file. Returns None on success, else the message the
    conversion printed on standard error, on one line."""
    sys.stderr.flush()
    saved = os.dup(2)
    capture = tempfile.TemporaryFile()
    try:
        os.dup2(capture.fileno(), 2)
        try:
            result = murlane.convert(voice, pho, wav, volume)
        finally:
            os.dup2(saved, 2)
        capture.seek(0)
        message = capture.read()
    finally:
        os.close(saved)
        capture.close()
    if result == 1:
        return None
    return b" ".join(line.strip() for line in message.splitlines() if line.strip()) or b"conversion failed"


def input_problem(path):
    """What makes `path` no pho file to read, or None."""
    if path == STDIO:
        return None
    if not os.path.exists(path):
        return "no such file"
    if os.path.isdir(path):
        return "is a directory"
    return None


def resolve_voice(voice):
    """A bundled voice's name, else a voice file's path; None for the
    default voice."""
    if voice is None:
        return murlane.DEFAULT_VOICE
    if voice in murlane.VOICES:
        return murlane.VOICES[voice]
    if os.path.isfile(voice):
        return voice
    raise Failure("unknown voice '%s' (bundled: %s; or give a voice file's path)"
                  % (voice, ", ".join(sorted(murlane.VOICES)) or "none"))


def parse_volume(text):
    try:
        volume = float(text)
    except ValueError:
        volume = float("nan")
    if math.isnan(volume):
        raise Failure("volume '%s' is not a number" % text)
    return volume


def convert_one(voice, pho, wav, volume):
    """IN.pho OUT.wav, where either may be "-": standard input is read into a
    file first, and the WAV goes to standard output only once complete, so
    that its header states the right sizes."""
    problem = input_problem(pho)
    if problem is not None:
        raise Failure("%s: %s" % (pho, problem))
    work = tempfile.mkdtemp(prefix="murlane-")
    try:
        if pho == STDIO:
            pho = os.path.join(work, "stdin.pho")
            with open(pho, "wb") as f:
                shutil.copyfileobj(getattr(sys.stdin, "buffer", sys.stdin), f)
        target = os.path.join(work, "stdout.wav") if wav == STDIO else wav
        message = convert(voice, pho, target, volume)
        if message is not None:
            say(b"<stdin>" if pho.startswith(work) else pho, b": ", message)
            return 1
        if wav == STDIO:
            stdout = getattr(sys.stdout, "buffer", sys.stdout)
            with open(target, "rb") as f:
                shutil.copyfileobj(f, stdout)
            stdout.flush()
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def read_text_file(path):
    """The UTF-8 text of `path` ("-": standard input)."""
    if path == STDIO:
        data = getattr(sys.stdin, "buffer", sys.stdin).read()
    else:
        problem = input_problem(path)
        if problem is not None:
            raise Failure("%s: %s" % (path, problem))
        with open(path, "rb") as f:
            data = f.read()
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise Failure("%s: not UTF-8 text (byte %d)" % ("<stdin>" if path == STDIO else path, error.start + 1))


def speak_text(voice, text, wav, pho_out, volume, rate):
    """Japanese text to a pho file (written to PHO when asked), then, when
    OUT.wav is given, to speech."""
    try:
        pho = murlane.text_to_pho(text, voice, rate)
    except ValueError as error:
        raise Failure(str(error))
    if pho_out == STDIO:
        stdout = getattr(sys.stdout, "buffer", sys.stdout)
        stdout.write(pho.encode("ascii"))
        stdout.flush()
    elif pho_out is not None:
        with open(pho_out, "wb") as f:
            f.write(pho.encode("ascii"))
    if wav is None:
        return 0
    work = tempfile.mkdtemp(prefix="murlane-")
    try:
        path = os.path.join(work, "text.pho")
        with open(path, "wb") as f:
            f.write(pho.encode("ascii"))
        return convert_one(voice, path, wav, volume)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def output_name(out_dir, pho):
    return os.path.join(out_dir, os.path.splitext(os.path.basename(pho))[0] + ".wav")


def ignore_interrupts():
    # Ctrl-C reaches the whole process group: the parent ends the pool.
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def convert_task(task):
    voice, pho, wav, volume = task
    problem = input_problem(pho)
    if problem is not None:
        return pho, as_bytes(problem)
    return pho, convert(voice, pho, wav, volume)


def convert_many(voice, inputs, out_dir, volume, jobs):
    """Each IN.pho to OUT_DIR/IN.wav through a pool of processes (the module
    serialises conversions within one process); a progress line on a
    terminal, and at the end each file that failed, with its message."""
    if os.path.exists(out_dir) and not os.path.isdir(out_dir):
        raise Failure("%s: is not a directory" % out_dir)
    if not os.path.isdir(out_dir):
        os.makedirs(out_dir)
    tasks = [(voice, pho, output_name(out_dir, pho), volume) for pho in inputs]
    progress = sys.stderr.isatty()
    failures = {}
    pool = multiprocessing.Pool(min(jobs, len(tasks)), ignore_interrupts)
    try:
        results = pool.imap_unordered(convert_task, tasks)
        for done in range(1, len(tasks) + 1):
            # A timeout lets Python 2 see Ctrl-C while it waits.
            pho, message = results.next(timeout=1e6)
            if message is not None:
                failures[pho] = message
            if progress:
                sys.stderr.write("\rmurlane: %d of %d done" % (done, len(tasks)))
                sys.stderr.flush()
        pool.close()
    except BaseException:
        pool.terminate()
        raise
    finally:
        pool.join()
        if progress:
            sys.stderr.write("\n")
    for pho in inputs:
        if pho in failures:
            say(pho, b": ", failures[pho])
    if failures:
        say("%d of %d files failed" % (len(failures), len(tasks)))
    return 1 if failures else 0


def engine_names():
    """Each bundled voice's name as the bundled engine reports it, or None
    where the engine cannot open the voice or cannot be loaded."""
    folder = os.path.dirname(murlane.DEFAULT_VOICE)
    names = dict.fromkeys(murlane.VOICES)
    try:
        if os.name == "nt":
            engine = ctypes.WinDLL(os.path.join(folder, "mbrola.dll"))
        else:
            engine = ctypes.CDLL(os.path.join(folder, "libmbrola.so"))
    except OSError:
        return names
    buffer = ctypes.create_string_buffer(256)
    for name, path in murlane.VOICES.items():
        if engine.init_MBR(as_bytes(path)) >= 0:
            engine.getDatabaseInfo_MBR(buffer, len(buffer), 0)
            names[name] = buffer.value.decode("utf-8", "replace")
            engine.close_MBR()
    return names


def list_voices():
    reported = engine_names()
    for name in sorted(murlane.VOICES):
        print("%-8s %-16s %s" % (name, reported[name] or "?", murlane.VOICES[name]))
    return 0


def parser():
    p = argparse.ArgumentParser(
        prog="murlane",
        description="Turns pho phoneme files into 16-bit mono WAV files. "
                    "'-' stands for standard input or standard output.",
        epilog="Without --out-dir, give one IN.pho and one OUT.wav. Exit status: 0 when "
               "every file was converted, 1 when one was not, 2 for a usage error.")
    p.add_argument("files", nargs="*", metavar="FILE", help="IN.pho OUT.wav, or with --out-dir IN.pho...")
    p.add_argument("--voice", metavar="NAME|PATH",
                   help="a bundled voice (see --voices) or a voice file (default: murlane.DEFAULT_VOICE)")
    p.add_argument("--volume", default="1.0", metavar="X",
                   help="volume ratio, kept within 0.2 to 8.0 (default: 1.0)")
    p.add_argument("--out-dir", metavar="DIR", help="write DIR/NAME.wav for each NAME.pho given")
    p.add_argument("--jobs", type=int, metavar="N",
                   help="with --out-dir: conversions at once, in processes (default: the cores)")
    p.add_argument("--text", metavar="TEXT", help="speak this Japanese text instead of a pho file")
    p.add_argument("--text-file", metavar="FILE", help="speak the Japanese text of FILE (UTF-8; '-': standard input)")
    p.add_argument("--pho-out", metavar="PHO", help="with --text or --text-file: write the pho text to PHO ('-': "
                                                    "standard output)")
    p.add_argument("--rate", default="1.0", metavar="R",
                   help="with --text or --text-file: speech rate, 0.25 to 4.0 (default: 1.0; 2.0 is twice as fast)")
    p.add_argument("--voices", action="store_true", help="list the bundled voices and exit")
    # Not argparse's version action: on Python 2 it prints on standard error.
    p.add_argument("--version", action="store_true", help="show the version and exit")
    return p


def run(argv):
    p = parser()
    args = p.parse_args(argv)
    if args.version:
        print("murlane " + murlane.__version__)
        return 0
    if args.voices:
        return list_voices()
    if args.text is not None or args.text_file is not None:
        return run_text(p, args)
    if args.pho_out is not None:
        p.error("--pho-out goes with --text or --text-file")
    if args.jobs is not None and (args.jobs < 1 or args.out_dir is None):
        p.error("--jobs takes a number of 1 or more, with --out-dir")
    if args.out_dir is None:
        if len(args.files) != 2:
            p.error("give IN.pho and OUT.wav, or --out-dir DIR and the pho files")
        return convert_one(resolve_voice(args.voice), args.files[0], args.files[1], parse_volume(args.volume))
    if not args.files:
        p.error("--out-dir needs one or more pho files")
    if STDIO in args.files:
        p.error("'-' cannot be used with --out-dir")
    outputs = [output_name(args.out_dir, pho) for pho in args.files]
    for i, wav in enumerate(outputs):
        if wav in outputs[:i]:
            p.error("two inputs would both write %s" % wav)
    return convert_many(resolve_voice(args.voice), args.files, args.out_dir, parse_volume(args.volume),
                        args.jobs or multiprocessing.cpu_count())


def run_text(p, args):
    if args.text is not None and args.text_file is not None:
        p.error("give --text or --text-file, not both")
    if args.out_dir is not None or len(args.files) > 1 or (not args.files and args.pho_out is None):
        p.error("with --text or --text-file, give OUT.wav, --pho-out PHO, or both")
    wav = args.files[0] if args.files else None
    if wav == STDIO and args.pho_out == STDIO:
        p.error("the WAV and the pho text cannot both go to standard output")
    try:
        rate = float(args.rate)
    except ValueError:
        raise Failure("rate '%s' is not a number" % args.rate)
    text = args.text if args.text is not None else read_text_file(args.text_file)
    return speak_text(resolve_voice(args.voice), text, wav, args.pho_out, parse_volume(args.volume), rate)


def main(argv=None):
    try:
        return run(sys.argv[1:] if argv is None else argv)
    except Failure as failure:
        say(str(failure))
    except KeyboardInterrupt:
        say("interrupted")
        return 130
    except EnvironmentError as error:
        say("%s%s" % (error.filename + ": " if error.filename else "", error.strerror or error))
    return 1


if __name__ == "__main__":
    sys.exit(main())
