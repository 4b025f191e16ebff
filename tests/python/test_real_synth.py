"""murlane with the real synthesizer library, compared byte for byte with
the library's own program run on each segment alone, the outputs joined.

The build says where things are through the environment: LD_LIBRARY_PATH
(the folder of the real libmbrola.so), MURLANE_REAL_PROGRAM, MURLANE_REAL_VOICE
and MURLANE_REAL_CASES (what tests/real/make_cases.py wrote). Without them
every test is skipped.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ.get("MURLANE_MODULE_DIR", ""))
import murlane  # noqa: E402

PROGRAM = os.environ.get("MURLANE_REAL_PROGRAM")
VOICE = os.environ.get("MURLANE_REAL_VOICE")
CASES = os.environ.get("MURLANE_REAL_CASES")
NOT_GIVEN = "no real synthesizer given (configure with -DMURLANE_REAL_SYNTH=DIR)"


def wav_parts(path):
    """The sample rate and the data chunk's bytes of a WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    rate, pos, samples = None, 12, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"fmt ":
            rate = struct.unpack("<I", data[pos + 12:pos + 16])[0]
        elif tag == b"data":
            samples = data[pos + 8:pos + 8 + size]
        pos += 8 + size
    return rate, samples


def cases():
    with open(os.path.join(CASES, "cases.txt")) as f:
        for line in f:
            name, volume, segments = line.split()
            yield name, float(volume), int(segments)


@unittest.skipUnless(PROGRAM and VOICE and CASES, NOT_GIVEN)
class RealSynthesizer(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.work)

    def reference(self, name, volume, segments):
        rate, joined = None, b""
        for k in range(segments):
            wav = os.path.join(self.work, "%s.%d.wav" % (name, k))
            pho = os.path.join(CASES, "%s.%d.pho" % (name, k))
            subprocess.check_call([PROGRAM, "-v", "%g" % volume, VOICE, pho, wav])
            rate, samples = wav_parts(wav)
            joined += samples
        return rate, joined

    def test_samples_are_the_programs(self):
        for name, volume, segments in cases():
            with self.subTest(case=name) if hasattr(self, "subTest") else _nothing():
                wav = os.path.join(self.work, name + ".wav")
                self.assertEqual(1, murlane.convert(VOICE, os.path.join(CASES, name + ".pho"), wav, volume))
                rate, samples = wav_parts(wav)
                expected_rate, expected = self.reference(name, volume, segments)
                self.assertEqual(expected_rate, rate)
                self.assertTrue(len(expected) > 0)
                self.assertEqual(len(expected), len(samples), name)
                self.assertTrue(expected == samples, name + ": samples differ")

    def test_time_and_pitch_are_the_programs_t_and_f(self):
        for name, volume, segments in cases():
            rate, joined = None, b""
            for k in range(segments):
                wav = os.path.join(self.work, "%s.%d.wav" % (name, k))
                subprocess.check_call([PROGRAM, "-t", "1.5", "-f", "0.8", VOICE,
                                       os.path.join(CASES, "%s.%d.pho" % (name, k)), wav])
                joined += wav_parts(wav)[1]
            wav = os.path.join(self.work, name + ".wav")
            self.assertIsNone(murlane.synthesize_file(os.path.join(CASES, name + ".pho"), wav, voice=VOICE,
                                                      time=1.5, pitch=0.8))
            self.assertTrue(joined == wav_parts(wav)[1], name + ": samples differ")

    def test_a_faulty_long_line_is_reported(self):
        # Its error text is longer than the library's buffer for it.
        pho = os.path.join(self.work, "faulty.pho")
        with open(pho, "w") as f:
            f.write("a 100\n" + "zz" * 120 + " 100\n")
        self.assertIsNone(murlane.convert(VOICE, pho, os.path.join(self.work, "out.wav"), 1.0))

    def test_synthesize_gives_converts_bytes(self):
        for name, volume, segments in cases():
            pho = os.path.join(CASES, name + ".pho")
            wav = os.path.join(self.work, name + ".wav")
            self.assertEqual(1, murlane.convert(VOICE, pho, wav, volume))
            expected = read(wav)
            self.assertIsNone(murlane.synthesize_file(pho, wav, voice=VOICE, volume=volume))
            self.assertTrue(expected == read(wav), name + ": synthesize_file")
            self.assertTrue(expected == murlane.synthesize(read(pho), voice=VOICE, volume=volume),
                            name + ": synthesize")

    def test_the_library_names_the_fault(self):
        text = b"_ 100\n;kuten\n_ 100\nzz 100\n"
        try:
            murlane.synthesize(text, voice=VOICE)
            self.fail("no murlane.Error")
        except murlane.Error as error:
            self.assertEqual(("synthesis", 3), (error.stage, error.line))
            self.assertTrue(error.library_error, str(error))
            self.assertIn(error.library_error.split("\n")[0].strip(), str(error))

    def test_a_bundled_voice_and_jp1_alternate_in_one_process(self):
        # The real library is found first by the search order; the bundled
        # voice is still spoken by the bundled engine, loaded by its path.
        text = b"_ 100\na 100 50 120\n_ 100\n"
        jp1 = murlane.synthesize(text, voice=VOICE)
        bundled = murlane.synthesize(text)
        for _ in range(2):
            self.assertTrue(jp1 == murlane.synthesize(text, voice=VOICE))
            self.assertTrue(bundled == murlane.synthesize(text))
        self.assertTrue(jp1 != bundled)
        real_library = murlane.voice_info(VOICE)[2]
        engine = murlane.voice_info(murlane.DEFAULT_VOICE)[2]
        self.assertEqual(os.path.dirname(murlane.DEFAULT_VOICE), os.path.dirname(engine))
        self.assertEqual(os.environ["LD_LIBRARY_PATH"].split(":")[0], os.path.dirname(real_library))
        name, rate, _ = murlane.voice_info(VOICE)
        self.assertEqual((22050, -1), (rate, name.find("\n")), name)
        self.assertTrue(name, name)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class _nothing(object):
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


# What ctest counts as a skip: unittest alone would exit 0 on some Pythons and
# 5 (no test ran) on 3.12 and later.
SKIPPED = 77

if __name__ == "__main__":
    if not (PROGRAM and VOICE and CASES):
        print("skipped: " + NOT_GIVEN)
        sys.exit(SKIPPED)
    unittest.main()
