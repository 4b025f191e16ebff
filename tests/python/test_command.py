# -*- coding: utf-8 -*-
"""Tests of the murlane command, run as a user runs it, with the bundled
engine and voice. Runs under Python 2.7 and 3.

The environment names the folder of the built module (MURLANE_MODULE_DIR)
and the source folder (MURLANE_SOURCE_DIR), whose module/murlane_cli.py is
the command.
"""
from __future__ import print_function

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

MODULE_DIR = os.environ["MURLANE_MODULE_DIR"]
COMMAND = os.path.join(os.environ["MURLANE_SOURCE_DIR"], "module", "murlane_cli.py")
sys.path.insert(0, MODULE_DIR)

import murlane  # noqa: E402

SPEECH = b"_ 50\na 120 50 130\ni 120\n_ 50\n;kuten\nu 100\n"
ENV = dict(os.environ, PYTHONPATH=MODULE_DIR, LD_LIBRARY_PATH="")


def run(args, stdin=b"", cwd=None, stderr_fd=None, env=None):
    """The command's exit status, standard output and standard error;
    `env` changes the environment (None removes a name)."""
    full = dict(ENV)
    for name, value in (env or {}).items():
        if value is None:
            full.pop(name, None)
        else:
            full[name] = value
    proc = subprocess.Popen([sys.executable, COMMAND] + args, env=full, cwd=cwd, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=stderr_fd or subprocess.PIPE)
    out, err = proc.communicate(stdin)
    return proc.returncode, out, err


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="murlane-command-")
        self.pho = self.path("in.pho")
        self.write(self.pho, SPEECH)
        self.reference = self.path("reference.wav")
        self.assertEqual(1, murlane.convert(murlane.DEFAULT_VOICE, self.pho, self.reference, 1.0))

    def tearDown(self):
        shutil.rmtree(self.dir)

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

    def assert_one_line(self, err, *words):
        lines = err.decode("utf-8").splitlines()
        self.assertEqual(1, len(lines), err)
        self.assertTrue(lines[0].startswith("murlane: "), err)
        for word in words:
            self.assertIn(word, lines[0])


class OneFile(Case):
    def test_converts_as_the_function_does(self):
        wav = self.path("out.wav")
        cases = [[], ["--voice", "ja"], ["--voice", murlane.DEFAULT_VOICE], ["--volume", "1"]]
        for options in cases:
            self.assertEqual((0, b"", b""), run(options + [self.pho, wav]), options)
            self.assertEqual(self.read(self.reference), self.read(wav), options)

    def test_volume_reaches_the_conversion(self):
        wav, loud = self.path("out.wav"), self.path("loud.wav")
        self.assertEqual(0, run(["--volume", "3", self.pho, wav])[0])
        self.assertEqual(1, murlane.convert(murlane.DEFAULT_VOICE, self.pho, loud, 3.0))
        self.assertEqual(self.read(loud), self.read(wav))
        self.assertNotEqual(self.read(self.reference), self.read(wav))

    def test_pipes_carry_a_complete_wav(self):
        status, out, err = run(["-", "-"], stdin=SPEECH)
        self.assertEqual((0, b""), (status, err))
        self.assertEqual(self.read(self.reference), out)
        riff, data = struct.unpack("<I", out[4:8])[0], struct.unpack("<I", out[40:44])[0]
        self.assertEqual((len(out) - 8, len(out) - 44), (riff, data))
        self.assertGreater(data, 0)

    def test_a_failed_conversion_names_the_file_line_and_reason(self):
        # The line counts from the start of the whole input, not its segment.
        self.write(self.pho, b"a 100\n;kuten\n_ 100\nxq 100\n")
        wav = self.path("out.wav")
        for args, stdin, locale, expected in [
            ([self.pho, wav], b"", "C.UTF-8", u"murlane: %s: line 4: unknown phoneme 'xq'\n" % self.pho),
            ([self.pho, wav], b"", "ja_JP.UTF-8", u"murlane: %s: 4 行目: unknown phoneme 'xq'\n" % self.pho),
            ([self.pho, "-"], b"", "C.UTF-8", u"murlane: %s: line 4: unknown phoneme 'xq'\n" % self.pho),
            (["-", wav], self.read(self.pho), "C.UTF-8", u"murlane: <stdin>: line 4: unknown phoneme 'xq'\n"),
            (["-", "-"], self.read(self.pho), "C.UTF-8", u"murlane: <stdin>: line 4: unknown phoneme 'xq'\n"),
        ]:
            status, out, err = run(args, stdin=stdin, env={"LC_ALL": None, "LANG": locale})
            self.assertEqual((1, b"", expected.encode("utf-8")), (status, out, err), args)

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

    def test_the_one_file_form_imports_only_what_it_needs(self):
        code = ("import sys; sys.path[:0] = [%r, %r]; sys.argv = ['murlane', %r, %r]\n"
                "import murlane_cli\n"
                "status = murlane_cli.main()\n"
                "heavy = ('argparse', 'multiprocessing', 'tempfile', 'ctypes', 'shutil', 'subprocess', 'enum')\n"
                "print('%%d %%s' %% (status, [m for m in heavy if m in sys.modules]))\n"
                % (MODULE_DIR, os.path.dirname(COMMAND), self.pho, self.path("out.wav")))
        # Without site, whose start-up files may import anything.
        out = subprocess.check_output([sys.executable, "-S", "-c", code], env=ENV)
        self.assertEqual(b"0 []\n", out)

    def test_a_failure_leaves_the_previous_file_and_nothing_else(self):
        wav = self.path("out.wav")
        self.write(wav, b"previous")
        self.write(self.path("bad.pho"), b"a 100\nxq 100\n")
        gone = self.path("gone")
        cases = [
            ([self.path("bad.pho"), wav], {}, "bad.pho: "),
            ([self.pho, wav], {"TMPDIR": gone}, gone),
        ]
        for args, env, words in cases:
            status, out, err = run(args, env=env)
            self.assertEqual((1, b""), (status, out), args)
            self.assert_one_line(err, words)
            self.assertEqual(b"previous", self.read(wav))
            self.assertEqual(sorted(["bad.pho", "in.pho", "out.wav", "reference.wav"]), sorted(os.listdir(self.dir)))
        # A success replaces it, keeping its mode.
        os.chmod(wav, 0o600)
        self.assertEqual((0, b"", b""), run([self.pho, wav]))
        self.assertEqual(self.read(self.reference), self.read(wav))
        self.assertEqual(0o600, os.stat(wav).st_mode & 0o777)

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
        ]
        for args, words in cases:
            status, out, err = run(args)
            self.assertEqual((1, b""), (status, out), args)
            self.assert_one_line(err, words)
            self.assertFalse(os.path.exists(wav), args)

    def test_usage_errors_exit_2(self):
        cases = [[], [self.pho], [self.pho, "a.wav", "b.wav"], ["--jobs", "2", self.pho, "a.wav"],
                 ["--out-dir", self.dir], ["--out-dir", self.dir, "-"], ["--jobs", "0", "--out-dir", self.dir, self.pho],
                 ["--out-dir", self.dir, self.pho, os.path.join(self.dir, "sub", "in.pho")],
                 ["--loudness", "2", self.pho, "a.wav"], ["--volume"]]
        for args in cases:
            status, out, err = run(args, cwd=self.dir)
            self.assertEqual((2, b""), (status, out), args)
            self.assertIn(b"usage: murlane", err)
            self.assertNotIn(b"Traceback", err)

    def test_help_version_and_voices(self):
        status, out, err = run(["--help"])
        self.assertEqual((0, b""), (status, err))
        for option in [b"--voice NAME|PATH", b"--volume X", b"--out-dir DIR", b"--jobs N", b"--voices"]:
            self.assertIn(option, out)
        self.assertEqual((0, ("murlane %s\n" % murlane.__version__).encode("ascii"), b""), run(["--version"]))
        status, out, err = run(["--voices"])
        self.assertEqual((0, b""), (status, err))
        # The name the engine reports is the voice file's "name" statement;
        # the bundled engine speaks the bundled voices.
        engine = os.path.join(os.path.dirname(murlane.DEFAULT_VOICE), "libmbrola.so")
        listed = [line.split() for line in out.decode("utf-8").splitlines()]
        self.assertIn(["ja", "ja-default", "22050", murlane.DEFAULT_VOICE, engine], listed)
        self.assertIn(["ja-jp2", "ja-jp2", "22050", murlane.VOICES["ja-jp2"], engine], listed)
        self.assertEqual(sorted(murlane.VOICES), [line[0] for line in listed])


class ManyFiles(Case):
    def test_pool_writes_each_and_names_each_failure(self):
        good = [self.path("a.pho"), self.path("b.pho")]
        for pho in good:
            shutil.copy(self.pho, pho)
        bad = self.path("bad.pho")
        self.write(bad, b"xq 100\n")
        missing = self.path("missing.pho")
        out_dir = self.path("out")
        status, out, err = run(["--jobs", "2", "--out-dir", out_dir, good[0], bad, missing, good[1]])
        self.assertEqual((1, b""), (status, out))
        # A failed conversion leaves no file.
        self.assertEqual(["a.wav", "b.wav"], sorted(os.listdir(out_dir)))
        for name in ["a.wav", "b.wav"]:
            self.assertEqual(self.read(self.reference), self.read(os.path.join(out_dir, name)))
        lines = err.decode("utf-8").splitlines()
        self.assertEqual(3, len(lines), err)
        self.assertTrue(lines[0].startswith("murlane: %s: " % bad) and "xq" in lines[0], lines)
        self.assertEqual("murlane: %s: no such file" % missing, lines[1])
        self.assertEqual("murlane: 2 of 4 files failed", lines[2])

    def test_ctrl_c_and_sigterm_end_the_workers_and_leave_no_part_of_a_file(self):
        # Long enough for every worker to be in the middle of one.
        inputs = [self.path("long%d.pho" % i) for i in range(3)]
        for pho in inputs:
            self.write(pho, b"a 1000 50 120\n" * 20000)
        out_dir = self.path("out")
        os.mkdir(out_dir)
        # Ctrl-C reaches the whole process group; SIGTERM the main process.
        for signum, to_group, status in ((signal.SIGINT, True, 130), (signal.SIGTERM, False, 143)):
            proc = subprocess.Popen([sys.executable, COMMAND, "--jobs", "2", "--out-dir", out_dir] + inputs,
                                    env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=os.setsid)
            deadline = time.time() + 60
            while len(os.listdir(out_dir)) < 2 and time.time() < deadline:
                time.sleep(0.05)
            self.assertEqual(2, len(os.listdir(out_dir)), "two files being written")
            if to_group:
                os.killpg(proc.pid, signum)
            else:
                os.kill(proc.pid, signum)
            out, err = proc.communicate()
            self.assertEqual((status, b""), (proc.returncode, out), signum)
            self.assertNotIn(b"Traceback", err)
            self.assertEqual([], os.listdir(out_dir), signum)
            # No worker lives on.
            deadline = time.time() + 10
            while time.time() < deadline:
                try:
                    os.killpg(proc.pid, 0)
                except OSError:
                    break
                time.sleep(0.05)
            else:
                os.killpg(proc.pid, signal.SIGKILL)
                self.fail("workers left running after %d" % signum)

    def test_all_converted_is_status_0(self):
        self.assertEqual((0, b"", b""), run(["--out-dir", self.path("out"), self.pho]))
        self.assertEqual(self.read(self.reference), self.read(self.path("out", "in.wav")))

    def test_progress_line_on_a_terminal(self):
        import pty
        master, slave = pty.openpty()
        try:
            status, out, _ = run(["--jobs", "2", "--out-dir", self.path("out"), self.pho], stderr_fd=slave)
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
