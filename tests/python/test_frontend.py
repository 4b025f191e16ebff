# -*- coding: utf-8 -*-
"""Tests of murlane.text_to_pho and the command's text options, and the
front-end measured against the real voices' own example files. Runs under
Python 2.7 and 3.

The environment names the folder of the built module (MURLANE_MODULE_DIR)
and the source folder (MURLANE_SOURCE_DIR); when the real synthesizer was
given, the folder of its voices (MURLANE_REAL_VOICES) and its program and
voice (MURLANE_REAL_PROGRAM, MURLANE_REAL_VOICE).
"""
from __future__ import print_function

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MODULE_DIR = os.environ["MURLANE_MODULE_DIR"]
COMMAND = os.path.join(os.environ["MURLANE_SOURCE_DIR"], "module", "murlane_cli.py")
sys.path.insert(0, MODULE_DIR)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import murlane  # noqa: E402
import pho_compare  # noqa: E402

ENV = dict(os.environ, PYTHONPATH=MODULE_DIR, LD_LIBRARY_PATH="")

# Each real example file, by its path under the real voices' folder: the
# text it says and the voice whose phone names it uses.
EXAMPLES = {
    os.path.join("jp1", "TEST", "x.pho"): (
        u"検索した結果、以下の八件が該当しました。どれかについてアブストラクトを表示しますか", "jp1"),
}

# How near the front-end comes to each example, at the least.
MOST_PHONE_ERROR = 0.05
LEAST_DURATION_CORRELATION = 0.6
LEAST_PITCH_CORRELATION = 0.6


PY2 = sys.version_info[0] < 3


def has_dictionary():
    try:
        murlane.text_to_pho(u"漢字")
        return True
    except murlane.Error:
        return False


def phone_lines(pho):
    return [line.split() for line in pho.splitlines() if line and not line.startswith(";")]


def run(args, stdin=b"", env=None):
    """The command's exit status, standard output and standard error;
    Python 2 passes the arguments as UTF-8."""
    if sys.version_info[0] < 3:
        args = [a.encode("utf-8") if isinstance(a, unicode) else a for a in args]  # noqa: F821
    full = dict(ENV)
    for name, value in (env or {}).items():
        full.pop(name, None)
        if value is not None:
            full[name] = value
    proc = subprocess.Popen([sys.executable, COMMAND] + args, env=full, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate(stdin)
    return proc.returncode, out, err


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="murlane-frontend-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)


class TextToPho(Case):
    def test_gives_pho_text_in_the_voices_phone_names(self):
        jp1 = murlane.text_to_pho(u"がっこうでしんぶん")
        jp2 = murlane.text_to_pho(u"がっこうでしんぶん", murlane.VOICES["ja-jp2"])
        self.assertIsInstance(jp1, str)
        self.assertEqual("g a Qk o o d e S i N b u N".split(), [f[0] for f in phone_lines(jp1)])
        self.assertEqual("g a Q k o: d e S i m: b u N:".split(), [f[0] for f in phone_lines(jp2)])
        self.assertEqual(jp1, murlane.text_to_pho(text=u"がっこうでしんぶん", voice=murlane.DEFAULT_VOICE))
        self.assertEqual(jp1, murlane.text_to_pho(u"がっこうでしんぶん", None, 1.0))

    def test_rate_scales_the_durations(self):
        slow = phone_lines(murlane.text_to_pho(u"おはよう", rate=0.5))
        fast = phone_lines(murlane.text_to_pho(u"おはよう", rate=2.0))
        for s, f in zip(slow, fast):
            self.assertAlmostEqual(float(s[1]) / 4, float(f[1]), delta=1)

    def test_what_it_writes_is_spoken_sentence_by_sentence(self):
        pho = murlane.text_to_pho(u"おはようございます。いいてんきですね？")
        self.assertEqual(1, pho.count(";kuten\n"))
        path = self.path("text.pho")
        with open(path, "w") as f:
            f.write(pho)
        self.assertEqual(1, murlane.convert(murlane.DEFAULT_VOICE, path, self.path("text.wav"), 1.0))
        seconds = sum(float(f[1]) for f in phone_lines(pho)) / 1000
        self.assertAlmostEqual(44 + seconds * 22050 * 2, os.path.getsize(self.path("text.wav")), delta=200)

    def test_each_bundled_voice_knows_every_phone_it_is_given(self):
        # Every kana, and each place of ん and っ.
        kana = u"".join(chr(c) if not PY2 else unichr(c) for c in range(0x3041, 0x3097))  # noqa: F821
        text = kana + u"。キャシュチョファティウィヴァ。さんまさんたさんかさんにゃさんあ。いっかいったいっぱいっさ"
        for name, path in sorted(murlane.VOICES.items()):
            if not path.endswith(".voice"):
                continue  # a real voice found on the system
            pho = self.path(name + ".pho")
            with open(pho, "w") as f:
                f.write(murlane.text_to_pho(text, path))
            self.assertEqual(1, murlane.convert(path, pho, self.path(name + ".wav"), 1.0), name)

    def test_bad_text_raises_murlane_error_saying_why(self):
        for text, says in [(u"", "empty"), (u"、。", "no speech"), (u"あ\u2603", "U+2603) at character 2"),
                           (u"abc", "'a' (U+0061) at character 1")]:
            with self.assertRaises(murlane.Error) as caught:
                murlane.text_to_pho(text)
            error = caught.exception
            self.assertIn(says, str(error))
            self.assertEqual(("text", None, None, None, None),
                             (error.stage, error.path, error.line, error.library_error, error.library_line))
            self.assertEqual(u"テキストを読めません", error.japanese.decode("utf-8") if PY2 else error.japanese)
        for rate in [0.1, 5, float("nan")]:
            self.assertRaises(ValueError, murlane.text_to_pho, u"あ", rate=rate)
        for bad in [dict(text=5), dict(text=u"あ", voice=5), dict(text=u"あ", rate="fast"), dict(text=u"あ", x=1)]:
            self.assertRaises(TypeError, murlane.text_to_pho, **bad)

    @unittest.skipIf(sys.version_info[0] >= 3, "Python 2's byte strings")
    def test_a_byte_string_is_utf8(self):
        self.assertEqual(murlane.text_to_pho(u"あい"), murlane.text_to_pho(u"あい".encode("utf-8")))

    @unittest.skipIf(has_dictionary(), "the dictionary is installed")
    def test_kanji_without_the_dictionary_name_the_packages(self):
        with self.assertRaises(murlane.Error) as caught:
            murlane.text_to_pho(u"漢字")
        self.assertIn("libmecab2 and open-jtalk-mecab-naist-jdic", str(caught.exception))


@unittest.skipUnless(os.environ.get("MURLANE_REAL_VOICES"), "no real synthesizer given")
@unittest.skipUnless(has_dictionary(), "MeCab or NAIST-JDIC is not installed")
class RealExamples(unittest.TestCase):
    def test_the_front_end_comes_near_each_example(self):
        for name, (text, voice) in sorted(EXAMPLES.items()):
            with open(os.path.join(os.environ["MURLANE_REAL_VOICES"], name)) as f:
                reference = f.read()
            produced = murlane.text_to_pho(text, voice)
            phones, durations, pitch = pho_compare.compare(reference, produced)
            print("\n%s: phone error %.3f, duration correlation %.3f, pitch correlation %.3f"
                  % (name, phones, durations, pitch), file=sys.stderr)
            self.assertLessEqual(phones, MOST_PHONE_ERROR, name)
            self.assertGreaterEqual(durations, LEAST_DURATION_CORRELATION, name)
            self.assertGreaterEqual(pitch, LEAST_PITCH_CORRELATION, name)

    @unittest.skipUnless(os.environ.get("MURLANE_REAL_PROGRAM"), "no real synthesizer built")
    def test_the_real_voice_has_every_diphone_it_is_given(self):
        """jp1 says each sentence without replacing a diphone it lacks."""
        work = tempfile.mkdtemp(prefix="murlane-frontend-")
        try:
            text = u"".join(t for t, voice in EXAMPLES.values() if voice == "jp1")
            text += u"きょうは、とうきょうで2026年のしんぶんをかいました。ファイルはいっこ？"
            for n, segment in enumerate(murlane.text_to_pho(text, "jp1").split(";kuten\n")):
                pho = os.path.join(work, "%d.pho" % n)
                with open(pho, "w") as f:
                    f.write(segment)
                proc = subprocess.Popen([os.environ["MURLANE_REAL_PROGRAM"], os.environ["MURLANE_REAL_VOICE"],
                                         pho, os.path.join(work, "%d.wav" % n)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                out, err = proc.communicate()
                self.assertEqual(0, proc.returncode, err)
                self.assertNotIn(b"arning", out + err, segment)
        finally:
            shutil.rmtree(work)


class Command(Case):
    TEXT = u"おはようございます。"

    def test_text_to_pho_and_speech(self):
        status, out, err = run(["--text", self.TEXT, "--pho-out", "-", self.path("a.wav")])
        self.assertEqual(0, status, err)
        self.assertEqual(murlane.text_to_pho(self.TEXT).encode("ascii"), out)
        with open(self.path("a.wav"), "rb") as f:
            self.assertEqual(b"RIFF", f.read(4))

    def test_text_file_and_standard_input(self):
        with open(self.path("in.txt"), "wb") as f:
            f.write(u"\ufeffいい/て'んき".encode("utf-8"))
        expected = murlane.text_to_pho(u"いい/て'んき", murlane.VOICES["ja-jp2"], 1.5).encode("ascii")
        for args, stdin in [([self.path("in.txt")], b""), (["-"], u"いい/て'んき".encode("utf-8"))]:
            status, out, err = run(["--voice", "ja-jp2", "--rate", "1.5", "--pho-out", "-", "--text-file"] + args,
                                   stdin)
            self.assertEqual((0, expected), (status, out), err)

    def test_bad_text_and_bad_use(self):
        with open(self.path("latin1.txt"), "wb") as f:
            f.write(b"caf\xe9")
        for args, status, says in [
                (["--text", u"あ\u2603", "x.wav"], 1, b"character 2"),
                (["--text-file", self.path("latin1.txt"), "x.wav"], 1, b"not UTF-8 text (byte 4)"),
                (["--text-file", self.path("absent.txt"), "x.wav"], 1, b"no such file"),
                (["--text", u"あ", "--rate", "quick", "x.wav"], 1, b"rate 'quick' is not a number"),
                (["--text", u"あ"], 2, b"give OUT.wav, --pho-out PHO, or both"),
                (["--text", u"あ", "--text-file", "a.txt", "x.wav"], 2, b"not both"),
                (["--pho-out", "-", "in.pho", "out.wav"], 2, b"--pho-out goes with --text"),
                (["--text", u"あ", "--pho-out", "-", "-"], 2, b"cannot both go to standard output")]:
            got, out, err = run(args)
            self.assertEqual(status, got, err)
            self.assertIn(says, err)
        self.assertFalse(os.path.exists("x.wav"))

    def test_a_japanese_locale_is_told_in_japanese_with_the_detail(self):
        status, out, err = run(["--text", u"あ\u2603", "--pho-out", "-"], env={"LC_ALL": None, "LANG": "ja_JP.UTF-8"})
        self.assertEqual(1, status)
        self.assertEqual(u"murlane: テキストを読めません: cannot read '\u2603' (U+2603) at character 2\n",
                         err.decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
