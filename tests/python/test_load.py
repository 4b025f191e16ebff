# -*- coding: utf-8 -*-
"""Eight processes converting at once, fifty conversions each, in the same
temporary directory, with the default engine and voice: every output must
equal a conversion run alone, and no scratch file may be left behind.
Runs under Python 2.7 and 3; the environment is that of test_engine.py.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MODULE_DIR = os.environ["MURLANE_MODULE_DIR"]
SOURCE_DIR = os.environ["MURLANE_SOURCE_DIR"]
VOICE = os.path.join(SOURCE_DIR, "voices", "ja.voice")
EXAMPLE = os.path.join(SOURCE_DIR, "examples", "greetings.pho")
PROCESSES = 8
CONVERSIONS = 50

WORKER = """
import sys
sys.path.insert(0, %r)
import murlane
voice, pho, prefix, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
for i in range(count):
    if murlane.convert(voice, pho, "%%s-%%d.wav" %% (prefix, i), 1.0) != 1:
        sys.exit("conversion %%d failed" %% i)
""" % MODULE_DIR


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Load(unittest.TestCase):
    def test_concurrent_conversions_agree_with_one_alone(self):
        work = tempfile.mkdtemp(prefix="murlane-load-")
        try:
            scratch = os.path.join(work, "tmp")
            os.mkdir(scratch)
            env = dict(os.environ, TMPDIR=scratch)
            alone = os.path.join(work, "alone")
            subprocess.check_call([sys.executable, "-c", WORKER, VOICE, EXAMPLE, alone, "1"], env=env)
            reference = read(alone + "-0.wav")
            self.assertGreater(len(reference), 44)

            workers = [subprocess.Popen([sys.executable, "-c", WORKER, VOICE, EXAMPLE,
                                         os.path.join(work, "p%d" % n), str(CONVERSIONS)], env=env)
                       for n in range(PROCESSES)]
            self.assertEqual([0] * PROCESSES, [w.wait() for w in workers])
            for n in range(PROCESSES):
                for i in range(CONVERSIONS):
                    path = os.path.join(work, "p%d-%d.wav" % (n, i))
                    self.assertTrue(read(path) == reference, path + " differs")
            self.assertEqual([], os.listdir(scratch), "scratch files left behind")
        finally:
            shutil.rmtree(work)


if __name__ == "__main__":
    unittest.main()
