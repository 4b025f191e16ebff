# -*- coding: utf-8 -*-
"""The murlane command: turns pho files into WAV files with murlane.

    murlane [--voice NAME|PATH] [--volume X] IN.pho OUT.wav
    murlane [--voice NAME|PATH] [--volume X] [--jobs N] --out-dir DIR IN.pho...
    murlane [--voice NAME|PATH] [--volume X] [--rate R] (--text TEXT | --text-file FILE)
            [--pho-out PHO] [--show-reading] [OUT.wav]
    murlane --voices

Runs under Python 2.7 and 3. Exit status: 0 when every file was converted,
1 when one was not (each named with its reason), 2 for a usage error.
Messages are in English, in Japanese under a ja_* locale.

Scripts start it once per file, so the one-file form imports nothing but
the module: argparse, multiprocessing and tempfile only where needed.
"""
from __future__ import print_function

import os
import sys

import murlane

STDIO = "-"


class Failure(Exception):
    """A bad input, told in one line with exit status 1."""


class Terminated(BaseException):
    """SIGTERM, raised where the main process is, to end it as Ctrl-C does."""


def terminate(signum, frame):
    raise Terminated()


def in_japanese():
    """Whether the user's messages locale is Japanese, read as gettext
    reads it: the first of LC_ALL, LC_MESSAGES and LANG that is set."""
    for name in ("LC_ALL", "LC_MESSAGES", "LANG"):
        value = os.environ.get(name)
        if value:
            return value.startswith("ja")
    return False


PY2 = sys.version_info[0] < 3


def text(english, japanese):
    """The message in the user's language; Python 2 joins byte strings."""
    if not in_japanese():
        return english
    return japanese.encode("utf-8") if PY2 and not isinstance(japanese, bytes) else japanese


def as_bytes(part):
    if isinstance(part, bytes):
        return part
    if not PY2:
        # A path keeps its undecodable bytes; Japanese goes out as the
        # terminal reads it.
        encoding = getattr(sys.stderr, "encoding", None) or "utf-8"
        try:
            return part.encode(encoding, "surrogateescape")
        except (UnicodeEncodeError, LookupError):
            return part.encode("utf-8", "surrogateescape")
    return part.encode("utf-8")


def say(*parts):
    """One line on standard error: the parts, str or bytes, as they are."""
    stream = getattr(sys.stderr, "buffer", sys.stderr)
    sys.stderr.flush()
    stream.write(b"murlane: " + b"".join(as_bytes(p) for p in parts) + b"\n")
    stream.flush()


def reason(error, name=None):
    """A murlane.Error in the user's language, naming `name` (the input as
    the user gave it) where the failure names no file of its own."""
    message = text(str(error), error.japanese)
    if error.path is None and name is not None:
        return "%s: %s" % (name, message)
    return message


def input_problem(path):
    """What makes `path` no pho file to read, or None."""
    if path == STDIO:
        return None
    if not os.path.exists(path):
        return text("no such file", u"ファイルがありません")
    if os.path.isdir(path):
        return text("is a directory", u"ディレクトリです")
    return None


def resolve_voice(voice):
    """A known voice's name, else a voice file's path; None for the
    default voice."""
    if voice is None:
        return murlane.DEFAULT_VOICE
    if voice in murlane.VOICES:
        return murlane.VOICES[voice]
    if os.path.isfile(voice):
        return voice
    known = ", ".join(sorted(murlane.VOICES)) or "none"
    raise Failure(text("unknown voice '%s' (voices: %s; or give a voice file's path)",
                       u"音声 '%s' がありません (音声: %s。または音声ファイルのパスを指定してください)")
                  % (voice, known))


def parse_volume(given):
    try:
        volume = float(given)
    except ValueError:
        volume = float("nan")
    if volume != volume:
        raise Failure(text("volume '%s' is not a number", u"音量 '%s' は数ではありません") % given)
    kept = min(max(volume, murlane.VOLUME_MIN), murlane.VOLUME_MAX)
    if kept != volume:
        say(text("volume %s is outside %s to %s: %s is used",
                 u"音量 %s は %s から %s の範囲外です: %s を使います")
            % (given, murlane.VOLUME_MIN, murlane.VOLUME_MAX, kept))
    return kept


def read_stdin():
    return getattr(sys.stdin, "buffer", sys.stdin).read()


def replace_file(pho, wav, voice, volume):
    """synthesize_file, with the new file renamed over `wav` only once
    complete: a failed or interrupted conversion leaves the old file, or
    none, and no part of one."""
    murlane._synthesize_file_replacing(pho, wav, voice=voice, volume=volume)


def write_replacing(path, data):
    """Writes `data` to a new file beside `path`, renamed over it once
    complete, as the conversions are."""
    import tempfile
    folder, name = os.path.split(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix="." + name + ".", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        # mkstemp's file is its owner's alone; a new file gets 0666 less the
        # umask.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        getattr(os, "replace", os.rename)(temporary, path)
    except BaseException:
        os.remove(temporary)
        raise


def convert_one(voice, pho, wav, volume):
    """IN.pho OUT.wav, where either may be "-". A WAV for standard output is
    made in memory and goes out complete, so its header states the right
    sizes; standard input going to a file is written to a scratch file
    first, so that the file is guarded as every output is."""
    problem = input_problem(pho)
    if problem is not None:
        raise Failure("%s: %s" % (pho, problem))
    name = "<stdin>" if pho == STDIO else pho
    try:
        if wav == STDIO:
            if pho == STDIO:
                data = read_stdin()
            else:
                with open(pho, "rb") as f:
                    data = f.read()
            speech = murlane.synthesize(data, voice=voice, volume=volume)
            stdout = getattr(sys.stdout, "buffer", sys.stdout)
            stdout.write(speech)
            stdout.flush()
        elif pho == STDIO:
            convert_stdin(voice, wav, volume)
        else:
            replace_file(pho, wav, voice, volume)
    except murlane.Error as error:
        say(reason(error, name))
        return 1
    return 0


def convert_stdin(voice, wav, volume):
    import shutil
    import tempfile
    work = tempfile.mkdtemp(prefix="murlane-")
    try:
        pho = os.path.join(work, "stdin.pho")
        with open(pho, "wb") as f:
            f.write(read_stdin())
        try:
            replace_file(pho, wav, voice, volume)
        except murlane.Error as error:
            # Told as the input the user gave, not the scratch copy.
            raise Failure(reason(error).replace(pho, "<stdin>"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def read_text_file(path):
    """The UTF-8 text of `path` ("-": standard input)."""
    if path == STDIO:
        data = read_stdin()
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


def argument_text(value):
    """The text of --text. Python 3 decodes the arguments by the locale; where
    the locale is missing (3.6 then reads them as ASCII) their bytes are
    read again as the UTF-8 they are."""
    if PY2:
        return value
    try:
        value.encode("utf-8")
        return value
    except UnicodeEncodeError:
        pass
    try:
        return os.fsencode(value).decode("utf-8")
    except UnicodeDecodeError as error:
        raise Failure("--text: not UTF-8 text (byte %d)" % (error.start + 1))


def text_failure(error):
    """The Failure for text the front-end cannot read: the detail names a
    character of the text, whatever the language."""
    detail = str(error)
    return Failure(text(detail, error.japanese + (b": " if PY2 else u": ") + detail))


def show_reading(text_in):
    """The kana the text is read as, with its accent and phrase marks, on
    standard output."""
    try:
        reading = murlane.text_to_reading(text_in)
    except murlane.Error as error:
        raise text_failure(error)
    stdout = getattr(sys.stdout, "buffer", sys.stdout)
    stdout.write((reading if PY2 else reading.encode("utf-8")) + b"\n")
    stdout.flush()


def speak_text(voice, text_in, wav, pho_out, volume, rate):
    """Japanese text to a pho file (written to PHO when asked), then, when
    OUT.wav is given, to speech."""
    import shutil
    import tempfile
    try:
        pho = murlane.text_to_pho(text_in, voice, rate)
    except murlane.Error as error:
        raise text_failure(error)
    except ValueError as error:
        raise Failure(str(error))
    if pho_out == STDIO:
        stdout = getattr(sys.stdout, "buffer", sys.stdout)
        stdout.write(pho.encode("ascii"))
        stdout.flush()
    elif pho_out is not None:
        write_replacing(pho_out, pho.encode("ascii"))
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


def signal_calls():
    """The signal calls. Python 3's signal module imports enum, which costs
    a one-file run more than its conversion: its C half is enough here."""
    try:
        import _signal
        return _signal
    except ImportError:  # Python 2, whose signal module is the C one
        import signal
        return signal


def end_worker(signum, frame):
    # Raised inside a conversion, it ends it at once, leaving nothing behind;
    # SystemExit ends a pool's worker without a traceback.
    raise SystemExit(128 + signum)


def start_worker():
    # Ctrl-C reaches the whole process group: the parent ends the pool, with
    # SIGTERM, as it does when it gets one itself.
    signals = signal_calls()
    signals.signal(signals.SIGINT, signals.SIG_IGN)
    signals.signal(signals.SIGTERM, end_worker)


def convert_task(task):
    voice, pho, wav, volume = task
    problem = input_problem(pho)
    if problem is not None:
        return pho, as_bytes(problem)
    try:
        replace_file(pho, wav, voice, volume)
    except murlane.Error as error:
        message = reason(error)
        # The file is named once, in front.
        if message.startswith(pho + ": "):
            message = message[len(pho) + 2:]
        return pho, as_bytes(message)
    return pho, None


def convert_many(voice, inputs, out_dir, volume, jobs):
    """Each IN.pho to OUT_DIR/IN.wav through a pool of processes (the module
    serialises conversions within one process); a progress line on a
    terminal, and at the end each file that failed, with its message."""
    import multiprocessing
    if os.path.exists(out_dir) and not os.path.isdir(out_dir):
        raise Failure("%s: %s" % (out_dir, text("is not a directory", u"ディレクトリではありません")))
    if not os.path.isdir(out_dir):
        os.makedirs(out_dir)
    tasks = [(voice, pho, output_name(out_dir, pho), volume) for pho in inputs]
    progress = sys.stderr.isatty()
    failures = {}
    pool = multiprocessing.Pool(min(jobs or multiprocessing.cpu_count(), len(tasks)), start_worker)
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
        say(text("%d of %d files failed", u"%d 個のファイルが失敗しました (%d 個中)") % (len(failures), len(tasks)))
    return 1 if failures else 0


def list_voices():
    """Each voice with the name and rate the library that speaks it
    reports, its path, and that library."""
    for name in sorted(murlane.VOICES):
        path = murlane.VOICES[name]
        try:
            reported, rate, library = murlane.voice_info(path)
            print("%-8s %-16s %6d %s %s" % (name, reported or "?", rate, path, library))
        except murlane.Error as error:
            print("%-8s %-16s %6s %s (%s)" % (name, "?", "?", path, reason(error)))
    return 0


def parser():
    import argparse
    p = argparse.ArgumentParser(
        prog="murlane",
        description="Turns pho phoneme files into 16-bit mono WAV files. "
                    "'-' stands for standard input or standard output.",
        epilog="Without --out-dir, give one IN.pho and one OUT.wav. Exit status: 0 when "
               "every file was converted, 1 when one was not, 2 for a usage error.")
    p.add_argument("files", nargs="*", metavar="FILE", help="IN.pho OUT.wav, or with --out-dir IN.pho...")
    p.add_argument("--voice", metavar="NAME|PATH",
                   help="a voice's name (see --voices) or a voice file (default: murlane.DEFAULT_VOICE)")
    p.add_argument("--volume", default="1.0", metavar="X",
                   help="volume ratio, kept within %s to %s (default: 1.0)"
                        % (murlane.VOLUME_MIN, murlane.VOLUME_MAX))
    p.add_argument("--out-dir", metavar="DIR", help="write DIR/NAME.wav for each NAME.pho given")
    p.add_argument("--jobs", type=int, metavar="N",
                   help="with --out-dir: conversions at once, in processes (default: the cores)")
    p.add_argument("--text", metavar="TEXT", help="speak this Japanese text instead of a pho file")
    p.add_argument("--text-file", metavar="FILE", help="speak the Japanese text of FILE (UTF-8; '-': standard input)")
    p.add_argument("--pho-out", metavar="PHO", help="with --text or --text-file: write the pho text to PHO ('-': "
                                                    "standard output)")
    p.add_argument("--show-reading", action="store_true",
                   help="with --text or --text-file: write the kana it is read as to standard output, ' after "
                        "each accent nucleus and / between phrases, as the text may mark them")
    p.add_argument("--rate", default="1.0", metavar="R",
                   help="with --text or --text-file: speech rate, 0.25 to 4.0 (default: 1.0; 2.0 is twice as fast)")
    p.add_argument("--voices", action="store_true",
                   help="list the voices, with their rates and the library that speaks each, and exit")
    # Not argparse's version action: on Python 2 it prints on standard error.
    p.add_argument("--version", action="store_true", help="show the version and exit")
    return p


def one_file_form(argv):
    """(voice, volume, IN, OUT) when argv is plainly the one-file form, so
    that no parser need be imported; None for anything else, which the
    parser then reads (and reports)."""
    options = {"--voice": None, "--volume": "1.0"}
    files = []
    i = 0
    while i < len(argv):
        arg = argv[i]
        if arg == STDIO or not arg.startswith("-"):
            files.append(arg)
            i += 1
            continue
        name, equals, value = arg.partition("=")
        if name not in options:
            return None
        if not equals:
            if i + 1 == len(argv) or argv[i + 1].startswith("-"):
                return None
            value = argv[i + 1]
            i += 1
        options[name] = value
        i += 1
    if len(files) != 2:
        return None
    return options["--voice"], options["--volume"], files[0], files[1]


def run(argv):
    quick = one_file_form(argv)
    if quick is not None:
        voice, volume, pho, wav = quick
        return convert_one(resolve_voice(voice), pho, wav, parse_volume(volume))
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
    if args.show_reading:
        p.error("--show-reading goes with --text or --text-file")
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
                        args.jobs)


def run_text(p, args):
    if args.text is not None and args.text_file is not None:
        p.error("give --text or --text-file, not both")
    if args.out_dir is not None or len(args.files) > 1 or (not args.files and args.pho_out is None
                                                            and not args.show_reading):
        p.error("with --text or --text-file, give OUT.wav, --pho-out PHO, --show-reading, or more than one")
    wav = args.files[0] if args.files else None
    if [wav, args.pho_out, STDIO if args.show_reading else None].count(STDIO) > 1:
        p.error("only one of the WAV, the pho text and the reading can go to standard output")
    try:
        rate = float(args.rate)
    except ValueError:
        raise Failure("rate '%s' is not a number" % args.rate)
    text = argument_text(args.text) if args.text is not None else read_text_file(args.text_file)
    if args.show_reading:
        show_reading(text)
        if wav is None and args.pho_out is None:
            return 0
    return speak_text(resolve_voice(args.voice), text, wav, args.pho_out, parse_volume(args.volume), rate)


def main(argv=None):
    signals = signal_calls()
    signals.signal(signals.SIGTERM, terminate)
    try:
        return run(sys.argv[1:] if argv is None else argv)
    except Failure as failure:
        say(failure.args[0])
    except KeyboardInterrupt:
        say(text("interrupted", u"中断しました"))
        return 130
    except Terminated:
        say(text("terminated", u"終了しました"))
        return 143
    except EnvironmentError as error:
        say("%s%s" % (error.filename + ": " if error.filename else "", error.strerror or error))
    return 1


if __name__ == "__main__":
    sys.exit(main())
