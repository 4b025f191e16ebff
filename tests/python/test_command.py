# -*- coding: utf-8 -*-
"""Tests of the murlane command, run as a user runs it: through a launcher
of the kind pip writes where the interpreter's path holds a space, with the
bundled engine and voice. Runs under Python 2.7 and 3.

The environment names the folder of the built module (MURLANE_MODULE_DIR)
and the source folder (MURLANE_SOURCE_DIR), whose module/murlane_cli.py is
the command; MURLANE_REAL_PROGRAM and MURLANE_REAL_VOICE, when given, the
real synthesizer's program and jp1, whose outputs the formats are compared
with.
"""
from __future__ import print_function

import errno
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

MODULE_DIR = os.environ["MURLANE_MODULE_DIR"]
COMMAND_DIR = os.path.join(os.environ["MURLANE_SOURCE_DIR"], "module")
sys.path.insert(0, MODULE_DIR)

import murlane  # noqa: E402

SPEECH = b"_ 50\na 120 50 130\ni 120\n_ 50\n;kuten\nu 100\n"
# Some seconds of speech: long enough to be caught in the middle.
LONG = b"a 1000 50 120\n" * 20000
ENV = dict(os.environ, PYTHONPATH=os.pathsep.join([MODULE_DIR, COMMAND_DIR]), LD_LIBRARY_PATH="")
ENDING = [("SIGTERM", 15), ("SIGHUP", 1), ("SIGQUIT", 3), ("SIGUSR1", 10), ("SIGUSR2", 12), ("SIGALRM", 14)]

LAUNCHER_DIR = tempfile.mkdtemp(prefix="murlane command launcher ")
LAUNCHER = os.path.join(LAUNCHER_DIR, "a folder with a long name " * 4, "murlane")
os.makedirs(os.path.dirname(LAUNCHER))
with open(LAUNCHER, "w") as launcher:
    # As pip writes it for an interpreter whose path a #! line cannot hold.
    launcher.write("#!/bin/sh\n'''exec' \"%s\" \"$0\" \"$@\"\n' '''\nimport sys\nfrom murlane_cli import main\n"
                   "if __name__ == '__main__':\n    sys.exit(main())\n" % sys.executable)
os.chmod(LAUNCHER, 0o755)


def tearDownModule():
    shutil.rmtree(LAUNCHER_DIR)


def environment(env):
    """ENV changed by `env` (None removes a name)."""
    full = dict(ENV)
    for name, value in (env or {}).items():
        if value is None:
            full.pop(name, None)
        else:
            full[name] = value
    return full


def start(args, env=None, **options):
    options.setdefault("stdin", subprocess.PIPE)
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    return subprocess.Popen([LAUNCHER] + args, env=environment(env), **options)


def run(args, stdin=b"", env=None, **options):
    """The command's exit status, standard output and standard error."""
    proc = start(args, env, **options)
    out, err = proc.communicate(stdin)
    return proc.returncode, out, err


def wait_for(condition, seconds=60):
    deadline = time.time() + seconds
    while not condition():
        if time.time() > deadline:
            raise AssertionError("waited %d s in vain" % seconds)
        time.sleep(0.02)


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="murlane-command-")
        self.pho = self.path("in.pho")
        self.write(self.pho, SPEECH)
        self.reference = self.path("reference.wav")
        self.assertEqual(1, murlane.convert(murlane.DEFAULT_VOICE, self.pho, self.reference, 1.0))
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    @staticmethod
    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def hidden(self, folder=None):
        return [name for name in os.listdir(folder or self.dir) if name.startswith(".")]

    def assert_one_line(self, err, *words):
        lines = err.decode("utf-8").splitlines()
        self.assertEqual(1, len(lines), err)
        self.assertTrue(lines[0].startswith("murlane: "), err)
        for word in words:
            self.assertIn(word, lines[0])


class OneFile(Case):
    def test_converts_as_the_function_does(self):
        wav = self.path("out.wav")
        cases = [[], ["--voice", "ja"], ["--voice", murlane.DEFAULT_VOICE], ["--volume", "1"], ["--vol=1"], ["--"]]
        for options in cases:
            self.assertEqual((0, b"", b""), run(options + [self.pho, wav]), options)
            self.assertEqual(self.read(self.reference), self.read(wav), options)

    def test_volume_reaches_the_conversion(self):
        wav, loud = self.path("out.wav"), self.path("loud.wav")
        self.assertEqual(0, run(["--volume", "3", self.pho, wav])[0])
        self.assertEqual(1, murlane.convert(murlane.DEFAULT_VOICE, self.pho, loud, 3.0))
        self.assertEqual(self.read(loud), self.read(wav))
        self.assertNotEqual(self.read(self.reference), self.read(wav))

    def test_time_and_pitch_scale_a_pho_file_as_the_function_does(self):
        wav, out_dir = self.path("out.wav"), self.path("many")
        expected = murlane.synthesize(SPEECH, time=1.5, pitch=0.8)
        self.assertNotEqual(self.read(self.reference), expected)
        for args in (["--time", "1.5", "--pitch", "0.8", self.pho, wav], ["--pitch=0.8", "--time=1.5", "-", wav]):
            self.assertEqual((0, b"", b""), run(args, stdin=SPEECH), args)
            self.assertEqual(expected, self.read(wav), args)
        self.assertEqual(0, run(["--time", "1.5", "--pitch", "0.8", "--out-dir", out_dir, self.pho])[0])
        self.assertEqual(expected, self.read(os.path.join(out_dir, "in.wav")))

    def test_text_takes_rate_pitch_range_and_time(self):
        wav = self.path("out.wav")
        pho = murlane.text_to_pho(u"あめがふる", None, 1.5, 1.2, 0.5)
        status, out, err = run(["--text", u"あめがふる", "--rate", "1.5", "--pitch", "1.2", "--range", "0.5",
                                "--time", "2", "--pho-out", "-", wav])
        self.assertEqual((0, pho.encode("ascii"), b""), (status, out, err))
        # The time ratio scales the speech, not the pho text.
        self.assertEqual(murlane.synthesize(pho, time=2.0), self.read(wav))

    def test_pipes_carry_a_complete_wav(self):
        for args in (["-", "-"], [self.pho, "-"]):
            status, out, err = run(args, stdin=SPEECH)
            self.assertEqual((0, b""), (status, err))
            self.assertEqual(self.read(self.reference), out)
        # Standard input a socket, which has no name to open it by.
        import socket
        ours, theirs = socket.socketpair()
        ours.sendall(SPEECH)
        ours.close()
        wav = self.path("out.wav")
        proc = start(["-", wav], stdin=theirs.fileno())
        theirs.close()
        self.assertEqual((b"", b""), proc.communicate())
        self.assertEqual(0, proc.returncode)
        self.assertEqual(self.read(self.reference), self.read(wav))

    def test_messages_name_what_the_user_gave(self):
        # The line counts from the start of the whole input, not its segment.
        self.write(self.pho, b"a 100\n;kuten\n_ 100\nxq 100\n")
        wav = self.path("out.wav")
        text_file = self.path("words.txt")
        self.write(text_file, u"あ\u2603い".encode("utf-8"))
        unknown = u"cannot read '\u2603' (U+2603) at character 2"
        for args, stdin, locale, expected in [
            ([self.pho, wav], b"", "C.UTF-8", u"%s: line 4: unknown phoneme 'xq'" % self.pho),
            ([self.pho, wav], b"", "ja_JP.UTF-8", u"%s: 4 行目: unknown phoneme 'xq'" % self.pho),
            ([self.pho, "-"], b"", "C.UTF-8", u"%s: line 4: unknown phoneme 'xq'" % self.pho),
            (["-", wav], self.read(self.pho), "C.UTF-8", u"<stdin>: line 4: unknown phoneme 'xq'"),
            (["-", "-"], self.read(self.pho), "C.UTF-8", u"<stdin>: line 4: unknown phoneme 'xq'"),
            ([self.pho, self.path("no", "such", "out.wav")], b"", "C.UTF-8",
             u"%s: cannot open the output file: No such file or directory" % self.path("no", "such", "out.wav")),
            (["--text", u"あ\u2603い", wav], b"", "C.UTF-8", u"--text: " + unknown),
            (["--text-file", text_file, wav], b"", "C.UTF-8", text_file + u": " + unknown),
            (["--text-file", "-", wav], u"あ\u2603い".encode("utf-8"), "C.UTF-8", u"<stdin>: " + unknown),
        ]:
            if PY2 and args[0] == "--text":
                args = [args[0], args[1].encode("utf-8")] + args[2:]
            status, out, err = run(args, stdin=stdin, env={"LC_ALL": None, "LANG": locale})
            self.assertEqual((1, b"", (u"murlane: %s\n" % expected).encode("utf-8")), (status, out, err), args)
            self.assertFalse(os.path.exists(wav))

    def test_japanese_follows_the_messages_locale(self):
        absent = self.path("absent.pho")
        for env, japanese in [({"LANG": "ja_JP.UTF-8"}, True), ({"LC_MESSAGES": "ja_JP.UTF-8"}, True),
                              ({"LC_ALL": "C.UTF-8", "LANG": "ja_JP.UTF-8"}, False),
                              ({"LC_ALL": "ja_JP.UTF-8", "LANG": "C"}, True), ({}, False)]:
            full = dict({"LC_ALL": None, "LC_MESSAGES": None, "LANG": None}, **env)
            status, out, err = run([absent, self.path("out.wav")], env=full)
            reason = u"ファイルがありません" if japanese else u"no such file"
            self.assertEqual((1, (u"murlane: %s: %s\n" % (absent, reason)).encode("utf-8")), (status, err), env)

    def test_a_volume_out_of_range_is_kept_within_it_with_a_warning(self):
        wav, loud = self.path("out.wav"), self.path("loud.wav")
        self.assertEqual(1, murlane.convert(murlane.DEFAULT_VOICE, self.pho, loud, 8.0))
        status, out, err = run(["--volume", "20", self.pho, wav])
        self.assertEqual((0, b"murlane: volume 20 is outside 0.2 to 8.0: 8.0 is used\n"), (status, err))
        self.assertEqual(self.read(loud), self.read(wav))
        status, out, err = run(["--volume=0", self.pho, wav], env={"LC_ALL": None, "LANG": "ja_JP.UTF-8"})
        self.assertEqual((0, u"murlane: 音量 0 は 0.2 から 8.0 の範囲外です: 0.2 を使います\n".encode("utf-8")),
                         (status, err))

    def test_the_one_file_and_text_forms_import_only_what_they_need(self):
        heavy = ["argparse", "multiprocessing", "tempfile", "ctypes", "shutil", "subprocess", "enum", "select",
                 "struct", "re"]
        for args in ([self.pho, self.path("out.wav")], ["--text", "あ", self.path("out.wav")]):
            code = ("import sys; sys.path[:0] = [%r, %r]; sys.argv = ['murlane'] + %r\n"
                    "import murlane_cli\n"
                    "status = murlane_cli.main()\n"
                    "print('%%d %%s' %% (status, [m for m in %r if m in sys.modules]))\n"
                    % (MODULE_DIR, COMMAND_DIR, args, heavy))
            # Without site, whose start-up files may import anything.
            out = subprocess.check_output([sys.executable, "-S", "-c", code], env=ENV)
            self.assertEqual(b"0 []\n", out, args)

    def test_a_failure_leaves_the_previous_file_and_nothing_else(self):
        wav = self.path("out.wav")
        self.write(wav, b"previous")
        self.write(self.path("bad.pho"), b"a 100\nxq 100\n")
        cases = [
            ([self.path("bad.pho"), wav], {}, "bad.pho: "),
            ([self.pho, wav, "--voice", self.path("absent.voice")], {}, "absent.voice"),
        ]
        for previous in (b"previous", None):
            if previous is None:
                os.remove(wav)
            for args, env, words in cases:
                status, out, err = run(args, env=env)
                self.assertEqual((1, b""), (status, out), args)
                self.assert_one_line(err, words)
                if previous is not None:
                    self.assertEqual(previous, self.read(wav))
                self.assertEqual(sorted(["bad.pho", "in.pho", "reference.wav"] + (["out.wav"] if previous else [])),
                                 sorted(os.listdir(self.dir)), args)

    def test_bad_inputs_exit_1_with_one_line(self):
        folder = self.path("folder.pho")
        os.mkdir(folder)
        wav = self.path("out.wav")
        cases = [
            ([self.path("absent.pho"), wav], "absent.pho: no such file"),
            ([folder, wav], "folder.pho: is a directory"),
            (["--voice", "nobody", self.pho, wav], "unknown voice 'nobody' (voices: ja"),
            (["--volume", "loud", self.pho, wav], "volume 'loud' is not a number"),
            (["--volume", "nan", self.pho, wav], "volume 'nan' is not a number"),
            ([self.pho, self.path("no", "such", "folder.wav")], "folder.wav: cannot open the output file"),
            (["--text", "あ", "--rate", "fast", wav], "rate 'fast' is not a number"),
            (["--time", "0", self.pho, wav], "--time '0' is not a number from 0.1 to 10.0"),
            (["--pitch", "x", self.pho, wav], "--pitch 'x' is not a number from 0.1 to 10.0"),
            (["--text", "あ", "--pitch", "5", wav], "the pitch must be between 0.25 and 4"),
            (["--text", "あ", "--range", "-1", wav], "the range must be between 0 and 4"),
        ]
        for args, words in cases:
            status, out, err = run(args)
            self.assertEqual((1, b""), (status, out), args)
            self.assert_one_line(err, words)
            self.assertFalse(os.path.exists(wav), args)

    def test_usage_errors_exit_2(self):
        wav = self.path("out.wav")
        cases = [[], [self.pho], [self.pho, "a.wav", "b.wav"], ["--jobs", "2", self.pho, "a.wav"],
                 ["--out-dir", self.dir], ["--out-dir", self.dir, "-"], ["--jobs", "0", "--out-dir", self.dir, self.pho],
                 ["--out-dir", self.dir, self.pho, os.path.join(self.dir, "sub", "in.pho")],
                 ["--loudness", "2", self.pho, "a.wav"], ["--volume"], ["--vo", "2", self.pho, "a.wav"],
                 ["--voices=yes"], ["--volume", "--voice", self.pho, "a.wav"], ["--テキスト", "x"],
                 ["--pho-out", "p.pho", self.pho, "a.wav"], ["--rate", "2", self.pho, "a.wav"],
                 ["--range", "2", self.pho, "a.wav"],
                 ["--text", "あ", "--pho-out", wav, wav], ["--text", "あ", "--pho-out", "-", "-"],
                 ["--text", "あ", "--pho-out", "./out.wav", wav], ["--text", "あ", "--text-file", "f", wav]]
        for args in cases:
            status, out, err = run(args, cwd=self.dir)
            self.assertEqual((2, b""), (status, out), args)
            self.assertTrue(err.startswith(b"usage: murlane"), err)
            self.assertEqual(2, len(err.splitlines()), err)
        self.assertFalse(os.path.exists(wav))

    def test_python_m_murlane_runs_the_command_where_it_is_installed(self):
        # Laid out as an installation lays it out: the package beside the
        # extension module and its bundle folder.
        site = self.path("site")
        shutil.copytree(MODULE_DIR, site)
        shutil.copytree(os.path.join(COMMAND_DIR, "murlane"), os.path.join(site, "murlane"))
        shutil.copy(os.path.join(COMMAND_DIR, "murlane_cli.py"), site)
        env = dict(ENV, PYTHONPATH=site)
        wav = self.path("out.wav")
        proc = subprocess.Popen([sys.executable, "-m", "murlane", self.pho, wav], env=env, cwd=self.dir,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((b"", b""), proc.communicate())
        self.assertEqual(self.read(self.reference), self.read(wav))
        # Imported, murlane is the extension module itself.
        out = subprocess.check_output([sys.executable, "-c", "import murlane; print(murlane.__file__); "
                                       "print(murlane.convert.__module__)"], env=env, cwd=self.dir)
        where, module = out.decode("utf-8").split()
        self.assertEqual(site, os.path.dirname(where))
        self.assertEqual("murlane", module)

    def test_help_version_and_voices(self):
        status, out, err = run(["--help"])
        self.assertEqual((0, b""), (status, err))
        for option in [b"--voice NAME|PATH", b"--volume X", b"--out-dir DIR", b"--jobs N", b"--voices",
                       b"--text-file FILE", b"--pho-out PHO"]:
            self.assertIn(option, out)
        self.assertEqual((0, out, b""), run(["-h"]))
        self.assertEqual((0, ("murlane %s\n" % murlane.__version__).encode("ascii"), b""), run(["--version"]))
        status, out, err = run(["--voices"])
        self.assertEqual((0, b""), (status, err))
        # The name the engine reports is the voice file's "name" statement;
        # the bundled engine speaks the bundled voices.
        engine = os.path.join(os.path.dirname(murlane.DEFAULT_VOICE), "libmbrola.so")
        listed = [line.split() for line in out.decode("utf-8").splitlines()]
        self.assertIn(["ja", "ja-default", "22050", murlane.DEFAULT_VOICE, engine], listed)
        self.assertEqual(sorted(murlane.VOICES), [line[0] for line in listed])


PY2 = sys.version_info[0] < 3


class Replacing(Case):
    """What a replaced output keeps, and what is written in place instead."""

    def test_what_a_replaced_file_keeps(self):
        wav = self.path("out.wav")
        for setup, check in [
            (lambda: os.chmod(wav, 0o600), lambda st: self.assertEqual(0o600, st.st_mode & 0o777)),
            (lambda: os.chmod(wav, 0o640), lambda st: self.assertEqual(0o640, st.st_mode & 0o777)),
            (lambda: self.give_away(wav), lambda st: self.assertEqual((4321, 4321), (st.st_uid, st.st_gid))),
            (lambda: os.setxattr(wav, "user.kept", b"yes"), lambda st: self.assertEqual(b"yes", os.getxattr(wav, "user.kept"))),
        ]:
            self.write(wav, b"previous")
            try:
                setup()
            except (AttributeError, OSError) as error:  # Python 2; no such right here
                print("skipped a case: %s" % error, file=sys.stderr)
                continue
            before = os.stat(wav).st_ino
            self.assertEqual((0, b"", b""), run([self.pho, wav]))
            self.assertEqual(self.read(self.reference), self.read(wav))
            self.assertNotEqual(before, os.stat(wav).st_ino, "renamed into place")
            check(os.stat(wav))
            os.remove(wav)

    @staticmethod
    def give_away(path):
        if os.geteuid() != 0:
            raise OSError("only root can give a file away")
        os.chown(path, 4321, 4321)

    def test_in_place_where_a_rename_would_lose_something(self):
        wav, other = self.path("out.wav"), self.path("other.wav")
        target = self.path("target.wav")
        locked = self.path("locked")

        def hard_link():
            self.write(wav, b"previous")
            os.link(wav, other)

        def symbolic_link():
            self.write(target, b"previous")
            os.symlink(target, wav)
            return target

        def unwritable_folder():
            os.mkdir(locked)
            self.write(os.path.join(locked, "out.wav"), b"previous")
            if os.geteuid() == 0:
                # Root writes any folder, but not an immutable one.
                with open(os.devnull, "w") as null:
                    if subprocess.call(["chattr", "+i", locked], stderr=null) != 0:
                        return None
                self.addCleanup(subprocess.call, ["chattr", "-i", locked])
            else:
                os.chmod(locked, 0o555)
                self.addCleanup(os.chmod, locked, 0o755)
            return os.path.join(locked, "out.wav")

        for name, setup in [("hard link", hard_link), ("symbolic link", symbolic_link),
                            ("folder not writable", unwritable_folder)]:
            written = setup() or wav
            if name == "folder not writable" and written == wav:
                print("skipped: no immutable folders here", file=sys.stderr)
                continue
            output = written if name == "folder not writable" else wav
            before = os.stat(written).st_ino
            self.assertEqual((0, b"", b""), run([self.pho, output]), name)
            self.assertEqual(self.read(self.reference), self.read(written), name)
            self.assertEqual(before, os.stat(written).st_ino, name)
            if name == "hard link":
                self.assertEqual(self.read(self.reference), self.read(other))
            if name == "symbolic link":
                self.assertTrue(os.path.islink(wav))
            self.assertEqual([], self.hidden(os.path.dirname(written)), name)
            for path in (wav, other, target):
                if os.path.lexists(path):
                    os.remove(path)

    def test_the_longest_names_are_replaced(self):
        for length in (251, 255):
            wav = self.path("x" * (length - 4) + ".wav")
            self.write(wav, b"previous")
            self.assertEqual((0, b"", b""), run([self.pho, wav]), length)
            self.assertEqual(self.read(self.reference), self.read(wav))
            self.assertEqual([], self.hidden())
            os.remove(wav)

    def test_pho_out_to_links_fifos_and_devices_is_written_in_place(self):
        expected = murlane.text_to_pho(u"あい").encode("ascii")
        target, link, fifo = self.path("target.pho"), self.path("link.pho"), self.path("fifo.pho")
        self.write(target, b"previous text, longer than the pho text " * 10)
        os.symlink(target, link)
        os.mkfifo(fifo)
        self.assertEqual((0, b"", b""), run(["--text", "あい", "--pho-out", link]))
        self.assertTrue(os.path.islink(link))
        self.assertEqual(expected, self.read(target))
        proc = start(["--text", "あい", "--pho-out", fifo])
        self.assertEqual(expected, self.read(fifo))
        self.assertEqual(0, proc.wait())
        proc.stdout.close()
        proc.stderr.close()
        proc.stdin.close()
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        if os.geteuid() == 0:  # a null device of its own
            null = self.path("null")
            os.mknod(null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            self.assertEqual((0, b"", b""), run(["--text", "あい", "--pho-out", null]))
            self.assertTrue(stat.S_ISCHR(os.lstat(null).st_mode))
        # A regular one is replaced, keeping its mode.
        plain = self.path("plain.pho")
        self.write(plain, b"previous")
        os.chmod(plain, 0o600)
        self.assertEqual((0, b"", b""), run(["--text", "あい", "--pho-out", plain]))
        self.assertEqual((expected, 0o600), (self.read(plain), os.stat(plain).st_mode & 0o777))
        self.assertEqual([], self.hidden())


    def test_a_wav_to_a_fifo_goes_out_complete(self):
        """A pipe cannot take the header put right after the samples: the
        WAV reaches its reader whole, header sizes and all, as it does on
        standard output."""
        fifo = self.path("fifo.wav")
        os.mkfifo(fifo)
        proc = start([self.pho, fifo])
        self.assertEqual(self.read(self.reference), self.read(fifo))
        self.assertEqual((0, b""), (proc.wait(), proc.stderr.read()))
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            stream.close()
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertEqual([], self.hidden())


class Formats(Case):
    """The output's extension chooses its format, as the real synthesizer's
    program does; headers and samples are that program's, byte for byte,
    but for the rate an AIFF states (that program's is 16000 Hz always)."""

    def test_each_extension_against_the_real_program(self):
        program, voice = os.environ.get("MURLANE_REAL_PROGRAM"), os.environ.get("MURLANE_REAL_VOICE")
        if not program:
            self.skipTest("no real synthesizer given")
        self.write(self.pho, b"_ 50\na 120 50 130\ni 120\n_ 50\nu 100\n_ 50\n")
        env = {"LD_LIBRARY_PATH": os.environ["MURLANE_REAL_LIBRARY_PATH"]}
        # 22050 Hz as an 80-bit extended number, and 16000 Hz.
        rate_22050, rate_16000 = b"\x40\x0d\xac\x44" + b"\0" * 6, b"\x40\x0c\xfa\x00" + b"\0" * 6
        for name, differs in [("a.wav", None), ("a.au", None), ("a.AU", None), ("a.aif", (28, rate_22050)),
                              ("a.aiff", (28, rate_22050)), ("a.raw", None)]:
            real = self.path("real-" + name)
            with open(os.devnull, "wb") as null:
                subprocess.check_call([program, voice, self.pho, real], stdout=null, stderr=null)
            ours = self.path(name)
            self.assertEqual((0, b"", b""), run(["--voice", voice, self.pho, ours], env=env), name)
            expected = self.read(real)
            if differs:
                at, field = differs
                self.assertEqual(rate_16000, expected[at:at + 10])
                expected = expected[:at] + field + expected[at + 10:]
            self.assertEqual(expected, self.read(ours), name)
        # Another extension is WAV, where that program writes the samples alone.
        self.assertEqual(0, run(["--voice", voice, self.pho, self.path("a.snd")], env=env)[0])
        self.assertEqual(self.read(self.path("a.wav")), self.read(self.path("a.snd")))

    def test_formats_are_written_as_every_output(self):
        wav = self.path("out.au")
        self.write(wav, b"previous")
        os.chmod(wav, 0o600)
        self.assertEqual((0, b"", b""), run(["-", wav], stdin=SPEECH))
        data = self.read(wav)
        self.assertEqual(b".snd", data[:4])
        self.assertEqual(0o600, os.stat(wav).st_mode & 0o777)
        # The samples, big-endian, after 28 bytes of header.
        samples = self.read(self.reference)[44:]
        self.assertTrue(samples[1::2] == data[28::2] and samples[0::2] == data[29::2])
        self.assertEqual(len(samples), struct.unpack(">I", data[8:12])[0])
        self.assertEqual([], self.hidden())
        # A failure leaves the old file.
        self.assertEqual(1, run(["-", wav], stdin=b"xq 100\n")[0])
        self.assertEqual(data, self.read(wav))


class OneWriter(Case):
    """A second writer of an output that one is writing fails, saying so,
    and the first one's file comes out whole."""

    def test_the_second_writer_fails(self):
        self.write(self.path("long.pho"), LONG)
        wav = self.path("two.wav")
        module_convert = [sys.executable, "-c", "import sys, murlane; sys.exit(murlane.convert(murlane.DEFAULT_VOICE, "
                          "%r, %r, 1.0) != 1)" % (self.path("long.pho"), wav)]
        for first, previous in [("module", True), ("command", True), ("module", False), ("command", False)]:
            if previous:
                self.write(wav, b"previous")
            elif os.path.exists(wav):
                os.remove(wav)
            if first == "module":
                proc = subprocess.Popen(module_convert, env=ENV, stderr=subprocess.PIPE)
                wait_for(lambda: os.path.exists(wav) and os.path.getsize(wav) > 100000)
            else:
                proc = start([self.path("long.pho"), wav])
                wait_for(lambda: self.hidden() and os.path.getsize(self.path(self.hidden()[0])) > 100000)
            status, out, err = run([self.pho, wav])
            self.assertEqual((1, b"murlane: %s: the output is in use\n" % wav.encode("utf-8")), (status, err),
                             (first, previous))
            self.assertEqual(0, proc.wait(), (first, previous))
            if first == "command":
                for stream in (proc.stdin, proc.stdout, proc.stderr):
                    stream.close()
            else:
                proc.stderr.close()
            self.assertEqual(1, murlane.convert(murlane.DEFAULT_VOICE, self.path("long.pho"), self.path("whole.wav"),
                                                1.0))
            self.assertEqual(self.read(self.path("whole.wav")), self.read(wav), (first, previous))
            self.assertEqual([], self.hidden())

    def test_a_new_output_is_held_from_the_start(self):
        """Where none stood at the start, the output is made at once and
        held: another writer meanwhile fails, through the module's
        conversion (WAV) and through the command's own writing (the other
        formats, --pho-out), and the command's file comes out whole."""
        self.write(self.path("long.pho"), LONG)
        wav = self.path("new.wav")
        proc = start([self.path("long.pho"), wav])
        wait_for(lambda: self.hidden() and os.path.getsize(self.path(self.hidden()[0])) > 100000)
        self.assertRaises(murlane.Error, murlane.synthesize_file, self.pho, wav)
        out, err = proc.communicate()
        self.assertEqual((0, b""), (proc.returncode, err))
        self.assertEqual(1, murlane.convert(murlane.DEFAULT_VOICE, self.path("long.pho"), self.path("whole.wav"), 1.0))
        self.assertEqual(self.read(self.path("whole.wav")), self.read(wav))
        self.assertEqual([], self.hidden())

        sys.path.insert(0, COMMAND_DIR)
        try:
            import murlane_cli
        finally:
            sys.path.remove(COMMAND_DIR)
        pho = self.path("new.pho")

        def write(fd):
            self.assertRaises(murlane_cli.Failure, murlane_cli.write_output, pho, b"another writer's")
            os.write(fd, b"the command's")
        murlane_cli.write_output(pho, write)
        self.assertEqual(b"the command's", self.read(pho))
        self.assertEqual([], self.hidden())


class Signals(Case):
    def test_every_ending_signal_ends_it_leaving_nothing(self):
        self.write(self.path("long.pho"), LONG)
        wav = self.path("out.wav")
        scratch = self.path("tmp")
        os.mkdir(scratch)
        long_text = u"あいうえお。" * 3000
        for name, number in ENDING:
            for args in ([self.path("long.pho"), wav], ["--text", long_text, wav]):
                if PY2:
                    args = [a.encode("utf-8") if isinstance(a, type(u"")) else a for a in args]
                proc = start(args, env={"TMPDIR": scratch})
                wait_for(lambda: self.hidden())
                os.kill(proc.pid, number)
                out, err = proc.communicate()
                self.assertEqual((128 + number, b"", b"murlane: terminated\n"), (proc.returncode, out, err),
                                 (name, args[0]))
                self.assertEqual([], self.hidden(), name)
                self.assertFalse(os.path.exists(wav))
                self.assertEqual([], os.listdir(scratch))


class Pipes(Case):
    def test_a_reader_that_stops_is_no_success(self):
        self.write(self.path("long.pho"), LONG)
        for args in ([self.path("long.pho"), "-"], ["-", "-"]):
            with open(self.path("long.pho"), "rb") as source:
                proc = start(args, stdin=source)
            proc.stdout.read(100)
            proc.stdout.close()
            err = proc.stderr.read()
            proc.stderr.close()
            self.assertEqual(1, proc.wait(), args)
            self.assertEqual(b"murlane: <stdout>: Broken pipe\n", err)

    def test_closed_standard_streams_are_told(self):
        wav = self.path("out.wav")
        for args, closed, told in [(["-", wav], 0, b"<stdin>: standard input is closed"),
                                   ([self.pho, "-"], 1, b"<stdout>: standard output is closed"),
                                   (["--text", "あ", "--pho-out", "-"], 1, b"<stdout>: standard output is closed"),
                                   (["--text-file", "-", wav], 0, b"<stdin>: standard input is closed")]:
            proc = start(args, preexec_fn=lambda: os.close(closed))
            out, err = proc.communicate()
            self.assertEqual((1, b"murlane: " + told + b"\n"), (proc.returncode, err), args)
        # Without standard error, nothing can be told, and nothing breaks.
        self.assertEqual(1, run([self.path("absent"), wav], preexec_fn=lambda: os.close(2))[0])

    def test_endless_input_keeps_memory_bounded(self):
        import resource
        limit = 300 << 20

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        # More than the limit allows, with no line feed: one line, or NULs.
        for byte, status, told in [(b"a", 1, b"murlane: <stdin>: line 1: "), (b"\0", 0, b"")]:
            feeder = subprocess.Popen("head -c %d /dev/zero%s" % (400 << 20, " | tr '\\0' a" if byte == b"a" else ""),
                                      shell=True, stdout=subprocess.PIPE)
            proc = start(["-", "-"], stdin=feeder.stdout, preexec_fn=limited)
            feeder.stdout.close()
            out, err = proc.communicate()
            feeder.wait()
            self.assertEqual(status, proc.returncode, err)
            self.assertTrue(err.startswith(told), err)


class ManyFiles(Case):
    def test_pool_writes_each_and_names_each_failure(self):
        good = [self.path("a%d.pho" % i) for i in range(40)]
        for pho in good:
            shutil.copy(self.pho, pho)
        bad = self.path("bad.pho")
        self.write(bad, b"xq 100\n")
        missing = self.path("missing.pho")
        out_dir = self.path("out")
        for jobs in ("1", "3"):
            status, out, err = run(["--jobs", jobs, "--out-dir", out_dir] + good[:20] + [bad, missing] + good[20:])
            self.assertEqual((1, b""), (status, out))
            # A failed conversion leaves no file.
            self.assertEqual(sorted("a%d.wav" % i for i in range(40)), sorted(os.listdir(out_dir)))
            for i in range(40):
                self.assertEqual(self.read(self.reference), self.read(os.path.join(out_dir, "a%d.wav" % i)))
            lines = err.decode("utf-8").splitlines()
            self.assertEqual(3, len(lines), err)
            self.assertTrue(lines[0].startswith("murlane: %s: " % bad) and "xq" in lines[0], lines)
            self.assertEqual("murlane: %s: no such file" % missing, lines[1])
            self.assertEqual("murlane: 2 of 42 files failed", lines[2])
            shutil.rmtree(out_dir)

    def test_a_signal_ends_the_workers_and_leaves_no_part_of_a_file(self):
        inputs = [self.path("long%d.pho" % i) for i in range(3)]
        for pho in inputs:
            self.write(pho, LONG)
        out_dir = self.path("out")
        os.mkdir(out_dir)
        # Ctrl-C reaches the whole process group; the others the main process.
        for signum, to_group in [(signal.SIGINT, True), (signal.SIGTERM, False), (signal.SIGHUP, True),
                                 (signal.SIGUSR1, False)]:
            proc = start(["--jobs", "2", "--out-dir", out_dir] + inputs, preexec_fn=os.setsid)
            wait_for(lambda: len(self.hidden(out_dir)) == 2)
            if to_group:
                os.killpg(proc.pid, signum)
            else:
                os.kill(proc.pid, signum)
            out, err = proc.communicate()
            self.assertEqual((128 + signum, b""), (proc.returncode, out), signum)
            self.assertNotIn(b"Traceback", err)
            self.assertEqual([], os.listdir(out_dir), signum)
            # No worker lives on.
            self.assertRaises(OSError, os.killpg, proc.pid, 0)

    def test_a_worker_that_dies_fails_its_file_and_the_rest_go_on(self):
        inputs = [self.path("long.pho")] + [self.path("a%d.pho" % i) for i in range(5)]
        self.write(inputs[0], LONG)
        for pho in inputs[1:]:
            shutil.copy(self.pho, pho)
        out_dir = self.path("out")
        proc = start(["--jobs", "2", "--out-dir", out_dir] + inputs)
        wait_for(lambda: os.path.isdir(out_dir) and self.hidden(out_dir))
        # The worker writing long.wav's hidden file.
        def writer_of_long_wav():
            for pid in subprocess.check_output(["pgrep", "-P", str(proc.pid)]).split():
                try:
                    fds = os.listdir("/proc/%d/fd" % int(pid))
                    if any(".long.wav." in os.readlink("/proc/%d/fd/%s" % (int(pid), fd)) for fd in fds):
                        return int(pid)
                except OSError:  # a descriptor that went meanwhile
                    pass
            return None

        wait_for(writer_of_long_wav)
        os.kill(writer_of_long_wav(), signal.SIGKILL)
        out, err = proc.communicate()
        self.assertEqual(1, proc.returncode)
        lines = err.decode("utf-8").splitlines()
        self.assertEqual(["murlane: %s: the process converting it died (signal 9)" % inputs[0],
                          "murlane: 1 of 6 files failed"], lines)
        self.assertEqual(sorted("a%d.wav" % i for i in range(5)), sorted(n for n in os.listdir(out_dir)
                                                                         if not n.startswith(".")))

    def test_progress_line_on_a_terminal(self):
        import pty
        master, slave = pty.openpty()
        try:
            status, out, _ = run(["--jobs", "2", "--out-dir", self.path("out"), self.pho], stderr=slave)
            os.close(slave)
            slave = None
            shown = os.read(master, 4096)
        finally:
            if slave is not None:
                os.close(slave)
            os.close(master)
        self.assertEqual((0, b""), (status, out))
        self.assertIn(b"\rmurlane: 1 of 1 done", shown)


if __name__ == "__main__":
    print("the murlane command under Python %s (%s)" % (sys.version.split()[0], sys.executable))
    unittest.main()
