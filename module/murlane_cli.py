# -*- coding: utf-8 -*-
"""The murlane command: turns pho files into WAV files with murlane.

    murlane [--voice NAME|PATH] [--volume X] [--time T] [--pitch P] IN.pho OUT.wav
    murlane [--voice NAME|PATH] [--volume X] [--time T] [--pitch P] [--jobs N] --out-dir DIR IN.pho...
    murlane [--voice NAME|PATH] [--volume X] [--time T] [--rate R] [--pitch P] [--range R]
            (--text TEXT | --text-file FILE) [--pho-out PHO] [--show-reading] [OUT.wav]
    murlane --voices

Runs under Python 2.7 and 3. Exit status: 0 when every file was converted,
1 when one was not (each named with its reason), 2 for a usage error,
128 + N when signal N ended it. Messages are in English, in Japanese under
a ja_* locale.

Scripts start it once per file, so the one-file and text forms import
nothing but the module: the batch's helpers only where needed.
"""
from __future__ import print_function

import os
import sys

import murlane

STDIO = "-"
PY2 = sys.version_info[0] < 3
POSIX = os.name == "posix"

# Signals that end the command as SIGTERM does: a closed terminal or a
# dropped connection (HUP), a quit key, and the ones scripts send.
ENDING_SIGNALS = ("SIGTERM", "SIGHUP", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM")

# More text than a --text-file would ever speak; reading stops there, so
# that no input can fill the memory.
TEXT_LIMIT = 16 << 20

# The blocks copies are made in.
CHUNK = 1 << 16

# The kinds of file the command tells apart, as stat's mode gives them.
FILE_TYPE = 0o170000
REGULAR = 0o100000
SOCKET = 0o140000
FIFO = 0o010000
CHARACTER_DEVICE = 0o020000


class Failure(Exception):
    """A bad input, told in one line with exit status 1."""


class Usage(Exception):
    """A command line the command cannot read: exit status 2."""


class Terminated(BaseException):
    """One of the ending signals, raised where the main process is, to end
    it as Ctrl-C does."""


def signal_calls():
    """The signal calls. Python 3's signal module imports enum, which costs
    a one-file run more than its conversion: its C half is enough here."""
    try:
        import _signal
        return _signal
    except ImportError:  # Python 2, whose signal module is the C one
        import signal
        return signal


def terminate(signum, frame):
    raise Terminated(signum)


def catch_ending_signals(handler):
    """`handler` for each ending signal, except those the command was
    started ignoring (nohup ignores SIGHUP)."""
    signals = signal_calls()
    for name in ENDING_SIGNALS:
        signum = getattr(signals, name, None)
        if signum is not None and signals.getsignal(signum) != signals.SIG_IGN:
            signals.signal(signum, handler)


def in_japanese():
    """Whether the user's messages locale is Japanese, read as gettext
    reads it: the first of LC_ALL, LC_MESSAGES and LANG that is set."""
    for name in ("LC_ALL", "LC_MESSAGES", "LANG"):
        value = os.environ.get(name)
        if value:
            return value.startswith("ja")
    return False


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
    """One line on standard error: the parts, str or bytes, as they are.
    Straight to the descriptor: a closed standard error loses the line, and
    nothing else."""
    try:
        os.write(2, b"murlane: " + b"".join(as_bytes(p) for p in parts) + b"\n")
    except OSError:
        pass


def os_reason(error):
    return error.strerror or str(error)


def write_all(fd, data, name):
    """All of `data` to `fd`; a failure (a reader that went away: Broken
    pipe) names the file as the user knows it."""
    view = memoryview(data)
    try:
        while view:
            view = view[os.write(fd, view):]
    except OSError as error:
        raise Failure("%s: %s" % (name, os_reason(error)))


def out(data):
    """Standard output, written straight to its descriptor."""
    if standard_closed[1]:
        raise Failure("<stdout>: " + text("standard output is closed", u"標準出力が閉じています"))
    write_all(1, data, "<stdout>")


# Which of standard input, output and error the command was started without.
standard_closed = [False, False, False]


def guard_standard_descriptors():
    """A closed standard descriptor is noted and then taken by /dev/null,
    so that no file the command opens lands on it and is taken for it."""
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            standard_closed[fd] = True
            null = os.open(os.devnull, os.O_RDWR)
            if null != fd:
                os.dup2(null, fd)
                os.close(null)


def stdin_path():
    """A path the module reads standard input by, as it comes: memory holds
    no more of it than a conversion does."""
    if standard_closed[0]:
        raise Failure("<stdin>: " + text("standard input is closed", u"標準入力が閉じています"))
    # A socket cannot be opened by that name: a copy serves, as where there
    # is no such name.
    if POSIX and (os.fstat(0).st_mode & FILE_TYPE) != SOCKET:
        return "/dev/stdin"
    return None


def temp_folder():
    """Where scratch files go: where the conversions put theirs."""
    if POSIX:
        return os.environ.get("TMPDIR") or "/tmp"
    return os.environ.get("TEMP") or os.environ.get("TMP") or "."


class Scratch(object):
    """A file of the command's own in the temporary folder, which the module
    opens by `path`. On POSIX it has no name (it goes with the process,
    whatever ends it); elsewhere a named one is removed by close()."""

    def __init__(self):
        folder = temp_folder()
        self.name = None
        flags = os.O_RDWR | getattr(os, "O_BINARY", 0)
        try:
            self.fd = os.open(folder, flags | os.O_TMPFILE, 0o600)
        except (AttributeError, OSError):
            self.fd = self._named(folder, flags)
        self.path = "/dev/fd/%d" % self.fd if POSIX else self.name

    def _named(self, folder, flags):
        import binascii
        for _ in range(100):
            name = os.path.join(folder, ".murlane-" + binascii.hexlify(os.urandom(6)).decode("ascii"))
            try:
                fd = os.open(name, flags | os.O_CREAT | os.O_EXCL, 0o600)
            except OSError as error:
                if error.errno == 17:  # EEXIST
                    continue
                raise Failure("%s: %s (%s)" % (folder, text("cannot make a scratch file",
                                                            u"一時ファイルを作れません"), os_reason(error)))
            if POSIX:
                os.unlink(name)
            else:
                self.name = name
            return fd
        raise Failure("%s: %s" % (folder, text("cannot make a scratch file", u"一時ファイルを作れません")))

    def write(self, data):
        write_all(self.fd, data, temp_folder())
        os.lseek(self.fd, 0, 0)

    def copy_to(self, fd, name):
        """Its bytes, a block at a time, to `fd`."""
        os.lseek(self.fd, 0, 0)
        while True:
            block = os.read(self.fd, CHUNK)
            if not block:
                return
            write_all(fd, block, name)

    def close(self):
        os.close(self.fd)
        if self.name is not None:
            os.remove(self.name)


def reason(error):
    """A murlane.Error in the user's language: it names its file as the
    command passed it (see display names), so it is told as it is."""
    return text(str(error), error.japanese)


def input_problem(path):
    """What makes `path` no pho file to read, or None."""
    if path == STDIO:
        return None
    if not os.path.exists(path):
        return text("no such file", u"ファイルがありません")
    if os.path.isdir(path):
        return text("is a directory", u"ディレクトリです")
    return None


def check_input(path):
    problem = input_problem(path)
    if problem is not None:
        raise Failure("%s: %s" % (path, problem))


def resolve_voice(voice):
    """A known voice's name, else a voice file's path; the default voice
    for None."""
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


def parse_ratio(flag, given, lowest, highest):
    """The value of a ratio option, `given` as text, within its bounds."""
    try:
        ratio = float(given)
    except ValueError:
        ratio = float("nan")
    if not lowest <= ratio <= highest:
        raise Failure(text("%s '%s' is not a number from %s to %s", u"%s '%s' は %s から %s の数ではありません")
                      % (flag, given, lowest, highest))
    return ratio


def parse_sound(args, pitch=True):
    """The volume, and the time and pitch ratios that scale the pho text as
    the real synthesizer's -t and -f do, as synthesize takes them; the
    pitch is left out where `pitch` is false (the text's register took it)."""
    sound = {"volume": parse_volume(args["volume"] if args["volume"] is not None else "1.0")}
    for flag in ("time", "pitch") if pitch else ("time",):
        sound[flag] = parse_ratio("--" + flag, args[flag] if args[flag] is not None else "1.0",
                                  murlane.RATIO_MIN, murlane.RATIO_MAX)
    return sound


def synthesize(voice, sound, pho, wav, pho_name=None, wav_name=None):
    """The conversion, written the command's way: a new file renamed over
    `wav` only once complete (see _synthesize_file_replacing), with the
    volume and ratios of `sound`. Messages name the files as `pho_name` and
    `wav_name` when given."""
    names = dict(sound)
    if pho_name is not None:
        names["pho_name"] = pho_name
    if wav_name is not None:
        names["wav_name"] = wav_name
    try:
        murlane._synthesize_file_replacing(pho, wav, voice=voice, **names)
    except murlane.Error as error:
        raise Failure(reason(error))


def is_stream(path):
    """Whether `path` is a FIFO, a socket or a character device: a WAV
    written there in place could not have its header put right at the end,
    so it goes out once complete."""
    try:
        kind = os.stat(path).st_mode & FILE_TYPE
    except OSError:
        return False
    return POSIX and kind in (FIFO, SOCKET, CHARACTER_DEVICE)


def convert_one(voice, sound, pho, wav, pho_name=None):
    """IN.pho OUT.wav, where either may be "-". A WAV for standard output is
    made in a scratch file and goes out complete, so its header states the
    right sizes."""
    if pho == STDIO:
        pho, pho_name = stdin_path(), "<stdin>"
        if pho is None:
            return convert_stdin_copy(voice, sound, wav)
    else:
        check_input(pho)
    if wav != STDIO and sound_format(wav) == "wav" and not is_stream(wav):
        synthesize(voice, sound, pho, wav, pho_name)
        return 0
    if wav != STDIO:
        return convert_to_format(voice, sound, pho, wav, pho_name)
    if standard_closed[1]:
        out(b"")
    scratch = Scratch()
    try:
        synthesize(voice, sound, pho, scratch.path, pho_name, "<stdout>")
        scratch.copy_to(1, "<stdout>")
    finally:
        scratch.close()
    return 0


# The formats the synthesizer's own program writes, by the output's
# extension, whatever its case; any other is WAV (where that program writes
# headerless samples).
FORMATS = {".au": "au", ".aif": "aiff", ".aiff": "aiff", ".raw": "raw"}


def sound_format(path):
    return FORMATS.get(os.path.splitext(path)[1].lower(), "wav")


def sound_header(kind, data_size, rate):
    """The header the synthesizer's own program writes for `data_size` bytes
    of samples, but with the voice's rate in an AIFF (that program states
    16000 Hz whatever the voice)."""
    import struct
    if kind == "au":
        # A size of ~0 is "unknown", as that program writes for no samples.
        return b".snd" + struct.pack(">5I", 28, data_size or 0xffffffff, 3, rate, 1) + b"MBRP"
    if kind == "aiff":
        exponent = rate.bit_length() - 1
        return (b"FORM" + struct.pack(">I", data_size + 46) + b"AIFFCOMM" +
                struct.pack(">IhIhHQ", 18, 1, data_size // 2, 16, 16383 + exponent, rate << (63 - exponent)) +
                b"SSND" + struct.pack(">3I", data_size + 8, 0, 0))
    return b""


def convert_to_format(voice, sound, pho, path, pho_name):
    """The WAV made in a scratch file, then written to `path` in its
    extension's format: its header, and samples big-endian for AU and AIFF,
    as the machine has them for raw; a WAV as it is (for a stream)."""
    import array
    import struct
    kind = sound_format(path)
    # What the conversion refuses to write over, this refuses too.
    for given in (pho, voice):
        try:
            if os.path.samefile(path, given):
                raise Failure("%s: %s" % (path, text("cannot open the output file", u"出力ファイルを開けません")))
        except OSError:
            pass
    scratch = Scratch()
    try:
        synthesize(voice, sound, pho, scratch.path, pho_name, path)
        os.lseek(scratch.fd, 0, 0)
        head = os.read(scratch.fd, 44)
        rate, data_size = struct.unpack("<I", head[24:28])[0], struct.unpack("<I", head[40:44])[0]

        def write(fd):
            write_all(fd, head if kind == "wav" else sound_header(kind, data_size, rate), path)
            while True:
                block = os.read(scratch.fd, CHUNK)
                if not block:
                    return
                if kind in ("au", "aiff") and sys.byteorder == "little" or kind == "raw" and sys.byteorder == "big":
                    samples = array.array("h")
                    samples.frombytes(block) if not PY2 else samples.fromstring(block)
                    samples.byteswap()
                    block = samples.tobytes() if not PY2 else samples.tostring()
                write_all(fd, block, path)

        write_output(path, write)
    finally:
        scratch.close()
    return 0


def convert_stdin_copy(voice, sound, wav):
    scratch = Scratch()
    try:
        while True:
            block = os.read(0, CHUNK)
            if not block:
                break
            write_all(scratch.fd, block, temp_folder())
        return convert_one(voice, sound, scratch.path, wav, "<stdin>")
    finally:
        scratch.close()


def read_text_file(path):
    """The UTF-8 text of `path` ("-": standard input), read no further than
    TEXT_LIMIT."""
    name = "<stdin>" if path == STDIO else path
    if path == STDIO:
        stdin_path()
        fd = 0
    else:
        check_input(path)
        try:
            fd = os.open(path, os.O_RDONLY | getattr(os, "O_BINARY", 0))
        except OSError as error:
            raise Failure("%s: %s" % (name, os_reason(error)))
    blocks, size = [], 0
    try:
        while size <= TEXT_LIMIT:
            block = os.read(fd, CHUNK)
            if not block:
                break
            blocks.append(block)
            size += len(block)
    except OSError as error:
        raise Failure("%s: %s" % (name, os_reason(error)))
    finally:
        if fd != 0:
            os.close(fd)
    if size > TEXT_LIMIT:
        raise Failure("%s: %s" % (name, text("more than %d MiB of text", u"テキストが %d MiB を超えています")
                                  % (TEXT_LIMIT >> 20)))
    try:
        return b"".join(blocks).decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise Failure("%s: not UTF-8 text (byte %d)" % (name, error.start + 1))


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




def can_keep_owner(st):
    user = os.geteuid()
    if user == 0:
        return True
    return st.st_uid == user and (st.st_gid == os.getegid() or st.st_gid in os.getgroups())


def in_use(path):
    return Failure("%s: %s" % (path, text("the output is in use", u"出力ファイルは使用中です")))


def write_output(path, data):
    """Writes `data` (bytes, or a function that writes to the descriptor it is
    given) to `path` by the rules the conversions follow for their
    outputs: a new file beside it, with its owner, group, mode and extended
    attributes, renamed over it once complete under the lock convert takes;
    a link, a FIFO, a device, a hard-linked file, one whose owner the caller
    cannot give or one in a folder the caller cannot write is written in
    place. Windows, which renames over no open file, writes in place."""
    if isinstance(data, bytes):
        data = writing(data, path)
    if not POSIX:
        write_in_place(path, data, None)
        return
    import fcntl
    try:
        st = os.lstat(path)
    except OSError as error:
        if error.errno != 2:  # ENOENT
            raise Failure("%s: %s" % (path, os_reason(error)))
        st = None
    folder = os.path.dirname(path) or "."
    if st is not None and ((st.st_mode & FILE_TYPE) != REGULAR or st.st_nlink != 1 or not can_keep_owner(st)) \
            or not os.access(folder, os.W_OK | os.X_OK):
        write_in_place(path, data, fcntl)
        return

    def locked(flags):
        """The file at `path`, opened and locked, or None where there is none."""
        try:
            fd = os.open(path, flags | os.O_NONBLOCK)
        except OSError:
            return None
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except (IOError, OSError):
            os.close(fd)
            raise in_use(path)
        return fd

    if st is not None:
        held = locked(os.O_RDONLY)
    else:
        # A new output is made at once, empty and locked, so that a second
        # writer finds it in use rather than both renaming into place.
        try:
            held = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
        except OSError as error:
            raise in_use(path) if error.errno == 17 else Failure("%s: %s" % (path, os_reason(error)))  # EEXIST
        try:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except (IOError, OSError):
            # Another writer locked it first: it is theirs.
            os.close(held)
            raise in_use(path)
    import binascii
    # The hidden name fits the 255 bytes a name may have.
    base = os.path.basename(path)
    base = base[:247] if PY2 else os.fsdecode(os.fsencode(base)[:247])
    hidden = os.path.join(folder, "." + base + "." + binascii.hexlify(os.urandom(3)).decode("ascii"))
    try:
        fd = os.open(hidden, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600 if st is not None else 0o666)
    except OSError as error:
        let_go(path, held, st is None)
        raise Failure("%s: %s" % (path, os_reason(error)))
    try:
        try:
            if st is not None:
                os.fchown(fd, st.st_uid, st.st_gid)
                os.fchmod(fd, st.st_mode & 0o7777)
                for name in getattr(os, "listxattr", lambda p: [])(path):
                    try:
                        os.setxattr(fd, name, os.getxattr(path, name))
                    except OSError:
                        pass
            data(fd)
        finally:
            os.close(fd)
    except BaseException:
        remove_quietly(hidden)
        let_go(path, held, st is None)
        held = None
        raise
    finally:
        if held is not None:
            os.close(held)
    try:
        # The rename takes the lock again: a writer that took it between the
        # two keeps its file.
        again = locked(os.O_RDONLY | getattr(os, "O_NOFOLLOW", 0))
        try:
            os.rename(hidden, path)
        finally:
            if again is not None:
                os.close(again)
    except BaseException:
        remove_quietly(hidden)
        raise


def remove_quietly(path):
    try:
        os.remove(path)
    except OSError:
        pass


def let_go(path, held, placeholder):
    """Closes `held`; a placeholder made for a new output is removed first,
    while still locked, if it is still that file and empty."""
    if held is None:
        return
    try:
        if placeholder:
            mine, there = os.fstat(held), os.lstat(path)
            if (mine.st_dev, mine.st_ino) == (there.st_dev, there.st_ino) and there.st_size == 0:
                os.remove(path)
    except OSError:
        pass
    finally:
        os.close(held)


def writing(data, name):
    return lambda fd: write_all(fd, data, name)


def write_in_place(path, data, fcntl):
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | getattr(os, "O_BINARY", 0), 0o666)
    except OSError as error:
        raise Failure("%s: %s" % (path, os_reason(error)))
    try:
        regular = (os.fstat(fd).st_mode & FILE_TYPE) == REGULAR
        if regular and fcntl is not None:
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except (IOError, OSError):
                raise in_use(path)
        data(fd)
        if regular:
            os.ftruncate(fd, os.lseek(fd, 0, 1))
    finally:
        os.close(fd)


def text_failure(error, name):
    """The Failure for text the front-end cannot read, named `name`: the
    detail names a character of the text, whatever the language."""
    detail = str(error)
    return Failure(as_bytes(name) + b": " + as_bytes(text(detail, error.japanese + (b": " if PY2 else u": ") + detail)))


def show_reading(text_in, name):
    """The kana the text is read as, with its accent and phrase marks, on
    standard output."""
    try:
        reading = murlane.text_to_reading(text_in)
    except murlane.Error as error:
        raise text_failure(error, name)
    out((reading if PY2 else reading.encode("utf-8")) + b"\n")


def speak_text(voice, sound, melody, text_in, name, wav, pho_out):
    """Japanese text to a pho file (written to PHO when asked) at the rate,
    pitch and range of `melody`, then, when OUT.wav is given, to speech.
    Messages name the text as `name`."""
    try:
        pho = murlane.text_to_pho(text_in, voice, **melody).encode("ascii")
    except murlane.Error as error:
        raise text_failure(error, name)
    except ValueError as error:
        raise Failure(str(error))
    if pho_out == STDIO:
        out(pho)
    elif pho_out is not None:
        write_output(pho_out, pho)
    if wav is None:
        return 0
    scratch = Scratch()
    try:
        scratch.write(pho)
        return convert_one(voice, sound, scratch.path, wav, name)
    finally:
        scratch.close()


def output_name(out_dir, pho):
    return os.path.join(out_dir, os.path.splitext(os.path.basename(pho))[0] + ".wav")


def convert_task(voice, sound, pho, wav):
    """One file of a batch: its message as bytes, or b"" when converted."""
    try:
        check_input(pho)
        synthesize(voice, sound, pho, wav)
    except Failure as failure:
        return as_bytes(failure.args[0])
    except MemoryError:
        return as_bytes("%s: %s" % (pho, text("not enough memory", u"メモリが足りません")))
    except EnvironmentError as error:
        return as_bytes("%s: %s" % (pho, os_reason(error)))
    return b""


def convert_many(voice, sound, inputs, out_dir, jobs):
    """Each IN.pho to OUT_DIR/IN.wav, in processes of their own (a
    conversion holds its process); a progress line on a terminal, and at the
    end each file that failed, with its message."""
    if os.path.exists(out_dir) and not os.path.isdir(out_dir):
        raise Failure("%s: %s" % (out_dir, text("is not a directory", u"ディレクトリではありません")))
    if not os.path.isdir(out_dir):
        try:
            os.makedirs(out_dir)
        except OSError as error:
            raise Failure("%s: %s" % (out_dir, os_reason(error)))
    outputs = [output_name(out_dir, pho) for pho in inputs]
    messages = [None] * len(inputs)
    progress = Progress(len(inputs)) if os.isatty(2) else None

    def convert(i):
        return convert_task(voice, sound, inputs[i], outputs[i])

    def died(i, status):
        return as_bytes("%s: %s (%s)" % (inputs[i], text("the process converting it died",
                                                          u"変換中のプロセスが終了しました"), status))

    if hasattr(os, "fork"):
        Pool(convert, died, outputs, jobs, messages, progress).run()
    else:  # no processes to spare: one at a time
        for i in range(len(inputs)):
            messages[i] = convert(i)
            if progress:
                progress.update(i + 1)
    if progress:
        progress.finish()
    failed = [m for m in messages if m]
    for message in failed:
        say(message)
    if failed:
        say(text("%d of %d files failed", u"%d 個のファイルが失敗しました (%d 個中)") % (len(failed), len(inputs)))
    return 1 if failed else 0


class Worker(object):
    """A process of the pool: the ends of its two pipes that the parent holds,
    and the files handed to it that it has not yet reported, in order."""

    def __init__(self, pid, tasks, results):
        self.pid, self.tasks, self.results = pid, tasks, results
        self.handed = []
        self.last = 0       # the size of the last range handed to it
        self.partial = b""  # the start of a record still to come


def worker_signal(signum, frame):
    # Raised inside a conversion, it ends it at once, leaving nothing behind.
    raise SystemExit(128 + signum)


class Pool(object):
    """convert(i) for the index of each of `outputs`, in `jobs` processes forked
    from this one (default: the cores it may use). The parent hands out
    ranges of files and reads the results of many at once, so that it
    spends little time per file: each worker writes one record per file to
    its result pipe (the index, then the message's length and the message),
    and the parent reads whatever has come. A worker that dies fails the
    file it was converting, by `died`, and the rest of its files go to
    another; when the parent ends, it ends its workers and waits for them,
    so that nothing is renamed into place after it has gone."""

    def __init__(self, convert, died, outputs, jobs, messages, progress):
        import select
        import struct
        self.select, self.struct = select, struct
        self.convert, self.died, self.outputs, self.messages, self.progress = convert, died, outputs, messages, progress
        count = self.count = len(outputs)
        if not jobs:
            affinity = getattr(os, "sched_getaffinity", None)
            jobs = len(affinity(0)) if affinity else os.sysconf("SC_NPROCESSORS_ONLN")
        self.jobs = max(1, min(jobs, count))
        self.workers = {}   # by result pipe
        self.next = 0       # the first file not yet handed out
        self.again = []     # files a dead worker left
        self.done = 0
        # A placeholder a dead worker made is one changed since (the file
        # system's clock may run a tick behind this one).
        import time
        self.started = time.time() - 0.05

    def run(self):
        try:
            for _ in range(self.jobs):
                self.start_worker()
            while self.done < self.count:
                self.hand_out()
                for fd in self.wait():
                    self.read(self.workers[fd])
        finally:
            self.end()

    def start_worker(self):
        tasks_r, tasks_w = os.pipe()
        results_r, results_w = os.pipe()
        pid = os.fork()
        if pid == 0:
            # Only its own pipes: another worker's, held here, would keep
            # that one from seeing its end.
            for worker in self.workers.values():
                for fd in (worker.tasks, worker.results):
                    if fd is not None:
                        os.close(fd)
            os.close(tasks_w)
            os.close(results_r)
            self.work(tasks_r, results_w)
        os.close(tasks_r)
        os.close(results_w)
        self.workers[results_r] = Worker(pid, tasks_w, results_r)

    def work(self, tasks, results):
        """A worker's life: ranges in, a record per file out, to the end of
        its task pipe. It never returns into the parent's code."""
        status = 0
        try:
            signals = signal_calls()
            signals.signal(signals.SIGINT, signals.SIG_IGN)  # the parent ends it
            catch_ending_signals(worker_signal)
            pack = self.struct.Struct("<iI").pack
            while True:
                chunk = b""
                while len(chunk) < 8:
                    block = os.read(tasks, 8 - len(chunk))
                    if not block:
                        os._exit(0)
                    chunk += block
                start, stop = self.struct.unpack("<ii", chunk)
                for i in range(start, stop):
                    message = self.convert(i)
                    write_all(results, pack(i, len(message)) + message, "")
        except SystemExit as end:
            status = end.code if isinstance(end.code, int) else 1
        except BaseException:
            status = 1
        os._exit(status)

    def hand_out(self):
        """A range ahead for each worker, so that none waits; ranges that
        shrink as the end comes near, so that all end together. Files a dead
        worker left go to a new one where no other takes work."""
        if (self.again or self.next < self.count) and not any(w.tasks is not None for w in self.workers.values()):
            self.start_worker()
        for worker in list(self.workers.values()):
            while worker.tasks is not None and len(worker.handed) <= worker.last:
                if self.again:
                    start = self.again.pop()
                    stop = start + 1
                elif self.next < self.count:
                    size = max(1, min(64, (self.count - self.next) // (4 * len(self.workers))))
                    start, stop = self.next, self.next + size
                    self.next = stop
                else:
                    if not worker.handed:
                        os.close(worker.tasks)
                        worker.tasks = None
                    break
                try:
                    write_all(worker.tasks, self.struct.pack("<ii", start, stop), "")
                except Failure:  # it died: its results pipe says so
                    self.again.extend(range(start, stop))
                    break
                worker.handed.extend(range(start, stop))
                worker.last = stop - start

    def wait(self):
        while True:
            try:
                return self.select.select(list(self.workers), [], [])[0]
            except (OSError, IOError, self.select.error) as error:  # Python 2 does not retry
                if error.args[0] != 4:  # EINTR
                    raise

    def read(self, worker):
        data = os.read(worker.results, 1 << 16)
        if data:
            worker.partial += data
            self.take_records(worker)
            if self.progress:
                self.progress.update(self.done)
            return
        # Its end: whatever it was handed and did not report is not done.
        del self.workers[worker.results]
        os.close(worker.results)
        if worker.tasks is not None:
            os.close(worker.tasks)
        _, status = os.waitpid(worker.pid, 0)
        if worker.handed:
            culprit = worker.handed.pop(0)
            self.remove_left(culprit)
            how = "signal %d" % os.WTERMSIG(status) if os.WIFSIGNALED(status) else \
                "status %d" % os.WEXITSTATUS(status)
            self.messages[culprit] = self.died(culprit, how)
            self.done += 1
            self.again.extend(reversed(worker.handed))

    def remove_left(self, i):
        """The hidden file a dead worker left beside output `i`, once no
        one holds its lock."""
        import fcntl
        folder, name = os.path.split(self.outputs[i])
        start = "." + (name[:247] if PY2 else os.fsdecode(os.fsencode(name)[:247])) + "."
        for left in os.listdir(folder or "."):
            if left.startswith(start) and len(left) == len(start) + 6:
                path = os.path.join(folder, left)
                try:
                    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
                except OSError:
                    continue
                try:
                    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    os.remove(path)
                except (IOError, OSError):
                    pass
                finally:
                    os.close(fd)
        # The empty file it made where no output stood, once no one holds it.
        try:
            fd = os.open(self.outputs[i], os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_NOFOLLOW", 0))
        except OSError:
            return
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            mine, there = os.fstat(fd), os.lstat(self.outputs[i])
            if (mine.st_dev, mine.st_ino) == (there.st_dev, there.st_ino) and there.st_size == 0 \
                    and (there.st_mode & FILE_TYPE) == REGULAR and there.st_ctime >= self.started:
                os.remove(self.outputs[i])
        except (IOError, OSError):
            pass
        finally:
            os.close(fd)

    def take_records(self, worker):
        data, at, taken, unpack = worker.partial, 0, 0, self.struct.unpack_from
        while len(data) - at >= 8:
            i, size = unpack("<iI", data, at)
            if len(data) - at - 8 < size:
                break
            if size:
                self.messages[i] = data[at + 8:at + 8 + size]
            at += 8 + size
            taken += 1
        # A worker converts its files in the order they were handed to it.
        del worker.handed[:taken]
        self.done += taken
        worker.partial = data[at:]

    def end(self):
        """Every worker ended, and waited for: at once when the batch was cut
        short, after its files when it was not."""
        signals = signal_calls()
        for name in ("SIGINT",) + ENDING_SIGNALS:
            signum = getattr(signals, name, None)
            if signum is not None:
                signals.signal(signum, signals.SIG_IGN)
        cut_short = self.done < self.count
        for worker in self.workers.values():
            if worker.tasks is not None:
                os.close(worker.tasks)
            if cut_short:
                try:
                    os.kill(worker.pid, signals.SIGTERM)
                except OSError:
                    pass
        for worker in self.workers.values():
            os.waitpid(worker.pid, 0)
            os.close(worker.results)
        self.workers = {}


class Progress(object):
    """"N of M done" on standard error, a terminal, written over itself."""

    def __init__(self, total):
        self.total = total

    def update(self, done):
        try:
            os.write(2, ("\rmurlane: %d of %d done" % (done, self.total)).encode("ascii"))
        except OSError:
            pass

    def finish(self):
        try:
            os.write(2, b"\n")
        except OSError:
            pass


def list_voices():
    """Each voice with the name and rate the library that speaks it
    reports, its path, and that library."""
    lines = []
    for name in sorted(murlane.VOICES):
        path = murlane.VOICES[name]
        try:
            reported, rate, library = murlane.voice_info(path)
            lines.append("%-8s %-16s %6d %s %s" % (name, reported or "?", rate, path, library))
        except murlane.Error as error:
            lines.append("%-8s %-16s %6s %s (%s)" % (name, "?", "?", path, reason(error)))
    out(b"".join(as_bytes(line) + b"\n" for line in lines))
    return 0


# The command's options, each written here once: its flag, the name of its
# value (None: a switch, which takes none), and its help.
OPTIONS = [
    ("--voice", "NAME|PATH", "a voice's name (see --voices) or a voice file (default: murlane.DEFAULT_VOICE)"),
    ("--volume", "X", "volume ratio, kept within %s to %s (default: 1.0)" % (murlane.VOLUME_MIN, murlane.VOLUME_MAX)),
    ("--out-dir", "DIR", "write DIR/NAME.wav for each NAME.pho given"),
    ("--jobs", "N", "with --out-dir: conversions at once, in processes (default: the cores)"),
    ("--text", "TEXT", "speak this Japanese text instead of a pho file"),
    ("--text-file", "FILE", "speak the Japanese text of FILE (UTF-8; '-': standard input)"),
    ("--pho-out", "PHO", "with --text or --text-file: write the pho text to PHO ('-': standard output)"),
    ("--show-reading", None, "with --text or --text-file: write the kana it is read as to standard output, ' after "
                             "each accent nucleus and / between phrases, as the text may mark them"),
    ("--rate", "R", "with --text or --text-file: speech rate, %s to %s (default: 1.0; 2.0 is twice as fast)"
                    % (murlane.RATE_MIN, murlane.RATE_MAX)),
    ("--time", "T", "every duration times T, as the real synthesizer's -t does it: %s to %s (default: 1.0; "
                    "2.0 is twice as long)" % (murlane.RATIO_MIN, murlane.RATIO_MAX)),
    ("--pitch", "P", "every pitch value of a pho file times P, as the real synthesizer's -f does it (%s to %s); "
                     "with --text or --text-file the voice's register times P (%s to %s) (default: 1.0)"
                     % (murlane.RATIO_MIN, murlane.RATIO_MAX, murlane.PITCH_MIN, murlane.PITCH_MAX)),
    ("--range", "R", "with --text or --text-file: the melody's range above the voice's floor times R, 0.0 (a "
                     "monotone) to %s (default: 1.0)" % murlane.RANGE_MAX),
    ("--voices", None, "list the voices, with their rates and the library that speaks each, and exit"),
    ("--version", None, "show the version and exit"),
    ("--help", None, "show this help and exit"),
]
SHORT = {"-h": "--help"}

DESCRIPTION = ("Turns pho phoneme files into 16-bit mono WAV files. '-' stands for standard input or "
               "standard output.")
EPILOG = ("Without --out-dir, give one IN.pho and one OUT.wav. OUT's extension chooses its format, as the "
          "synthesizer's own program does: .au (Sun), .aif or .aiff, .raw (the samples alone); any other is WAV. "
          "Exit status: 0 when every file was converted, 1 when one was not, 2 for a usage error, 128 + N when "
          "signal N ended it.")


def usage_line():
    parts = ["[-h]"] + ["[%s%s]" % (flag, " " + value if value else "") for flag, value, _ in OPTIONS
                        if flag != "--help"]
    return "usage: murlane %s [FILE ...]\n" % " ".join(parts)


def help_text():
    lines = [usage_line(), DESCRIPTION, "", "positional arguments:",
             "  FILE                  IN.pho OUT.wav, or with --out-dir IN.pho...", "", "options:"]
    for flag, value, words in OPTIONS:
        left = ("-h, " if flag == "--help" else "") + flag + (" " + value if value else "")
        lines.append("  %-20s  %s" % (left, words) if len(left) <= 20 else "  %s\n%24s%s" % (left, "", words))
    lines += ["", EPILOG, ""]
    return "\n".join(lines)


def parse(argv):
    """The options (by flag, without its dashes, '-' as '_') and the files of
    `argv`. A flag may be shortened to any part that names one alone, and
    take its value as --flag=VALUE or --flag VALUE; '--' ends the options."""
    values = dict((flag[2:].replace("-", "_"), None if value else False) for flag, value, _ in OPTIONS)
    files = []
    i = 0
    while i < len(argv):
        arg = argv[i]
        i += 1
        if arg == "--":
            files += argv[i:]
            break
        if arg == STDIO or not arg.startswith("-"):
            files.append(arg)
            continue
        name, equals, value = arg.partition("=")
        name = SHORT.get(name, name)
        matches = [o for o in OPTIONS if o[0] == name] or [o for o in OPTIONS if o[0].startswith(name)
                                                          and name.startswith("--")]
        if len(matches) != 1:
            raise Usage("%s option: %s" % ("ambiguous" if matches else "unrecognized", name))
        flag, metavar, _ = matches[0]
        key = flag[2:].replace("-", "_")
        if metavar is None:
            if equals:
                raise Usage("%s takes no value" % flag)
            values[key] = True
            continue
        if not equals:
            if i == len(argv) or (argv[i].startswith("-") and argv[i] != STDIO and not is_number(argv[i])):
                raise Usage("%s needs a value (%s)" % (flag, metavar))
            value = argv[i]
            i += 1
        values[key] = value
    return values, files


def is_number(arg):
    try:
        float(arg)
        return True
    except ValueError:
        return False


def same_output(a, b):
    if os.path.abspath(a) == os.path.abspath(b):
        return True
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def run(argv):
    args, files = parse(argv)
    if args["help"]:
        out(help_text().encode("utf-8"))
        return 0
    if args["version"]:
        out(("murlane %s\n" % murlane.__version__).encode("ascii"))
        return 0
    if args["voices"]:
        return list_voices()
    if args["text"] is not None or args["text_file"] is not None:
        return run_text(args, files)
    for flag in ("pho_out", "show_reading", "rate", "range"):
        if args[flag] not in (None, False):
            raise Usage("--%s goes with --text or --text-file" % flag.replace("_", "-"))
    jobs = args["jobs"]
    if jobs is not None:
        if args["out_dir"] is None:
            raise Usage("--jobs goes with --out-dir")
        try:
            jobs = int(jobs)
        except ValueError:
            jobs = 0
        if jobs < 1:
            raise Usage("--jobs takes a number of 1 or more")
    if args["out_dir"] is None:
        if len(files) != 2:
            raise Usage("give IN.pho and OUT.wav, or --out-dir DIR and the pho files")
        return convert_one(resolve_voice(args["voice"]), parse_sound(args), files[0], files[1])
    if not files:
        raise Usage("--out-dir needs one or more pho files")
    if STDIO in files:
        raise Usage("'-' cannot be used with --out-dir")
    outputs = set()
    for pho in files:
        wav = output_name(args["out_dir"], pho)
        if wav in outputs:
            raise Usage("two inputs would both write %s" % wav)
        outputs.add(wav)
    return convert_many(resolve_voice(args["voice"]), parse_sound(args), files, args["out_dir"], jobs)


def run_text(args, files):
    if args["text"] is not None and args["text_file"] is not None:
        raise Usage("give --text or --text-file, not both")
    pho_out = args["pho_out"]
    if args["out_dir"] is not None or len(files) > 1 or (not files and pho_out is None and not args["show_reading"]):
        raise Usage("with --text or --text-file, give OUT.wav, --pho-out PHO, --show-reading, or more than one")
    wav = files[0] if files else None
    if [wav, pho_out, STDIO if args["show_reading"] else None].count(STDIO) > 1:
        raise Usage("only one of the WAV, the pho text and the reading can go to standard output")
    if wav is not None and pho_out is not None and STDIO not in (wav, pho_out) and same_output(wav, pho_out):
        raise Usage("the WAV and the pho text cannot both go to %s" % wav)
    melody = {}
    for flag in ("rate", "pitch", "range"):
        given = args[flag] if args[flag] is not None else "1.0"
        try:
            melody[flag] = float(given)
        except ValueError:
            raise Failure("%s '%s' is not a number" % (flag, given))
    if args["text"] is not None:
        text_in, name = argument_text(args["text"]), "--text"
    else:
        text_in = read_text_file(args["text_file"])
        name = "<stdin>" if args["text_file"] == STDIO else args["text_file"]
    if args["show_reading"]:
        show_reading(text_in, name)
        if wav is None and pho_out is None:
            return 0
    return speak_text(resolve_voice(args["voice"]), parse_sound(args, pitch=False), melody, text_in, name, wav,
                      pho_out)


def main(argv=None):
    guard_standard_descriptors()
    catch_ending_signals(terminate)
    try:
        return run(sys.argv[1:] if argv is None else argv)
    except Usage as usage:
        try:
            os.write(2, as_bytes(usage_line()) + b"murlane: error: " + as_bytes(usage.args[0]) + b"\n")
        except OSError:
            pass
        return 2
    except Failure as failure:
        say(failure.args[0])
    except KeyboardInterrupt:
        say(text("interrupted", u"中断しました"))
        return 130
    except Terminated as signal:
        say(text("terminated", u"終了しました"))
        return 128 + signal.args[0]
    except MemoryError:
        say(text("not enough memory", u"メモリが足りません"))
    except EnvironmentError as error:
        say("%s%s" % (error.filename + ": " if error.filename else "", os_reason(error)))
    return 1


if __name__ == "__main__":
    sys.exit(main())
