# -*- coding: utf-8 -*-
"""The failures a user of murlane.convert can meet from outside, each in a
child interpreter: the right message on standard error, None, nothing lost
that existed before the call (the input never changes), and no scratch file
left. Runs under Python 2.7 and 3 with the environment of test_murlane.py.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MODULE_DIR = os.environ["MURLANE_MODULE_DIR"]
FAKE_DIR = os.environ["MURLANE_FAKE_DIR"]
PHO = b"a 100\n;kuten\nb 100\n"


def printed(text):
    """A message as the tests' UTF-8 locale (LC_ALL=C.UTF-8) receives it."""
    return text.encode("utf-8")


CANNOT_LOAD = printed(u"\nmbrola.dllをロードできません\n")
CANNOT_OPEN_INPUT = printed(u"\n入力ファイルを開けません\n")
CANNOT_READ_INPUT = printed(u"\n入力ファイルを読めません\n")
CANNOT_OPEN_OUTPUT = printed(u"\n出力ファイルを開けません\n")
CANNOT_WRITE_OUTPUT = printed(u"\n出力ファイルに書き込めません\n")


class OutsideFaults(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="murlane-faults-")
        self.scratch = os.path.join(self.dir, "tmp")
        os.mkdir(self.scratch)
        self.pho = os.path.join(self.dir, "in.pho")
        self.wav = os.path.join(self.dir, "out.wav")
        with open(self.pho, "wb") as f:
            f.write(PHO)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def convert(self, pho=None, wav=None, tmpdir=None, library_dir=os.path.join(FAKE_DIR, "full"),
                module_dir=MODULE_DIR):
        """Converts in a child; returns (result, standard error)."""
        code = ("import sys\nsys.path.insert(0, %r)\nimport murlane\n"
                "sys.stdout.write(repr(murlane.convert('voice', %r, %r, 1.0)))\n"
                % (module_dir, pho or self.pho, wav or self.wav))
        env = dict(os.environ, TMPDIR=tmpdir or self.scratch, LD_LIBRARY_PATH=library_dir)
        proc = subprocess.Popen([sys.executable, "-c", code], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate()
        self.assertEqual(0, proc.returncode, err)
        return out, err

    def assert_nothing_lost(self):
        with open(self.pho, "rb") as f:
            self.assertEqual(PHO, f.read())
        self.assertEqual([], os.listdir(self.scratch))

    def test_unreadable_input(self):
        # Reading /proc/self/mem from its start fails even for root.
        out, err = self.convert(pho="/proc/self/mem")
        self.assertEqual((b"None", CANNOT_READ_INPUT), (out, err))
        self.assertEqual(44, os.path.getsize(self.wav), "the placeholder stays")
        self.assert_nothing_lost()

    @unittest.skipIf(os.geteuid() == 0, "root reads every file")
    def test_input_without_permission(self):
        os.chmod(self.pho, 0)
        try:
            self.assertEqual((b"None", CANNOT_OPEN_INPUT), self.convert())
        finally:
            os.chmod(self.pho, 0o644)
        self.assertFalse(os.path.exists(self.wav))
        self.assert_nothing_lost()

    def test_output_folder_missing(self):
        out, err = self.convert(wav=os.path.join(self.dir, "no", "such", "out.wav"))
        self.assertEqual((b"None", CANNOT_OPEN_OUTPUT), (out, err))
        self.assert_nothing_lost()

    def test_output_on_a_full_disk(self):
        self.assertEqual((b"None", CANNOT_WRITE_OUTPUT), self.convert(wav="/dev/full"))
        self.assert_nothing_lost()

    def test_temporary_directory_missing(self):
        # Fails without a word, like every failure of the scratch file.
        out, err = self.convert(tmpdir=os.path.join(self.dir, "gone"))
        self.assertEqual((b"None", b""), (out, err))
        self.assertEqual(44, os.path.getsize(self.wav))
        self.assert_nothing_lost()

    def test_library_missing_or_incomplete(self):
        with open(self.wav, "wb") as f:
            f.write(b"an older conversion")
        for library_dir in (os.path.join(self.dir, "empty"), os.path.join(FAKE_DIR, "without_close_Phone")):
            self.assertEqual((b"None", CANNOT_LOAD), self.convert_with_copy(library_dir))
            with open(self.wav, "rb") as f:
                self.assertEqual(b"an older conversion", f.read(), "an output is not touched before it opens")
            self.assert_nothing_lost()

    def convert_with_copy(self, library_dir):
        """Converts with a copy of the module that has no library beside it."""
        folder = os.path.join(self.dir, "module")
        if not os.path.isdir(folder):
            os.mkdir(folder)
            for name in os.listdir(MODULE_DIR):
                if name.startswith("murlane"):
                    shutil.copy(os.path.join(MODULE_DIR, name), folder)
        return self.convert(library_dir=library_dir, module_dir=folder)

if __name__ == "__main__":
    unittest.main()
