# -*- coding: utf-8 -*-
"""The failures a user of murlane.convert can meet from outside, each in a
child interpreter: the right message on standard error, None, nothing lost
that existed before the call (the input never changes), and no file left
in the temporary directory. Runs under Python 2.7 and 3 with the environment of test_murlane.py.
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
SYSTEM_DICTIONARY = "/var/lib/mecab/dic/open-jtalk/naist-jdic"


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
                module_dir=MODULE_DIR, database="voice", then="", before=""):
        """Converts in a child, running `before` there first and `then`
        after; returns (its standard output, standard error)."""
        code = ("import os, sys\nsys.path.insert(0, %r)\nimport murlane\n%s\n"
                "sys.stdout.write(repr(murlane.convert(%r, %r, %r, 1.0)))\n%s"
                % (module_dir, before, database, self.pho if pho is None else pho,
                   self.wav if wav is None else wav, then))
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

    def test_input_without_permission(self):
        # Root reads every file: as root (as CI runs) the child gives up its
        # privileges once the module is loaded.
        # A checkout under a folder only root may enter leaves that user
        # nothing to load: there the test cannot tell, and says so.
        drop = ("if os.geteuid() == 0:\n    os.setgid(65534)\n    os.setuid(65534)\n"
                "if not all(os.access(d, os.R_OK | os.X_OK) for d in (%r, %r)):\n"
                "    sys.stdout.write('unreachable')\n    sys.exit(0)\n" % (MODULE_DIR, FAKE_DIR))
        os.chmod(self.dir, 0o755)
        os.chmod(self.pho, 0)
        try:
            result = self.convert(before=drop)
        finally:
            os.chmod(self.pho, 0o644)
        if result[0] == b"unreachable":
            self.skipTest("the build is out of an unprivileged user's reach")
        self.assertEqual((b"None", CANNOT_OPEN_INPUT), result)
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
        # The segments are read straight from the input: no scratch file.
        out, err = self.convert(tmpdir=os.path.join(self.dir, "gone"))
        self.assertEqual((b"1", b""), (out, err))
        self.assertEqual(sorted(["in.pho", "out.wav", "tmp"]), sorted(os.listdir(self.dir)))
        self.assert_nothing_lost()

    @unittest.skipUnless(os.path.isfile(os.path.join(SYSTEM_DICTIONARY, "sys.dic")), "no NAIST-JDIC here")
    def test_output_may_not_be_the_dictionary_once_mapped(self):
        # A copy of the dictionary, so that a fault cannot spoil the system's.
        dictionary = os.path.join(self.dir, "naist-jdic")
        shutil.copytree(SYSTEM_DICTIONARY, dictionary)
        files = ["sys.dic", "unk.dic", "matrix.bin", "char.bin"]
        before = [os.path.getsize(os.path.join(dictionary, name)) for name in files]
        read_kanji = "murlane.text_to_pho(u'\\u65e5\\u672c')\n"
        then = "".join("sys.stdout.write(' %%r' %% murlane.convert('voice', %r, %r, 1.0))\n"
                       % (self.pho, os.path.join(dictionary, name)) for name in files) + read_kanji
        os.environ["MURLANE_NAIST_JDIC"] = dictionary
        try:
            out, err = self.convert(before=read_kanji, then=then)
        finally:
            del os.environ["MURLANE_NAIST_JDIC"]
        self.assertEqual(b"1" + b" None" * len(files), out)
        self.assertEqual(CANNOT_OPEN_OUTPUT * len(files), err)
        self.assertEqual(before, [os.path.getsize(os.path.join(dictionary, name)) for name in files])

    def test_output_may_not_be_the_voice_or_the_library(self):
        library_dir = os.path.join(self.dir, "lib")
        os.mkdir(library_dir)
        library = os.path.join(library_dir, "libmbrola.so")
        shutil.copy(os.path.join(FAKE_DIR, "full", "libmbrola.so"), library)
        voice = os.path.join(self.dir, "ja.voice")
        with open(voice, "wb") as f:
            f.write(b"voice")
        os.symlink(library, os.path.join(self.dir, "library-link"))
        os.link(voice, os.path.join(self.dir, "voice-link"))
        with open(library, "rb") as f:
            library_bytes = f.read()
        # A second call in the same process shows the library still works.
        then = "sys.stdout.write(' ' + repr(murlane.convert(%r, %r, %r, 1.0)))\n" % (voice, self.pho, self.wav)
        for name in (voice, library, "library-link", "voice-link", os.path.join(library_dir, "..", "ja.voice")):
            self.assertEqual((b"None 1", CANNOT_OPEN_OUTPUT),
                             self.convert(wav=os.path.join(self.dir, name), database=voice,
                                          library_dir=library_dir, then=then), name)
            with open(library, "rb") as f:
                self.assertEqual(library_bytes, f.read(), name)
            with open(voice, "rb") as f:
                self.assertEqual(b"voice", f.read(), name)
            self.assert_nothing_lost()

    def test_output_may_not_be_a_file_the_voice_reads_or_a_loaded_object(self):
        # A copy of the module with its bundle, so that a fault cannot break
        # the build's own: the base of ja-jp2 is ja.voice, and the module
        # itself is a shared object the process has loaded.
        module_dir = os.path.join(self.dir, "module")
        shutil.copytree(MODULE_DIR, module_dir)
        bundle = os.path.join(module_dir, "murlane.libs")
        module = [os.path.join(module_dir, name) for name in os.listdir(module_dir)
                  if name.startswith("murlane.") and name != "murlane.libs"]
        base = os.path.join(bundle, "ja.voice")
        voice = os.path.join(bundle, "ja-jp2.voice")
        then = "sys.stdout.write(' ' + repr(murlane.convert(murlane.DEFAULT_VOICE, %r, %r, 1.0)))\n" % (
            self.pho, self.wav)
        for name in [base] + module:
            with open(name, "rb") as f:
                before = f.read()
            self.assertEqual((b"None 1", CANNOT_OPEN_OUTPUT),
                             self.convert(wav=name, database=voice, module_dir=module_dir, library_dir=bundle,
                                          then=then), name)
            with open(name, "rb") as f:
                self.assertEqual(before, f.read(), name)
            self.assert_nothing_lost()
        # So is one loaded after the process last converted.
        late = os.path.join(self.dir, "late.so")
        shutil.copy(os.path.join(bundle, "libmbrola.so"), late)
        with open(late, "rb") as f:
            before = f.read()
        then = ("import ctypes\nctypes.CDLL(%r)\n"
                "sys.stdout.write(' ' + repr(murlane.convert(murlane.DEFAULT_VOICE, %r, %r, 1.0)))\n"
                % (late, self.pho, late))
        self.assertEqual((b"1 None", CANNOT_OPEN_OUTPUT),
                         self.convert(database=voice, module_dir=module_dir, library_dir=bundle, then=then))
        with open(late, "rb") as f:
            self.assertEqual(before, f.read())

    def test_hostile_paths(self):
        long_name = os.path.join(self.dir, "x" * 5000)
        cases = [
            ("", None, CANNOT_OPEN_INPUT),
            (None, "", CANNOT_OPEN_OUTPUT),
            (long_name, None, CANNOT_OPEN_INPUT),
            (None, long_name, CANNOT_OPEN_OUTPUT),
            (None, self.dir, CANNOT_OPEN_OUTPUT),
            (None, self.scratch + "/", CANNOT_OPEN_OUTPUT),
            (os.path.join(self.pho, "below"), None, CANNOT_OPEN_INPUT),
        ]
        for pho, wav, message in cases:
            self.assertEqual((b"None", message), self.convert(pho=pho, wav=wav), (pho, wav))
            self.assert_nothing_lost()
        # The empty input that /dev/null is converts.
        self.assertEqual((b"1", b""), self.convert(pho=os.devnull))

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
            for name in os.listdir(MODULE_DIR):  # the module without its bundle folder
                if name.startswith("murlane") and os.path.isfile(os.path.join(MODULE_DIR, name)):
                    shutil.copy(os.path.join(MODULE_DIR, name), folder)
        return self.convert(library_dir=library_dir, module_dir=folder)

if __name__ == "__main__":
    unittest.main()
