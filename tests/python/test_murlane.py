# -*- coding: utf-8 -*-
"""Tests of the murlane module, unchanged under Python 2.7 and 3.

They run with the tests' fake synthesizer library on LD_LIBRARY_PATH. The
environment names the folder of the module under test (MURLANE_MODULE_DIR),
the fake's builds (MURLANE_FAKE_DIR), the library that records what the
fake was told and saw (MURLANE_RECORDER) and a folder of locales that holds
a Shift_JIS one (MURLANE_LOCALE_DIR). Where standard error or library
loading must be observed, a conversion runs in a child interpreter.
"""
from __future__ import print_function

import ctypes
import errno
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

MODULE_DIR = os.environ["MURLANE_MODULE_DIR"]
FAKE_DIR = os.environ["MURLANE_FAKE_DIR"]
RECORDER = os.environ["MURLANE_RECORDER"]
LOCALE_DIR = os.environ["MURLANE_LOCALE_DIR"]  # holds ja_JP.SJIS
sys.path.insert(0, MODULE_DIR)

import murlane  # noqa: E402

# The folder beside the module that holds the bundled library and voices.
BUNDLE = os.path.basename(os.path.dirname(murlane.DEFAULT_VOICE))

PY3 = sys.version_info[0] >= 3


def sjis(text):
    return text.encode("cp932")


def printed(text):
    """A message as the tests' UTF-8 locale (LC_ALL=C.UTF-8) receives it."""
    return text.encode("utf-8")


CANNOT_LOAD = printed(u"\nmbrola.dllをロードできません\n")
CANNOT_OPEN_INPUT = printed(u"\n入力ファイルを開けません\n")


class Settings(ctypes.Structure):
    """The fake's fake_settings, as tests/fake/recorder.h lays it out."""
    _fields_ = [
        ("reject_database", ctypes.c_char * 260),
        ("samples_per_line", ctypes.c_int),
        ("flush_samples", ctypes.c_int),
        ("max_read", ctypes.c_int),
        ("write_results", ctypes.c_int * 16),
        ("write_result_count", ctypes.c_int),
        ("input_size", ctypes.c_int),
        ("flush_refusals", ctypes.c_int),
        ("flush_zeros", ctypes.c_int),
        ("rate", ctypes.c_int),
        ("unfilled", ctypes.c_int),
        ("fail_run", ctypes.c_int),
        ("fail_after", ctypes.c_int),
        ("overclaim", ctypes.c_int),
        ("error_text", ctypes.c_char * 600),
    ]


recorder = ctypes.CDLL(RECORDER)
recorder.fake_settings_get.restype = ctypes.POINTER(Settings)
recorder.fake_calls.restype = ctypes.c_char_p


def fake_settings():
    return recorder.fake_settings_get().contents


def fake_calls():
    return recorder.fake_calls().decode("latin-1")


def as_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def header_sizes(path):
    with open(path, "rb") as f:
        header = f.read(44)
    return struct.unpack("<I", header[4:8])[0], struct.unpack("<I", header[40:44])[0]


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


class Case(unittest.TestCase):
    def setUp(self):
        recorder.fake_reset()
        self.dir = tempfile.mkdtemp(prefix="murlane-py-")
        self.pho = self.path("in.pho")
        self.wav = self.path("out.wav")
        self.write(self.pho, b"a 100\n;kuten\nb 100\n")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    @staticmethod
    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)

    def child(self, code, env=None, module_dir=MODULE_DIR):
        """Runs `code` in a new interpreter that has imported murlane from
        `module_dir`, and these tests as `t`; returns its exit status,
        standard output and standard error."""
        prelude = (
            "import sys\n"
            "sys.path.insert(0, %r)\n"
            "import murlane\n"
            "sys.path.insert(0, %r)\n"
            "import test_murlane as t\n" % (module_dir, os.path.dirname(os.path.abspath(__file__))))
        full_env = dict(os.environ)
        full_env.update(env or {})
        for name, value in list(full_env.items()):
            if value is None:
                del full_env[name]
        proc = subprocess.Popen([sys.executable, "-c", prelude + code], env=full_env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate()
        return proc.returncode, out, err


class ConvertResults(Case):
    def test_success_is_the_int_1(self):
        result = murlane.convert("voice", self.pho, self.wav, 1.0)
        self.assertIs(type(result), int)
        self.assertIsNot(result, True)
        self.assertEqual(1, result)
        self.assertEqual(44 + 2 * 3 * 2, os.path.getsize(self.wav))
        self.assertIn("init_MBR voice\n", fake_calls())

    def test_failure_is_none_and_raises_nothing(self):
        self.assertIsNone(murlane.convert("voice", self.path("absent.pho"), self.wav, 1.0))
        self.assertFalse(os.path.exists(self.wav))

    def test_volume_is_clamped_as_a_32_bit_float(self):
        inf = float("inf")
        cases = [
            (0, 0.2), (-1, 0.2), (-inf, 0.2), (100, 8.0), (inf, 8.0),
            (0.2, 0.2), (8.0, 8.0), (1.0, 1.0), (0.19999999, 0.2),
            # beyond single precision: an infinity, or 0 for a tiny one
            (1e300, 8.0), (-1e300, 0.2), (1e-300, 0.2),
            (3, 3.0),  # an int is a number too
        ]
        for given, expected in cases:
            recorder.fake_reset()
            self.assertEqual(1, murlane.convert("voice", self.pho, self.wav, given))
            self.assertEqual(as_float32(expected), as_float32(self.received_volume()),
                             "volume %r" % (given,))

    def test_nan_passes_unclamped(self):
        self.assertEqual(1, murlane.convert("voice", self.pho, self.wav, float("nan")))
        self.assertTrue(math.isnan(self.received_volume()))

    def received_volume(self):
        for line in fake_calls().splitlines():
            if line.startswith("setVolumeRatio_MBR "):
                return float(line.split(" ", 1)[1])
        self.fail("setVolumeRatio_MBR was not called")

    def test_failed_conversion_claims_no_samples(self):
        fake_settings().samples_per_line = 50  # 2 lines, 100 samples
        self.assertEqual(1, murlane.convert("voice", self.pho, self.wav, 1.0))
        self.assertEqual((236, 200), header_sizes(self.wav))
        fake_settings().reject_database = b"bad"
        second = self.path("second.wav")
        self.assertIsNone(murlane.convert("bad", self.pho, second, 1.0))
        self.assertEqual(44, os.path.getsize(second))
        self.assertEqual((36, 0), header_sizes(second))


class ArgumentErrors(Case):
    def assert_refused(self, exception, *args, **kwargs):
        with self.assertRaises(exception):
            murlane.convert(*args, **kwargs)
        self.assertEqual("", fake_calls(), "the library must not be loaded")
        self.assertFalse(os.path.exists(self.wav), "no file may be touched")

    def test_wrong_count(self):
        self.assert_refused(TypeError, "voice", self.pho, self.wav)
        self.assert_refused(TypeError, "voice", self.pho, self.wav, 1.0, 2)
        self.assert_refused(TypeError)

    def test_keywords(self):
        self.assert_refused(TypeError, database="voice", pho_path=self.pho,
                            wav_path=self.wav, volume=1.0)
        self.assert_refused(TypeError, "voice", self.pho, self.wav, volume=1.0)

    def test_wrong_types(self):
        self.assert_refused(TypeError, 7, self.pho, self.wav, 1.0)
        self.assert_refused(TypeError, "voice", None, self.wav, 1.0)
        self.assert_refused(TypeError, "voice", self.pho, self.wav, "loud")
        self.assert_refused(TypeError, "voice", self.pho, self.wav, None)

    def test_embedded_nul(self):
        # Python 2's "s" says TypeError; Python 3's path converter ValueError.
        # The documentation names the one each raises.
        exception = ValueError if PY3 else TypeError
        self.assert_refused(exception, "voice", self.pho, self.wav + "\0x", 1.0)
        self.assertIn("%s for a path holding a NUL byte" % exception.__name__,
                      " ".join(murlane.convert.__doc__.split()))


@unittest.skipUnless(PY3, "paths are plain str on Python 2")
class PathTypes(Case):
    def test_bytes_and_pathlike(self):
        import pathlib
        result = murlane.convert(b"voice", os.fsencode(self.pho), pathlib.Path(self.wav), 1.0)
        self.assertEqual(1, result)
        self.assertTrue(os.path.exists(self.wav))
        self.assertIn("init_MBR voice\n", fake_calls())

    def test_str_is_encoded_with_the_filesystem_encoding(self):
        wav = self.path(u"音声.wav")
        self.assertEqual(1, murlane.convert(u"声", self.pho, wav, 1.0))
        self.assertTrue(os.path.exists(wav))
        self.assertIn(u"init_MBR 声\n".encode(sys.getfilesystemencoding()).decode("latin-1"),
                      fake_calls())


class Documentation(Case):
    def test_docstrings(self):
        # The Japanese line first (on Python 2 as bytes, in UTF-8 as the
        # terminal shows them), then the contract in English.
        text = u"phoファイルからwavファイルを生成します"
        doc = murlane.convert.__doc__
        self.assertTrue(doc.startswith(text if PY3 else text.encode("utf-8")), doc)
        for words in ["Returns 1 on success and None on failure", "file descriptor 2",
                      "0.2 to 8.0", "DEFAULT_VOICE", "TypeError"]:
            self.assertIn(words, " ".join(doc.split()))
        self.assertIn("convert(database, pho_path, wav_path, volume)", murlane.__doc__)
        self.assertIn("VOICES", murlane.__doc__)

    @unittest.skipUnless(PY3, "Python 2 builtins have no signature")
    def test_signature_is_positional_only(self):
        import inspect
        self.assertEqual("(database, pho_path, wav_path, volume, /)",
                         str(inspect.signature(murlane.convert)))


class NoLeaks(Case):
    def test_many_calls_keep_descriptors_and_references(self):
        missing = self.path("absent.pho")

        def calls(n):
            for _ in range(n):
                recorder.fake_reset()
                murlane.convert("voice", self.pho, self.wav, 1.0)
                murlane.convert("voice", missing, self.wav, 1.0)

        devnull = os.open(os.devnull, os.O_WRONLY)
        saved = os.dup(2)
        os.dup2(devnull, 2)  # the failures print their message
        try:
            calls(20)  # anything the interpreter itself caches is made now
            descriptors = open_descriptors()
            none_refs = sys.getrefcount(None)
            calls(1500)
            none_refs_after = sys.getrefcount(None)
            descriptors_after = open_descriptors()
        finally:
            os.dup2(saved, 2)
            os.close(saved)
            os.close(devnull)
        self.assertEqual(descriptors, descriptors_after)
        if sys.version_info < (3, 12):  # None is immortal from 3.12 on
            self.assertEqual(none_refs, none_refs_after)


class InChildProcess(Case):
    def test_messages_go_to_fd_2_not_sys_stderr(self):
        code = (
            "import io\n"
            "sys.stderr = io.StringIO() if sys.version_info[0] > 2 else io.BytesIO()\n"
            "r = murlane.convert('voice', %r, %r, 1.0)\n"
            "sys.stdout.write(repr(r))\n" % (self.path("absent.pho"), self.wav))
        status, out, err = self.child(code)
        self.assertEqual(0, status, err)
        self.assertEqual(b"None", out)
        self.assertEqual(CANNOT_OPEN_INPUT, err)

    def test_database_message_names_it(self):
        code = (
            "t.fake_settings().reject_database = b'nowhere/ja1'\n"
            "sys.stdout.write(repr(murlane.convert('nowhere/ja1', %r, %r, 1.0)))\n"
            % (self.pho, self.wav))
        status, out, err = self.child(code)
        self.assertEqual(b"None", out, err)
        self.assertEqual(printed(u"\nデータベース nowhere/ja1 を見つけられません\n"), err)

    def test_messages_follow_the_locales_encoding(self):
        code = "sys.stdout.write(repr(murlane.convert('voice', %r, %r, 1.0)))\n" % (
            self.path("absent.pho"), self.wav)
        text = u"\n入力ファイルを開けません\n"
        for lc_all, expected in [("ja_JP.SJIS", sjis(text)), ("C.UTF-8", printed(text)),
                                 ("C", printed(text))]:
            status, out, err = self.child(code, {"LC_ALL": lc_all, "LOCPATH": LOCALE_DIR})
            self.assertEqual((b"None", expected), (out, err), lc_all)

    def module_copy(self, name, beside=None, bundled=None, voices=()):
        """A copy of the module file in a folder of its own, with the fake
        build `beside` it and the one `bundled` in its bundle folder (each,
        or none), and empty files of the names `voices` in the bundle."""
        folder = self.path(name)
        bundle = os.path.join(folder, BUNDLE)
        os.makedirs(bundle)
        shutil.copy(murlane.__file__, folder)
        for variant, where in ((beside, folder), (bundled, bundle)):
            if variant:
                shutil.copy(os.path.join(FAKE_DIR, variant, "libmbrola.so"), where)
        for voice in voices:
            self.write(os.path.join(bundle, voice), b"")
        return folder

    def test_library_search_order(self):
        # LD_LIBRARY_PATH, then beside the module, then the bundle folder.
        # The build without appendf0_Phone cannot load, so a result of 1
        # shows which build was found first.
        full, incomplete = "full", "without_appendf0_Phone"
        cases = [
            # beside, bundled, LD_LIBRARY_PATH, result
            (full, None, None, b"1"),
            (None, full, None, b"1"),
            (full, incomplete, None, b"1"),
            (incomplete, full, None, b"None"),
            (incomplete, incomplete, os.path.join(FAKE_DIR, full), b"1"),
            (None, None, None, b"None"),
        ]
        for n, (beside, bundled, library_path, expected) in enumerate(cases):
            folder = self.module_copy("case%d" % n, beside, bundled)
            code = ("assert murlane.__file__.startswith(%r)\n"
                    "sys.stdout.write(repr(murlane.convert('voice', %r, %r, 1.0)))\n"
                    % (folder, self.pho, self.wav))
            status, out, err = self.child(code, {"LD_LIBRARY_PATH": library_path}, module_dir=folder)
            self.assertEqual((0, expected), (status, out), (beside, bundled, library_path, err))
            self.assertEqual(CANNOT_LOAD if expected == b"None" else b"", err)

    def test_a_murlane_voice_is_spoken_by_the_bundled_engine(self):
        # The bundled library (a full fake here) loads; the one the search
        # finds first (on LD_LIBRARY_PATH) cannot. So a result of 1 shows
        # that the bundled one spoke, None that the search order decided.
        search = os.path.join(FAKE_DIR, "without_appendf0_Phone")
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        cases = [
            # name, the voice file's bytes (None: no file made), result
            ("header first", b"murlane-voice 1\nname x\n", b"1"),
            ("comments first", b"# a voice\n\n   # more\n\tmurlane-voice  1  # the format\n", b"1"),
            ("cr lf", b"# x\r\nmurlane-voice 1\r\n", b"1"),
            ("another statement first", b"name x\nmurlane-voice 1\n", b"None"),
            ("another version", b"murlane-voice 2\n", b"None"),
            ("header past the first block", b"#" * 5000 + b"\nmurlane-voice 1\n", b"None"),
            ("a binary database", b"\x00\x01\x02RIFF murlane-voice 1\n", b"None"),
            ("empty", b"", b"None"),
            ("missing", None, b"None"),
        ]
        folder = self.module_copy("picking", bundled="full")
        for name, content, expected in cases + [("a FIFO", fifo, b"None"), ("a folder", self.dir, b"None")]:
            voice = content if content in (fifo, self.dir) else self.path("v-" + name.replace(" ", "-"))
            if content not in (None, fifo, self.dir):
                self.write(voice, content)
            code = "sys.stdout.write(repr(murlane.convert(%r, %r, %r, 1.0)))\n" % (voice, self.pho, self.wav)
            status, out, err = self.child(code, {"LD_LIBRARY_PATH": search}, module_dir=folder)
            self.assertEqual((0, expected), (status, out), (name, err))
        # Where no engine is bundled, the search order decides for every voice.
        bare = self.module_copy("bare")
        code = "sys.stdout.write(repr(murlane.convert(%r, %r, %r, 1.0)))\n" % (
            self.path("v-header-first"), self.pho, self.wav)
        status, out, err = self.child(code, {"LD_LIBRARY_PATH": search}, module_dir=bare)
        self.assertEqual((0, b"None"), (status, out), err)

    def test_a_voice_changed_in_place_is_looked_at_again(self):
        # The same size and the time put back (touch -r): its answer, kept
        # once the file is older than the clock's tick, is no longer true.
        search = os.path.join(FAKE_DIR, "without_appendf0_Phone")
        folder = self.module_copy("changed", bundled="full")
        voice = self.path("changed.voice")
        self.write(voice, b"murlane-voice 1\nname x\n")
        time.sleep(2.1)
        # touch keeps the time to the nanosecond, as Python 2's utime cannot.
        code = ("import subprocess\n"
                "def convert(): return repr(murlane.convert(%r, %r, %r, 1.0))\n"
                "first = convert(), convert()\n"
                "subprocess.check_call(['touch', '-r', %r, %r])\n"
                "with open(%r, 'wb') as f: f.write(b'murlane-voice 2\\nname x\\n')\n"
                "subprocess.check_call(['touch', '-r', %r, %r])\n"
                "sys.stdout.write(' '.join(first + (convert(),)))\n") % (
                    voice, self.pho, self.wav, voice, self.path("time"), voice, self.path("time"), voice)
        status, out, err = self.child(code, {"LD_LIBRARY_PATH": search}, module_dir=folder)
        self.assertEqual((0, b"1 1 None"), (status, out), err)

    def test_the_bundled_engine_and_another_library_alternate(self):
        # The engine stays mapped once loaded; a bare-name load must still
        # find the library on LD_LIBRARY_PATH, and the engine speak again.
        code = ("t.recorder.fake_reset()\n"
                "a = murlane.synthesize(b'a 100\\n')\n"
                "f = murlane.synthesize(b'a 100\\n', voice='voice')\n"
                "b = murlane.synthesize(b'a 100\\n')\n"
                "g = murlane.synthesize(b'a 100\\n', voice='voice')\n"
                "sys.stdout.write('%d %d %d %d %s' % (len(a), len(f), a == b, len(g), murlane.voice_info('voice')[2]))\n")
        status, out, err = self.child(code)
        self.assertEqual(0, status, err)
        engine_length, fake_length, same, fake_again, library = out.decode().split()
        self.assertTrue(int(engine_length) > 1000)
        self.assertEqual(["50", "1", "50"], [fake_length, same, fake_again])
        self.assertEqual(os.path.join(FAKE_DIR, "full", "libmbrola.so"), library)

    def test_voices_are_the_voice_files_of_the_bundle(self):
        folder = self.module_copy("voices", voices=["ja.voice", "jp2.voice", "notes.txt"])
        os.mkdir(os.path.join(folder, BUNDLE, "old.voice"))
        code = ("for name in sorted(murlane.VOICES): print('%s %s' % (name, murlane.VOICES[name]))\n"
                "print(murlane.DEFAULT_VOICE)\n")
        status, out, err = self.child(code, module_dir=folder)
        bundle = os.path.join(folder, BUNDLE)
        expected = "ja %s\njp2 %s\n%s\n" % (os.path.join(bundle, "ja.voice"),
                                             os.path.join(bundle, "jp2.voice"),
                                             os.path.join(bundle, "ja.voice"))
        self.assertEqual((0, expected.encode("utf-8")), (status, out), err)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# Inputs whose cutting and text rules differ in their details: every way of
# making the WAV must give the same segments, the same lines and the same bytes.
SAME_BYTES_CASES = [
    ("segments", b"a 100\n;kuten\nb 100\n"),
    ("empty", b""),
    ("cr lf and a lone cr", b"a 100\r\nb\r100\r\n;kuten\r\nc 1\r\n"),
    ("a NUL byte ends its piece", b"a 1\x00tail\nb 2\n;kuten\x00\nc 3\n"),
    ("ctrl-z ends the data", b"a 1\n\x1ab 2\n"),
    ("lines longer than a piece", b"p" * 3000 + b"\n;kuten" + b"x" * 2000 + b"\nq 1\n"),
    ("no last line feed", b"a 1\n;kuten"),
    ("flush lines", b"a 1\n#\nb 2\n;; FLUSH %\nc 3\n%\nd 4\n"),
    ("a byte-order mark", b"\xef\xbb\xbf;kuten\na 1\n;kuten\n"),
    ("many segments", b"".join(b"s%d 10\n;kuten\n" % i for i in range(300))),
]


class InMemoryAndRaising(Case):
    def make_fake_strict(self):
        # A small input and a zero at each flush make the driver drain and
        # pass lines again, where a difference would show.
        recorder.fake_reset()
        settings = fake_settings()
        settings.samples_per_line = 7
        settings.input_size = 600
        settings.flush_zeros = 1
        settings.max_read = 5

    def test_the_same_bytes_and_calls_as_convert(self):
        for name, pho in SAME_BYTES_CASES:
            self.write(self.pho, pho)
            results = []
            for how in ("convert", "synthesize_file", "synthesize"):
                self.make_fake_strict()
                if how == "convert":
                    self.assertEqual(1, murlane.convert("voice", self.pho, self.wav, 2.0), name)
                    wav = read(self.wav)
                elif how == "synthesize_file":
                    self.assertIsNone(murlane.synthesize_file(self.pho, self.wav, voice="voice", volume=2.0))
                    wav = read(self.wav)
                else:
                    wav = murlane.synthesize(pho, voice="voice", volume=2.0)
                    self.assertIs(bytes, type(wav))
                results.append((wav, fake_calls()))
            self.assertEqual(bool(pho), len(results[0][0]) > 44, name)
            self.assertEqual(results[0], results[1], name + ": synthesize_file")
            self.assertEqual(results[0], results[2], name + ": synthesize")

    def test_text_is_taken_as_utf8(self):
        text = u"a 100\n; \u3042\n;kuten\nb 100\n"
        recorder.fake_reset()
        from_text = murlane.synthesize(text, voice="voice")
        recorder.fake_reset()
        self.assertEqual(from_text, murlane.synthesize(text.encode("utf-8"), voice="voice"))

    def test_no_scratch_file_is_needed(self):
        # Neither reads its segments from a file of its own.
        # Set once the interpreter runs: a checker it runs under needs its own.
        code = ("import os\n"
                "os.environ['TMPDIR'] = %r\n"
                "t.recorder.fake_reset()\n"
                "sys.stdout.write(repr(murlane.convert('voice', %r, %r, 1.0)))\n"
                "sys.stdout.write(' %%d' %% len(murlane.synthesize(b'a 1\\n;kuten\\nb 1\\n', voice='voice')))\n"
                % (self.path("absent"), self.pho, self.wav))
        status, out, err = self.child(code)
        self.assertEqual((0, b"1 56", b""), (status, out, err))

    def test_defaults_and_volume(self):
        recorder.fake_reset()
        murlane.synthesize(b"a 1\n", voice="voice", volume=100)
        self.assertIn("setVolumeRatio_MBR 8\n", fake_calls())
        recorder.fake_reset()
        murlane.synthesize_file(self.pho, self.wav, voice="voice")
        self.assertIn("setVolumeRatio_MBR 1\n", fake_calls())
        # The default voice is the bundled one, spoken by the bundled engine.
        recorder.fake_reset()
        self.assertEqual(read(murlane.synthesize_file(self.pho, self.wav) or self.wav),
                         murlane.synthesize(read(self.pho)))
        self.assertEqual("", fake_calls())

    def test_nan_volume_is_refused(self):
        nan = float("nan")
        for call in [lambda: murlane.synthesize(b"a 1\n", voice="voice", volume=nan),
                     lambda: murlane.synthesize_file(self.pho, self.wav, voice="voice", volume=nan),
                     lambda: murlane._synthesize_file_replacing(self.pho, self.wav, voice="voice", volume=nan)]:
            recorder.fake_reset()
            self.assertRaises(ValueError, call)
            self.assertEqual("", fake_calls())
        self.assertFalse(os.path.exists(self.wav))

    def test_bad_arguments_touch_nothing(self):
        for call, args, kwargs in [
            (murlane.synthesize, (), {}),
            (murlane.synthesize, (7,), {}),
            (murlane.synthesize, (b"",), {"voice": 7}),
            (murlane.synthesize, (b"",), {"speed": 1}),
            (murlane.synthesize, (b"", "voice", 1.0, 1.0, 1.0, 2), {}),
            (murlane.synthesize_file, (self.pho,), {}),
            (murlane.synthesize_file, (self.pho, self.wav), {"volume": "loud"}),
        ]:
            recorder.fake_reset()
            self.assertRaises(TypeError, call, *args, **kwargs)
            self.assertEqual("", fake_calls())
        self.assertFalse(os.path.exists(self.wav))


class Errors(Case):
    """Every stage's failure raises murlane.Error with what it knows."""

    def failure(self, call):
        try:
            call()
        except murlane.Error as error:
            self.assertTrue(isinstance(error, RuntimeError))
            return error
        self.fail("no murlane.Error")

    def test_each_stage_carries_its_attributes(self):
        two_segments = b"a 1\nb 1\n;kuten\nc 1\nxx 1\n"
        absent = self.path("absent.pho")
        no_such = ": " + os.strerror(errno.ENOENT)
        cases = [
            # name, settings, call, stage, path, line, library_error, library_line, errno, message
            ("missing input", {}, lambda: murlane.synthesize_file(absent, self.wav, voice="voice"),
             "input", absent, None, None, None, errno.ENOENT, absent + ": cannot open the input file" + no_such),
            ("input is a folder", {}, lambda: murlane.synthesize_file(self.dir, self.wav, voice="voice"),
             "input", self.dir, None, None, None, errno.EISDIR,
             self.dir + ": cannot open the input file: " + os.strerror(errno.EISDIR)),
            ("output is the input", {}, lambda: murlane.synthesize_file(self.pho, self.pho, voice="voice"),
             "output", self.pho, None, None, None, None, self.pho + ": cannot open the output file"),
            ("output in no folder", {},
             lambda: murlane.synthesize_file(self.pho, self.path("no/out.wav"), voice="voice"),
             "output", self.path("no/out.wav"), None, None, None, errno.ENOENT,
             self.path("no/out.wav") + ": cannot open the output file" + no_such),
            ("voice", {"reject_database": b"bad", "error_text": b"voice line 6: value out of range '11000'\n"},
             lambda: murlane.synthesize_file(self.pho, self.wav, voice="bad"),
             "voice", "bad", 1, "voice line 6: value out of range '11000'", None, errno.ENOENT,
             "bad: cannot open the voice" + no_such + ": voice line 6: value out of range '11000'"),
            ("synthesis, the library's line", {"fail_run": 2, "error_text": b"line 2: unknown phoneme 'xx'\n"},
             lambda: murlane.synthesize_file(self.pho, self.wav, voice="voice"),
             "synthesis", self.pho, 4, "line 2: unknown phoneme 'xx'", 5, None,
             self.pho + ": line 5: unknown phoneme 'xx'"),
            ("synthesis in memory", {"fail_run": 2, "error_text": b"line 2: unknown phoneme 'xx'\n"},
             lambda: murlane.synthesize(two_segments, voice="voice"),
             "synthesis", None, 4, "line 2: unknown phoneme 'xx'", 5, None, "line 5: unknown phoneme 'xx'"),
            ("synthesis, no line named", {"fail_run": 1, "error_text": b"Fatal error in line:xx 1\n"},
             lambda: murlane.synthesize(two_segments, voice="voice"),
             "synthesis", None, 1, "Fatal error in line:xx 1", None, None,
             "the segment from line 1: Fatal error in line:xx 1"),
        ]
        for name, settings, call, stage, path, line, library_error, library_line, code, message in cases:
            self.write(self.pho, two_segments)
            recorder.fake_reset()
            for field, value in settings.items():
                setattr(fake_settings(), field, value)
            error = self.failure(call)
            self.assertEqual((stage, path, line, library_error, library_line, message),
                             (error.stage, error.path, error.line, error.library_error, error.library_line,
                              str(error)), name)
            self.assertTrue(error.japanese.startswith(path + ": ") if path else error.japanese, name)
            reason = os.strerror(code) if code else None
            self.assertEqual((code, reason), (error.errno, error.strerror), name)
            # On Python 3 a reason of the system's makes it the OSError its
            # errno names, still told by its own message.
            os_type = type(OSError(code, "")) if PY3 and code else None
            self.assertEqual(os_type is not None, isinstance(error, OSError), name)
            if os_type is not None:
                self.assertIsInstance(error, os_type, name)
                self.assertEqual(path, error.filename, name)

    def test_voice_refused_carries_the_systems_reason_only_when_it_gave_one(self):
        present = self.path("present.voice")
        self.write(present, b"not a voice\n")
        cases = [
            # name, call, voice, errno
            ("missing", lambda voice: murlane.synthesize(b"_ 100\n", voice=voice), self.path("absent.voice"),
             errno.ENOENT),
            ("missing, to a file", lambda voice: murlane.synthesize_file(self.pho, self.wav, voice=voice),
             self.path("absent.voice"), errno.ENOENT),
            ("a folder", lambda voice: murlane.synthesize(b"_ 100\n", voice=voice), self.dir, errno.EISDIR),
            # There, and refused by the library: nothing of the system's.
            ("present", lambda voice: murlane.synthesize(b"_ 100\n", voice=voice), present, None),
        ]
        for name, call, voice, code in cases:
            recorder.fake_reset()
            fake_settings().reject_database = voice.encode("utf-8") if PY3 else voice
            error = self.failure(lambda: call(voice))
            reason = os.strerror(code) if code else None
            self.assertEqual(("voice", voice, code, reason, voice if code else None),
                             (error.stage, error.path, error.errno, error.strerror, error.filename), name)
            os_type = type(OSError(code, "")) if PY3 and code else None
            self.assertEqual(os_type is not None, isinstance(error, OSError), name)
            if os_type is not None:
                self.assertIsInstance(error, os_type, name)

    @unittest.skipUnless(PY3, "Python 2's OSError has no subclass by reason")
    def test_except_by_os_error_subclass(self):
        with self.assertRaises(FileNotFoundError):
            murlane.synthesize_file(self.path("absent.pho"), self.wav)
        with self.assertRaises(IsADirectoryError):
            murlane.synthesize_file(self.pho, self.dir)
        # A folder it cannot write, for a user who is not root.
        code = ("import os\n"
                "os.chmod(%r, 0o555)\n"
                "if os.getuid() == 0:\n"
                "    os.setuid(65534)\n"
                "if not os.access(%r, os.R_OK | os.X_OK):\n"
                "    sys.stdout.write('unreachable')\n"
                "    sys.exit(0)\n"
                "try:\n"
                "    murlane.synthesize_file(%r, %r)\n"
                "except PermissionError as e:\n"
                "    sys.stdout.write('%%s|%%s|%%s' %% (isinstance(e, murlane.Error), e.errno, e.stage))\n"
                % (self.dir, MODULE_DIR, self.pho, self.wav))
        status, out, err = self.child(code)
        os.chmod(self.dir, 0o700)
        if out == b"unreachable":
            # A checkout under a folder only root may enter.
            self.skipTest("the build is out of an unprivileged user's reach")
        self.assertEqual((0, ("True|%d|output" % errno.EACCES).encode(), b""), (status, out, err))

    def test_japanese_message(self):
        recorder.fake_reset()
        fake_settings().fail_run = 1
        fake_settings().error_text = b"line 1: unknown phoneme 'xx'"
        # str: UTF-8 bytes on Python 2, as its paths are.
        expected = [u"1 行目: unknown phoneme 'xx'",
                    self.path("absent.pho") + u": 入力ファイルを開けません: " + os.strerror(errno.ENOENT)]
        if not PY3:
            expected = [e.encode("utf-8") for e in expected]
        error = self.failure(lambda: murlane.synthesize(b"_ 1\n;kuten\nxx 1\n", voice="voice"))
        self.assertEqual(expected[0], error.japanese)
        error = self.failure(lambda: murlane.synthesize_file(self.path("absent.pho"), self.wav))
        self.assertEqual(expected[1], error.japanese)

    def test_library_stage_and_convert_unchanged(self):
        code = ("try:\n"
                "    murlane.synthesize(b'a 1\\n', voice='voice')\n"
                "except murlane.Error as e:\n"
                "    sys.stdout.write('%%s|%%s|%%s|' %% (e.stage, e.path, e))\n"
                "sys.stdout.write(repr(murlane.convert('voice', %r, %r, 1.0)))\n" % (self.pho, self.wav))
        library = os.path.join(FAKE_DIR, "without_appendf0_Phone")
        status, out, err = self.child(code, {"LD_LIBRARY_PATH": library})
        self.assertEqual((0, b"library|libmbrola.so|libmbrola.so: cannot load the synthesizer library|None",
                          CANNOT_LOAD), (status, out, err))


class Threads(Case):
    def test_each_call_gets_its_own_answer(self):
        import threading
        voices = [murlane.VOICES["ja"], murlane.VOICES["ja-jp2"]]
        phos = [b"a 50\n", b"i 80\n_ 20\n"]
        infos = [murlane.voice_info(v) for v in voices]
        wavs = [murlane.synthesize(p) for p in phos]
        self.assertNotEqual(infos[0], infos[1])
        wrong = []

        def work(k):
            for i in range(150):
                j = (i + k) % 2
                info = murlane.voice_info(voices[j])
                if info != infos[j]:
                    wrong.append(info)
                if murlane.synthesize(phos[j]) != wavs[j]:
                    wrong.append("the WAV of %r" % phos[j])
                absent = self.path("absent-%d.pho" % k)
                try:
                    murlane.synthesize_file(absent, self.wav)
                    wrong.append("no error")
                except murlane.Error as e:
                    if (e.path, e.errno) != (absent, errno.ENOENT):
                        wrong.append((e.path, e.errno))

        threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([], wrong)


class VoicesByName(Case):
    def test_a_name_of_voices_is_its_file(self):
        pho = b"a 60\ni 60\n"
        for name, path in sorted(murlane.VOICES.items()):
            self.assertEqual(murlane.synthesize(pho, voice=path), murlane.synthesize(pho, voice=name), name)
            self.assertEqual(murlane.voice_info(path), murlane.voice_info(name), name)
            self.write(self.pho, pho)
            murlane.synthesize_file(self.pho, self.wav, voice=name)
            self.assertEqual(murlane.synthesize(pho, voice=path), read(self.wav), name)

    def test_an_unknown_name_is_taken_as_a_path(self):
        recorder.fake_reset()
        murlane.synthesize(b"a 1\n", voice="not-a-voice")
        self.assertIn("init_MBR not-a-voice\n", fake_calls())


class Surface(Case):
    @unittest.skipUnless(PY3, "the stubs are read by Python 3's type checkers")
    def test_the_stubs_name_what_the_module_has(self):
        import ast
        stubs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "module", "murlane-stubs",
                             "__init__.pyi")
        with open(stubs) as f:
            tree = ast.parse(f.read())
        named = set()
        for node in tree.body:
            if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
                named.add(node.name)
            elif isinstance(node, ast.AnnAssign):
                named.add(node.target.id)
        public = set(name for name in dir(murlane) if not name.startswith("_")) | {"__version__"}
        self.assertEqual(sorted(public), sorted(name for name in named if name != "_Path"))

    def test_default_voice_is_bundled_and_speaks(self):
        self.assertEqual(murlane.VOICES["ja"], murlane.DEFAULT_VOICE)
        self.assertTrue(os.path.isfile(murlane.DEFAULT_VOICE))
        self.assertTrue(os.path.isabs(murlane.DEFAULT_VOICE))
        self.assertEqual(os.path.dirname(os.path.abspath(murlane.__file__)),
                         os.path.dirname(os.path.dirname(murlane.DEFAULT_VOICE)))
        self.assertIs(str, type(murlane.DEFAULT_VOICE))

    def test_version_is_a_dotted_str(self):
        self.assertIs(str, type(murlane.__version__))
        self.assertTrue(re.match(r"^\d+\.\d+\.\d+$", murlane.__version__), murlane.__version__)


if __name__ == "__main__":
    print("murlane under Python %s (%s)" % (sys.version.split()[0], sys.executable))
    unittest.main()
