# -*- coding: utf-8 -*-
"""Ctrl-C and threads: a conversion that blocks or runs long ends at once
with KeyboardInterrupt, other threads run while one converts, conversions
take turns, and a small thread stack is enough. Signals go to child
interpreters with time limits. Runs under Python 2.7 and 3 with the default
engine beside the module (MURLANE_MODULE_DIR, MURLANE_SOURCE_DIR; no other
synthesizer library on LD_LIBRARY_PATH).
"""
import multiprocessing
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

MODULE_DIR = os.environ["MURLANE_MODULE_DIR"]
VOICE = os.path.join(os.environ["MURLANE_SOURCE_DIR"], "voices", "ja.voice")
sys.path.insert(0, MODULE_DIR)

import murlane  # noqa: E402

# About ten seconds of work for the engine; its samples go to /dev/null.
LONG_PHO = b"a 1000 50 120\n" * 10000


def pho_of(index):
    """A short input that differs with `index`."""
    return ("a %d 50 %d\n;kuten\no 80 50 140\n" % (60 + 10 * index, 100 + 5 * index)).encode("ascii")


def convert_task(task):
    """murlane.convert over (pho, wav), for a pool of processes."""
    pho, wav = task
    return murlane.convert(VOICE, pho, wav, 1.0)


def wait(proc, timeout):
    """Waits for `proc` at most `timeout` seconds (Python 2 has no timeout
    of its own); kills it when it is still running. True when it ended."""
    deadline = time.time() + timeout
    while proc.poll() is None and time.time() < deadline:
        time.sleep(0.02)
    if proc.poll() is None:
        proc.kill()
        proc.wait()
        return False
    return True


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="murlane-interrupt-")
        self.scratch = self.path("tmp")
        os.mkdir(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def child(self, code):
        """Starts `code` in an interpreter that has imported murlane, with
        the scratch folder as its temporary directory."""
        prelude = ("import os, sys, threading, time\nsys.path.insert(0, %r)\nimport murlane\n"
                   "VOICE = %r\n" % (MODULE_DIR, VOICE))
        env = dict(os.environ, TMPDIR=self.scratch)
        return subprocess.Popen([sys.executable, "-c", prelude + code], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class CtrlC(Case):
    # What the child does once murlane is imported: `setup`, then a call
    # with `voice`, `pho` and `wav` that SIGINT interrupts; then, when
    # `again`, a second call that must convert as usual.
    CASES = [
        ("input is a FIFO with no writer", "", "VOICE", "FIFO", "OUT", True),
        ("output is a FIFO with no reader", "", "VOICE", "SMALL", "FIFO", True),
        # Opened by the synthesizer itself, whose failure must not print.
        ("voice is a FIFO with no writer", "", "FIFO", "SMALL", "OUT", True),
        ("input never ends", "", "VOICE", "'/dev/zero'", "OUT", True),
        ("input is endless segments from a pipe",
         "import subprocess\n"
         "subprocess.Popen(['sh', '-c', 'exec yes \"$0\" > \"$1\" 2>/dev/null', 'a 10\\n;kuten', FIFO])\n",
         "VOICE", "FIFO", "OUT", True),
        ("long conversion", "", "VOICE", "LONG", "'/dev/null'", True),
        ("waiting for another thread's conversion",
         "t = threading.Thread(target=murlane.convert, args=(VOICE, FIFO, OUT + '2', 1.0))\n"
         "t.daemon = True\n"
         "t.start()\n"
         "time.sleep(0.2)\n",
         "VOICE", "SMALL", "OUT", False),
    ]

    def test_sigint_ends_the_call_at_once(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        names = ("FIFO = %r\nSMALL = %r\nLONG = %r\nOUT = %r\n"
                 % (fifo, self.write("small.pho", pho_of(1)), self.write("long.pho", LONG_PHO),
                    self.path("out.wav")))
        for name, setup, voice, pho, wav, again in self.CASES:
            code = (names + setup +
                    "sys.stdout.write('ready\\n')\n"
                    "sys.stdout.flush()\n"
                    "try:\n"
                    "    sys.stdout.write('returned %%r\\n' %% murlane.convert(%s, %s, %s, 1.0))\n"
                    "except KeyboardInterrupt:\n"
                    "    sys.stdout.write('KeyboardInterrupt\\n')\n"
                    "sys.stdout.write('scratch %%r\\n' %% os.listdir(%r))\n"
                    "if %r:\n"
                    "    sys.stdout.write('again %%r\\n' %% murlane.convert(VOICE, SMALL, OUT, 1.0))\n"
                    "sys.stdout.flush()\n"
                    "os._exit(0)\n" % (voice, pho, wav, self.scratch, again))
            proc = self.child(code)
            self.assertEqual(b"ready\n", proc.stdout.readline(), name)
            time.sleep(0.5)  # well inside the call
            proc.send_signal(signal.SIGINT)
            sent = time.time()
            ended = wait(proc, 15)
            took = time.time() - sent
            out, err = proc.communicate()
            self.assertTrue(ended, "%s: still running 15 s after SIGINT" % name)
            self.assertLess(took, 3, name)
            expected = b"KeyboardInterrupt\nscratch []\n" + (b"again 1\n" if again else b"")
            self.assertEqual((expected, b""), (out, err), "%s: %r" % (name, (out, err)))
            self.assertEqual([], os.listdir(self.scratch), name)

    def test_sigint_ends_a_long_synthesis_in_memory(self):
        code = ("text = open(%r, 'rb').read()\n"
                "sys.stdout.write('ready\\n')\n"
                "sys.stdout.flush()\n"
                "try:\n"
                "    murlane.synthesize(text, voice=VOICE)\n"
                "    sys.stdout.write('returned\\n')\n"
                "except KeyboardInterrupt:\n"
                "    sys.stdout.write('KeyboardInterrupt\\n')\n"
                "sys.stdout.write('again %%d\\n' %% (len(murlane.synthesize(b'a 100\\n', voice=VOICE)) > 44))\n"
                "sys.stdout.flush()\n"
                "os._exit(0)\n" % self.write("long.pho", LONG_PHO))
        proc = self.child(code)
        self.assertEqual(b"ready\n", proc.stdout.readline())
        time.sleep(0.5)
        proc.send_signal(signal.SIGINT)
        sent = time.time()
        ended = wait(proc, 15)
        took = time.time() - sent
        out, err = proc.communicate()
        self.assertTrue(ended and took < 3, took)
        self.assertEqual((b"KeyboardInterrupt\nagain 1\n", b""), (out, err))

    def test_a_signal_handler_that_converts_raises_instead_of_waiting_for_itself(self):
        pho = self.write("long.pho", LONG_PHO)
        code = ("import signal\n"
                "def handler(*args):\n"
                "    murlane.convert(VOICE, %r, '/dev/null', 1.0)\n"
                "signal.signal(signal.SIGALRM, handler)\n"
                "signal.setitimer(signal.ITIMER_REAL, 0.3)\n"
                "try:\n"
                "    murlane.convert(VOICE, %r, '/dev/null', 1.0)\n"
                "except RuntimeError as e:\n"
                "    sys.stdout.write(str(e))\n" % (pho, pho))
        proc = self.child(code)
        self.assertTrue(wait(proc, 15))
        self.assertEqual((b"reentrant call inside murlane.convert", b""), proc.communicate())


class Threads(Case):
    def test_other_threads_run_during_a_conversion(self):
        ticks = []  # when the counting thread made progress
        stop = []

        def counting():
            n = 0
            while not stop:
                n += 1
                if n % 1000 == 0:
                    ticks.append(time.time())

        # Long enough, however fast the engine is.
        lines = 250
        while True:
            pho = self.write("in.pho", b"a 1000 50 120\n" * lines)
            start = time.time()
            murlane.convert(VOICE, pho, os.devnull, 1.0)
            if time.time() - start > 0.5 or lines > 100000:
                break
            lines *= 2
        counter = threading.Thread(target=counting)
        counter.start()
        try:
            start = time.time()
            self.assertEqual(1, murlane.convert(VOICE, pho, os.devnull, 1.0))
            end = time.time()
        finally:
            stop.append(True)
            counter.join()
        # Not just at the edges of the call, when the lock changes hands.
        self.assertGreater(end - start, 0.3)
        inside = [t for t in ticks if start + 0.1 < t < end - 0.1]
        self.assertGreater(len(inside), 10)

    def test_eight_threads_at_once_give_the_files_of_one_after_another(self):
        inputs = [self.write("in%d.pho" % i, pho_of(i)) for i in range(8)]
        for i in range(8):
            self.assertEqual(1, murlane.convert(VOICE, inputs[i], self.path("alone%d.wav" % i), 1.0))
        results = [None] * 8
        start = threading.Event()

        def convert(i):
            start.wait()
            results[i] = murlane.convert(VOICE, inputs[i], self.path("together%d.wav" % i), 1.0)

        threads = [threading.Thread(target=convert, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        start.set()
        for t in threads:
            t.join()
        self.assertEqual([1] * 8, results)
        for i in range(8):
            with open(self.path("alone%d.wav" % i), "rb") as alone:
                with open(self.path("together%d.wav" % i), "rb") as together:
                    self.assertEqual(alone.read(), together.read(), "file %d" % i)

    def test_a_small_thread_stack_is_enough(self):
        pho = self.write("in.pho", pho_of(3))
        code = ("results = []\n"
                "threading.stack_size(32768)\n"
                "t = threading.Thread(target=lambda: results.append(murlane.convert(VOICE, %r, %r, 1.0)))\n"
                "t.start()\n"
                "t.join()\n"
                "sys.stdout.write(repr(results))\n" % (pho, self.path("small-stack.wav")))
        proc = self.child(code)
        self.assertTrue(wait(proc, 30))
        out, err = proc.communicate()
        self.assertEqual((0, b"[1]", b""), (proc.returncode, out, err))
        self.assertEqual(1, murlane.convert(VOICE, pho, self.path("main.wav"), 1.0))
        with open(self.path("main.wav"), "rb") as a:
            with open(self.path("small-stack.wav"), "rb") as b:
                self.assertEqual(a.read(), b.read())


    def test_the_interpreter_exits_while_daemon_threads_are_inside_calls(self):
        # Taking the interpreter lock back after the work ends such a thread
        # (Python 3) by unwinding its stack without the lock: nothing of
        # Python's may be released then. The moment varies, hence many runs.
        pho = self.write("exit.pho", pho_of(2) * 400)
        code = ("PHO, WAV = %r, %r\n"
                "TEXT = u'\\u3068\\u3046\\u304d\\u3087\\u3046\\u306e\\u3066\\u3093\\u304d\\u3002' * 400\n"
                "PHO_TEXT = open(PHO).read()\n"
                # Python 2 empties every module's names as it exits, so each
                # call holds the function and arguments it uses.
                "calls = [lambda f=murlane.text_to_pho, t=TEXT: f(t, voice='ja'),\n"
                "         lambda f=murlane.text_to_reading, t=TEXT: f(t),\n"
                "         lambda f=murlane.synthesize, p=PHO_TEXT: f(p, voice='ja'),\n"
                "         lambda f=murlane.synthesize_file, p=PHO, w=WAV + '1', v=VOICE: f(p, w, v),\n"
                "         lambda f=murlane.convert, p=PHO, w=WAV + '2', v=VOICE: f(v, p, w, 1.0),\n"
                "         lambda f=murlane.voice_info, v=VOICE: f(v)]\n"
                "def loop(call):\n"
                "    while True:\n"
                "        call()\n"
                "for call in calls:\n"
                "    t = threading.Thread(target=loop, args=(call,))\n"
                "    t.daemon = True\n"
                "    t.start()\n"
                "time.sleep(0.1)\n" % (pho, self.path("exit.wav")))
        ended = []
        for _ in range(20):
            proc = self.child(code)
            self.assertTrue(wait(proc, 30))
            out, err = proc.communicate()
            ended.append((proc.returncode, out, err))
        self.assertEqual([(0, b"", b"")] * 20, ended)

class Fork(Case):
    """A child forked while a thread of its parent converts converts too,
    and lets go of what it inherited."""

    def setUp(self):
        Case.setUp(self)
        # Python 3.12 warns of fork() in a process with threads.
        self.warnings = warnings.catch_warnings()
        self.warnings.__enter__()
        warnings.simplefilter("ignore", DeprecationWarning)
        self.inputs = [self.write("in%d.pho" % i, pho_of(i)) for i in range(2)]
        self.expected = []
        for i, pho in enumerate(self.inputs):
            self.assertEqual(1, murlane.convert(VOICE, pho, self.path("expected%d.wav" % i), 1.0))
            self.expected.append(self.read("expected%d.wav" % i))
        # A thread converting a FIFO of which it has read one segment: it
        # holds murlane's lock, the output (locked), the scratch file and a
        # synthesis run, and waits for more input.
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        self.parent_wav = self.path("parent.wav")
        self.results = []
        self.thread = threading.Thread(
            target=lambda: self.results.append(murlane.convert(VOICE, fifo, self.parent_wav, 1.0)))
        self.thread.start()
        self.writer = open(fifo, "wb")
        self.writer.write(b"a 100\n;kuten\n")
        self.writer.flush()
        time.sleep(0.3)

    def tearDown(self):
        if not self.writer.closed:
            self.writer.close()
        self.thread.join()
        self.warnings.__exit__(None, None, None)
        Case.tearDown(self)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def finish_the_parents_conversion(self):
        self.writer.write(b"o 80\n")
        self.writer.close()
        self.thread.join()
        self.assertEqual([1], self.results)

    def test_a_child_forked_from_another_thread_converts(self):
        done_r, done_w = os.pipe()
        go_r, go_w = os.pipe()
        pids = []

        def fork():
            pid = os.fork()
            if pid == 0:
                os.close(self.writer.fileno())  # else the parent's input never ends
                ok = murlane.convert(VOICE, self.inputs[0], self.path("child.wav"), 1.0) == 1
                os.write(done_w, b"1" if ok else b"0")
                os.read(go_r, 1)  # alive, with what it inherited, until told
                os._exit(0)
            pids.append(pid)

        forking = threading.Thread(target=fork)
        forking.start()
        forking.join()
        try:
            self.assertTrue(select.select([done_r], [], [], 30)[0], "the child blocked in convert")
            self.assertEqual(b"1", os.read(done_r, 1))
            self.finish_the_parents_conversion()
            # The child holds no lock on the parent's output.
            self.assertEqual(1, murlane.convert(VOICE, self.inputs[1], self.parent_wav, 1.0))
            os.write(go_w, b"x")
            self.assertEqual(0, os.waitpid(pids[0], 0)[1])
        finally:
            if pids and not self.writer.closed:
                os.kill(pids[0], signal.SIGKILL)
                os.waitpid(pids[0], 0)
            for fd in (done_r, done_w, go_r, go_w):
                os.close(fd)
        self.assertEqual(self.expected[0], self.read("child.wav"))
        self.assertEqual(self.expected[1], self.read("parent.wav"))

    def test_a_pool_of_forked_processes_converts(self):
        forking = multiprocessing.get_context("fork") if hasattr(multiprocessing, "get_context") else multiprocessing
        pool = forking.Pool(2)
        try:
            tasks = [(pho, self.path("pool%d.wav" % i)) for i, pho in enumerate(self.inputs)]
            self.assertEqual([1, 1], pool.map_async(convert_task, tasks).get(30))
            pool.close()
        finally:
            pool.terminate()
            pool.join()
        for i in range(2):
            self.assertEqual(self.expected[i], self.read("pool%d.wav" % i))
        self.finish_the_parents_conversion()


if __name__ == "__main__":
    unittest.main()
