# -*- coding: utf-8 -*-
"""murlane.convert end to end with the default engine found beside the
module, and the default Japanese voice. Runs under Python 2.7 and 3.

The environment names the module's folder (MURLANE_MODULE_DIR) and the
project's source tree (MURLANE_SOURCE_DIR); LD_LIBRARY_PATH must not hold
another synthesizer library.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

MODULE_DIR = os.environ["MURLANE_MODULE_DIR"]
SOURCE_DIR = os.environ["MURLANE_SOURCE_DIR"]
VOICE = os.path.join(SOURCE_DIR, "voices", "ja.voice")
sys.path.insert(0, MODULE_DIR)

import murlane  # noqa: E402


def samples_for(ms):
    # The engine's sample count for a run: the rounded running time.
    return int(ms * 22.05 + 0.5)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="murlane-engine-")
        self.wav = os.path.join(self.dir, "out.wav")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def pho(self, text):
        path = os.path.join(self.dir, "in.pho")
        with open(path, "wb") as f:
            f.write(text)
        return path

    def test_segments_become_one_wav(self):
        pho = self.pho(b"_ 50\na 100.5 0 120 100 110\n;kuten\nk 60\no 80 50 130\n;kuten\ns 70.25\n")
        self.assertEqual(1, murlane.convert(VOICE, pho, self.wav, 1.0))
        with open(self.wav, "rb") as f:
            wav = f.read()
        samples = samples_for(150.5) + samples_for(140) + samples_for(70.25)
        self.assertEqual(44 + 2 * samples, len(wav))
        self.assertEqual(b"RIFF", wav[:4])
        self.assertEqual((36 + 2 * samples, 2 * samples),
                         (struct.unpack("<I", wav[4:8])[0], struct.unpack("<I", wav[40:44])[0]))
        self.assertEqual((1, 1, 22050, 44100, 2, 16), struct.unpack("<HHIIHH", wav[20:36]))
        body = struct.unpack("<%dh" % samples, wav[44:])
        self.assertGreater(max(body), 1000, "it speaks")

    def test_time_and_pitch_ratios_scale_each_segment_as_the_real_library_does(self):
        pho = b"_ 50\na 100 0 120 100 110\n;kuten\nk 60\no 80 50 130\n"
        scaled = murlane.synthesize(pho, voice=VOICE, time=2.0, pitch=1.5)
        self.assertEqual(44 + 2 * (samples_for(300) + samples_for(280)), len(scaled))
        # The same as the library's own commands at the start of each run.
        told = b";; T=2\n;; F=1.5\n_ 50\na 100 0 120 100 110\n;kuten\n;; T=2\n;; F=1.5\nk 60\no 80 50 130\n"
        self.assertTrue(murlane.synthesize(told, voice=VOICE) == scaled)
        # The input's own command wins from where it stands, as over -t.
        self.assertTrue(murlane.synthesize(b";; T=1\n" + pho, voice=VOICE, time=2.0)
                        == murlane.synthesize(b";; T=1\n" + pho.replace(b";kuten\n", b";kuten\n;; T=2\n"),
                                              voice=VOICE))
        # A fault is told at its line of the input, the ratios' lines not counted.
        with self.assertRaises(murlane.Error) as caught:
            murlane.synthesize(b"_ 50\n;kuten\n_ 50\nzz 100\n", voice=VOICE, time=2.0, pitch=1.5)
        self.assertEqual((3, 4), (caught.exception.line, caught.exception.library_line))
        with self.assertRaises(ValueError):
            murlane.synthesize(pho, voice=VOICE, pitch=0.0)

    def test_the_bundled_example_converts(self):
        example = os.path.join(SOURCE_DIR, "examples", "greetings.pho")
        self.assertEqual(1, murlane.convert(VOICE, example, self.wav, 1.0))
        seconds = (os.path.getsize(self.wav) - 44) / 44100.0
        self.assertTrue(3 < seconds < 7, seconds)

    def test_same_speech_in_every_call_and_process(self):
        # Jitter, pitch wander and breath come from noise seeded at each
        # run's start: another call, or another process, gives the same bytes.
        example = os.path.join(SOURCE_DIR, "examples", "greetings.pho")
        again = os.path.join(self.dir, "again.wav")
        elsewhere = os.path.join(self.dir, "elsewhere.wav")
        self.assertEqual(1, murlane.convert(VOICE, example, self.wav, 1.0))
        self.assertEqual(1, murlane.convert(VOICE, example, again, 1.0))
        code = ("import sys\nsys.path.insert(0, %r)\nimport murlane\n"
                "sys.exit(0 if murlane.convert(%r, %r, %r, 1.0) == 1 else 1)\n"
                % (MODULE_DIR, VOICE, example, elsewhere))
        self.assertEqual(0, subprocess.call([sys.executable, "-c", code]))
        with open(self.wav, "rb") as f:
            first = f.read()
        for path in (again, elsewhere):
            with open(path, "rb") as f:
                self.assertEqual(first, f.read(), path)

    def test_jp2_style_file_converts_with_the_voice_on_a_base(self):
        # ja-jp2.voice takes its tables from ja.voice beside it.
        pho = os.path.join(SOURCE_DIR, "tests", "engine", "jp2_style.pho")
        with open(pho) as f:
            total = sum(float(line.split()[1]) for line in f if line.strip() and not line.startswith(";"))
        voice = os.path.join(SOURCE_DIR, "voices", "ja-jp2.voice")
        self.assertEqual(1, murlane.convert(voice, pho, self.wav, 1.0))
        self.assertEqual(44 + 2 * samples_for(total), os.path.getsize(self.wav))

    def test_a_voice_edited_in_place_is_read_again(self):
        # Edits that keep the size and put the modification time back (touch
        # -r, rsync), first to the base alone, then to the voice on it: each
        # time this process speaks as a fresh one does.
        voices = os.path.join(self.dir, "voices")
        shutil.copytree(os.path.join(SOURCE_DIR, "voices"), voices)
        voice = os.path.join(voices, "ja-jp2.voice")
        pho = self.pho(b"G 100\na 150\n")
        time.sleep(2.1)  # old enough to be kept: file clocks tick coarsely
        heard = [self.speak(voice, pho)]
        for name, old, new in (("ja.voice", b"a  f=750,", b"a  f=650,"), ("ja-jp2.voice", b"G ng", b"G n1")):
            path = os.path.join(voices, name)
            stamp = os.stat(path)
            with open(path, "rb") as f:
                text = f.read()
            self.assertIn(old, text)
            with open(path, "r+b") as f:
                f.write(text.replace(old, new))
            os.utime(path, (stamp.st_atime, stamp.st_mtime))
            heard.append(self.speak(voice, pho))
            code = ("import sys\nsys.path.insert(0, %r)\nimport murlane\n"
                    "sys.exit(0 if murlane.convert(%r, %r, %r, 1.0) == 1 else 1)\n" % (MODULE_DIR, voice, pho, self.wav))
            self.assertEqual(0, subprocess.call([sys.executable, "-c", code]))
            with open(self.wav, "rb") as f:
                self.assertEqual(f.read(), heard[-1], name)
        self.assertEqual(3, len(set(heard)))

    def speak(self, voice, pho):
        self.assertEqual(1, murlane.convert(voice, pho, self.wav, 1.0))
        with open(self.wav, "rb") as f:
            return f.read()

    def test_engine_errors_reach_standard_error(self):
        pho = self.pho(b"a 100\n;kuten\na 50\nxq 80\n")
        code = ("import sys\nsys.path.insert(0, %r)\nimport murlane\n"
                "sys.stdout.write(repr(murlane.convert(%r, %r, %r, 1.0)))\n"
                % (MODULE_DIR, VOICE, pho, self.wav))
        proc = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate()
        self.assertEqual(b"None", out)
        self.assertEqual(u"\nMbrola エラー:\nline 2: unknown phoneme 'xq'\n".encode("utf-8"), err)

    def test_a_real_voice_says_how_to_make_the_real_library_found(self):
        # As the real synthesizer's databases begin, and too large for a murlane voice.
        voice = self.pho(b"MBROLA2.060|" + b"\0" * 70000)
        try:
            murlane.synthesize(b"a 100\n", voice=voice)
            self.fail("the engine spoke a real voice")
        except murlane.Error as e:
            self.assertEqual(("voice", "a voice of the real synthesizer, which this engine cannot speak: "
                              "put its libmbrola.so on LD_LIBRARY_PATH or beside the module"),
                             (e.stage, e.library_error))

    def test_unusable_voice_is_a_missing_database(self):
        self.assertIsNone(murlane.convert(os.path.join(self.dir, "none.voice"), self.pho(b"a 100\n"),
                                          self.wav, 1.0))



class LongLinesAndMessages(unittest.TestCase):
    """The driver hands a line over in pieces of at most 259 bytes; the engine
    takes the pieces as one line, as the real library does."""

    def test_a_long_line_is_one_line(self):
        points = b"".join(b" %d %d" % (i * 10, 100 + i) for i in range(10))
        japanese = u"\u3042".encode("utf-8") * 90  # a comment about 90 characters long
        cases = [
            # name, pho, the same speech in short lines
            ("a long comment, its end no line", b";" + japanese + b" i 2000\na 100\n", b"a 100\n"),
            ("ten pitch points", b"a 100" + points.replace(b" ", b" " * 14) + b"\n", b"a 100" + points + b"\n"),
            ("blanks beyond a piece", b"a" + b" " * 5000 + b"100\n\ti\t\t80\n", b"a 100\ni 80\n"),
            ("a ratio after blanks", b" " * 300 + b";; T=2\na 50\n", b"a 100\n"),
            ("no line feed at the end", b"a 100\ni " + b" " * 600 + b"80", b"a 100\ni 80\n"),
        ]
        for name, pho, short in cases:
            self.assertEqual(murlane.synthesize(short, voice=VOICE), murlane.synthesize(pho, voice=VOICE), name)

    def test_messages_show_what_cannot_be_seen(self):
        cases = [
            (b"\xef\xbb\xbfk 100\n", "line 1: unknown phoneme '\\xef\\xbb\\xbfk'"),
            (b"a 100\nk\x07 100\n", "line 2: unknown phoneme 'k\\x07'"),
            (b"\xff\xfe 100\n", "line 1: unknown phoneme '\\xff\\xfe'"),
            (u"a 100\n\u3042 100\n".encode("utf-8"), u"line 2: unknown phoneme '\u3042'"),
            # Lines are counted as lines, however many pieces they came in.
            (b";" + b"x" * 1000 + b"\na 100 50\n", "line 2: pitch point without a pitch '50'"),
            (b"a 100" + b" 50 100" * 700 + b"\n", "line 1: too many bytes of fields in one line"),
        ]
        for pho, expected in cases:
            try:
                murlane.synthesize(pho, voice=VOICE)
                self.fail("no error for %r" % pho[:40])
            except murlane.Error as e:
                library_error = e.library_error
                if not isinstance(library_error, type(u"")):
                    library_error = library_error.decode("utf-8")
                self.assertEqual(expected, library_error)


if __name__ == "__main__":
    unittest.main()
