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
# text it says (written to match its phones: x.pho says 該当します) and the
# voice whose phone names it uses.
EXAMPLES = {
    os.path.join("jp1", "TEST", "x.pho"): (
        u"検索した結果、以下の八件が該当します。どれかについてアブストラクトを表示しますか", "jp1"),
}

# How near the front-end comes to each example, at the least: phones by
# edit distance; durations phone by phone, pauses left out; the mean pitch
# of each mora.
MOST_PHONE_ERROR = 0.05
LEAST_DURATION_CORRELATION = 0.6
MOST_DURATION_ERROR_MS = 20
LEAST_PITCH_CORRELATION = 0.75

# The small kana, which change the kana before them.
SMALL_KANA = u"ぁぃぅぇぉゃゅょゎ"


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

    def test_pitch_and_range_move_the_register_and_the_melody(self):
        def pitches(**kw):
            return [float(hz) for f in phone_lines(murlane.text_to_pho(u"あめが/ふ'る", **kw)) for hz in f[3::2]]
        base = pitches()
        for got, want in zip(pitches(pitch=2.0), base):
            self.assertAlmostEqual(2 * want, got, delta=1)
        self.assertEqual(1, len(set(pitches(range=0.0))), "no range: a monotone at the floor")
        self.assertLess(max(pitches(range=0.5)) - min(pitches(range=0.5)), (max(base) - min(base)) * 0.6)
        for bad in [dict(pitch=0.1), dict(pitch=5.0), dict(range=-0.5), dict(range=4.5), dict(pitch=float("nan"))]:
            self.assertRaises(ValueError, murlane.text_to_pho, u"あ", **bad)

    def test_the_bounds_the_module_states_are_the_ones_taken(self):
        speak = lambda **kw: murlane.text_to_pho(u"あ", **kw)
        sound = lambda **kw: murlane.synthesize(b"_ 50\n", **kw)
        for call, name, lowest, highest in [(speak, "rate", murlane.RATE_MIN, murlane.RATE_MAX),
                                            (speak, "pitch", murlane.PITCH_MIN, murlane.PITCH_MAX),
                                            (speak, "range", 0.0, murlane.RANGE_MAX),
                                            (sound, "time", murlane.RATIO_MIN, murlane.RATIO_MAX),
                                            (sound, "pitch", murlane.RATIO_MIN, murlane.RATIO_MAX)]:
            for edge in (lowest, highest):
                call(**{name: edge})
            for outside in (lowest * 0.99 if lowest else -0.01, highest * 1.01):
                self.assertRaises(ValueError, call, **{name: outside})

    @unittest.skipUnless(os.environ.get("MURLANE_REAL_VOICE"), "no real voice given")
    def test_each_voice_speaks_in_its_own_register_and_only_what_it_has(self):
        def lines(voice):
            return phone_lines(murlane.text_to_pho(u"くふう", voice))
        # jp1's database: 22050 Hz over a period of 160 samples; ja.voice's
        # pitch line says 120.
        ratio = float(lines(os.environ["MURLANE_REAL_VOICE"])[0][3]) / float(lines(murlane.DEFAULT_VOICE)[0][3])
        self.assertAlmostEqual(22050.0 / 160 / 120, ratio, delta=0.02)
        # jp1 has no diphone u-f; the bundled voice speaks it.
        self.assertEqual("k u h u u", " ".join(f[0] for f in lines(os.environ["MURLANE_REAL_VOICE"])))
        self.assertEqual("k u f u u", " ".join(f[0] for f in lines(murlane.DEFAULT_VOICE)))

    @unittest.skipUnless(hasattr(os, "mkfifo"), "POSIX FIFOs")
    def test_a_fifo_given_as_the_voice_is_not_read(self):
        fifo = self.path("voice")
        os.mkfifo(fifo)
        self.assertEqual(murlane.text_to_pho(u"くふう", self.path("absent")), murlane.text_to_pho(u"くふう", fifo))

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
                           (u"ab\U0001F600", "(U+1F600) at character 3")]:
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

    def test_kanji_without_the_dictionary_name_the_packages(self):
        # The dictionary pointed at an empty folder, in a process of its own
        # (the dictionary, once open, stays): installed or not, it is missing.
        empty = tempfile.mkdtemp(prefix="murlane-no-dictionary-")
        code = (u"# -*- coding: utf-8 -*-\n"
                u"import sys\n"
                u"import murlane\n"
                u"try:\n"
                u"    murlane.text_to_pho(u'漢字')\n"
                u"except murlane.Error as e:\n"
                u"    sys.stdout.write('%s|' % e.stage)\n"
                u"    sys.stdout.write(str(e))\n"
                u"sys.stdout.write('|%d' % len(murlane.text_to_pho(u'かな')))\n")
        try:
            proc = subprocess.Popen([sys.executable, "-c", code.encode("utf-8")],
                                    env=dict(ENV, MURLANE_NAIST_JDIC=empty, PYTHONIOENCODING="utf-8"),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, err = proc.communicate()
        finally:
            shutil.rmtree(empty)
        self.assertEqual((0, b""), (proc.returncode, err))
        stage, message, kana = out.split(b"|")
        self.assertEqual(b"text", stage)
        self.assertIn(b"libmecab2 and open-jtalk-mecab-naist-jdic", message)
        self.assertGreater(int(kana), 0, "kana still read")


class TextToReading(Case):
    def test_the_reading_given_back_speaks_as_the_text_did(self):
        texts = [u"は'しを/みる", u"あめ、ふる？"]
        if has_dictionary():
            # 思う and 通う keep their う, which a reading writes as ウ.
            texts += [u"東京都へ行ってください。", u"洪水", u"私もそう思う。", u"通う"]
        for text in texts:
            reading = murlane.text_to_reading(text)
            self.assertIsInstance(reading, str)
            self.assertEqual(murlane.text_to_pho(text), murlane.text_to_pho(reading), reading)
        # Python 2's is a UTF-8 byte string, as its other strings are.
        reading = murlane.text_to_reading(text=u"は'しを/みる")
        self.assertEqual(u"ハ'シオ/ミル", reading.decode("utf-8") if PY2 else reading)

    def test_bad_text_raises_as_text_to_pho_does(self):
        with self.assertRaises(murlane.Error) as caught:
            murlane.text_to_reading(u"あ\u2603")
        self.assertIn("U+2603) at character 2", str(caught.exception))
        self.assertEqual("text", caught.exception.stage)
        self.assertRaises(TypeError, murlane.text_to_reading, 5)


def long_text():
    """Text that takes the front-end a good while."""
    return (u"今日はいい天気ですね。" if has_dictionary() else u"きょうはいいてんきですね。") * 200000


class ThreadsAndSignals(Case):
    def test_other_threads_run_while_it_reads(self):
        import threading
        import time
        ticks = []
        stop = []

        def counting():
            n = 0
            while not stop:
                n += 1
                if n % 1000 == 0:
                    ticks.append(time.time())

        text = long_text()
        counter = threading.Thread(target=counting)
        counter.start()
        try:
            start = time.time()
            murlane.text_to_pho(text)
            end = time.time()
        finally:
            stop.append(True)
            counter.join()
        inside = [t for t in ticks if start + 0.1 < t < end - 0.1]
        self.assertGreater(end - start, 0.3)
        self.assertGreater(len(inside), 10)

    def test_threads_at_once_read_as_one_alone(self):
        import threading
        texts = [u"東京都へ行ってください。今日は%d日です。" % i if has_dictionary() else u"あめが%dほん" % i
                 for i in range(8)]
        alone = [murlane.text_to_pho(t) for t in texts]
        together = [None] * 8
        start = threading.Event()

        def read(i):
            start.wait()
            for _ in range(20):
                together[i] = murlane.text_to_pho(texts[i])

        threads = [threading.Thread(target=read, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        start.set()
        for t in threads:
            t.join()
        self.assertEqual(alone, together)

    def child_of(self, code):
        """The status, output and errors of `code` in a child interpreter
        that has imported murlane and started a thread that reads on and
        on, stopped and waited for before the child exits."""
        prelude = ("import os, sys, threading, time, warnings\nsys.path.insert(0, %r)\nimport murlane\n"
                   "warnings.simplefilter('ignore')\n"
                   "text = %r * 2000\n"
                   "stop = []\n"
                   "def reading():\n"
                   "    while not stop:\n"
                   "        murlane.text_to_pho(text)\n"
                   "t = threading.Thread(target=reading)\n"
                   "t.start()\n"
                   "time.sleep(0.3)\n" % (MODULE_DIR, long_text()[:11]))
        proc = subprocess.Popen([sys.executable, "-c", prelude + code + "stop.append(True)\nt.join()\n"], env=ENV,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate()
        return proc.returncode, out, err

    @unittest.skipUnless(hasattr(os, "fork"), "no fork")
    def test_a_child_forked_while_another_thread_reads_reads_too(self):
        # The reading thread holds the dictionary's lock now and then: a
        # child forked then must not wait for it.
        status, out, err = self.child_of(
            "import signal\n"
            "ended = []\n"
            "for i in range(20):\n"
            "    pid = os.fork()\n"
            "    if pid == 0:\n"
            "        signal.alarm(10)\n"
            "        murlane.text_to_pho(u'\\u6771\\u4eac')\n"
            "        os._exit(0)\n"
            "    ended.append(os.waitpid(pid, 0)[1])\n"
            "    time.sleep(0.01)\n"
            "sys.stdout.write(repr(ended))\n")
        self.assertEqual((0, repr([0] * 20).encode("ascii"), b""), (status, out, err))

    def test_sigint_ends_it_with_keyboard_interrupt(self):
        import signal
        import time
        code = ("import sys\nsys.path.insert(0, %r)\nimport murlane\n"
                "sys.path.insert(0, %r)\nfrom test_frontend import long_text\n"
                "text = long_text()\n"
                "sys.stdout.write('ready\\n')\n"
                "sys.stdout.flush()\n"
                "try:\n"
                "    murlane.text_to_pho(text)\n"
                "    sys.stdout.write('returned\\n')\n"
                "except KeyboardInterrupt:\n"
                "    sys.stdout.write('KeyboardInterrupt\\n')\n"
                "sys.stdout.write(murlane.text_to_pho(u'\\u3042').split()[0] + '\\n')\n"
                % (MODULE_DIR, os.path.dirname(os.path.abspath(__file__))))
        proc = subprocess.Popen([sys.executable, "-c", code], env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(b"ready\n", proc.stdout.readline())
        time.sleep(0.3)
        proc.send_signal(signal.SIGINT)
        sent = time.time()
        out, err = proc.communicate()
        self.assertLess(time.time() - sent, 3)
        self.assertEqual((b"KeyboardInterrupt\na\n", b""), (out, err))


@unittest.skipUnless(os.environ.get("MURLANE_REAL_VOICES"), "no real synthesizer given")
@unittest.skipUnless(has_dictionary(), "MeCab or NAIST-JDIC is not installed")
class RealExamples(unittest.TestCase):
    def test_the_front_end_comes_near_each_example(self):
        for name, (text, voice) in sorted(EXAMPLES.items()):
            with open(os.path.join(os.environ["MURLANE_REAL_VOICES"], name)) as f:
                reference = f.read()
            produced = murlane.text_to_pho(text, voice)
            phones, durations, duration_error, pitch = pho_compare.compare(reference, produced)
            print("\n%s: phone error %.3f, durations: correlation %.3f, mean error %.1f ms; pitch correlation %.3f"
                  % (name, phones, durations, duration_error, pitch), file=sys.stderr)
            self.assertLessEqual(phones, MOST_PHONE_ERROR, name)
            self.assertGreaterEqual(durations, LEAST_DURATION_CORRELATION, name)
            self.assertLessEqual(duration_error, MOST_DURATION_ERROR_MS, name)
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


# Text as people write it: prices, dates, times, counters, units, letters,
# addresses, symbols and a long paragraph. Each is read, and spoken by the
# real jp1, without an error.
WRITTEN = [
    u"お会計は¥12,800です。税込み14,080円、ポイントは1,280pt付きます。",
    u"$1.99のアプリを€3で買った。£5と₩1000もある。",
    u"2027年1月2日(土)10:00〜18:30、会場は3F。締め切りは2027/3/31 23:59、12/25はクリスマス。",
    u"午前9時30分集合、午後2時半解散。所要時間は約1時間45分です。",
    u"りんご3個、卵1パック(6個入り)、牛乳2本、食パン1斤。猫が1匹、鳥が3羽、魚が100匹。",
    u"参加者は10〜20人、定員は30名。第3回は50%オフ、最大70％引き。",
    u"気温は-5℃から+3℃、湿度は65%、風速は5.5m/s。身長175cm、体重68.5kg、視力は1.5。",
    u"電話は03-1234-5678、内線は#123、〒100-0001 東京都千代田区千代田1-1。",
    u"詳しくは https://www.example.co.jp/news/2027/01?id=42&lang=ja を、問い合わせは info@example.com へ。",
    u"USB-CとHDMI、Wi-Fi 6E対応。A4用紙にPDFで印刷。5G回線、iPhone15。NHK、JR東日本、ANAとJAL。",
    u"1+1=2、3×4=12、10÷2=5、2^10=1024、√4=2、π≒3.14、x≠y、a≦b。",
    u"A&B、C/D、E@F、50% OFF!! 本当？ええ!? (笑) 「はい」『いいえ』【重要】※注意――以上。①②③、第Ⅲ章。",
    u"昔々、あるところに。人々は日々、時々、少々、いすゞ、こゝろ、ミスヾ。偵伺した。弐撃決殺。",
    u"1/2と3/4と2分の1、0.5と.5、1,000,000と100万と1億2345万6789、123456789012345678901234567890。",
    u"ｺｰﾋｰを2杯、ﾃﾚﾋﾞは40ｲﾝﾁ。ＡＢＣ１２３。〜とか～とか、ね〜。・・・、…、‥、！！？？",
    u"今日は2027年1月2日土曜日です。天気は晴れ、最高気温は12℃、最低気温は2℃の予想です。"
    u"明日は曇りのち雨、降水確率は60%です。株価は前日比+123.45円の3万8,765円で取引を終えた。"
    u"為替は1ドル=145円20銭。3LDKで家賃は12万5千円、駅から徒歩8分、築15年。" * 4,
]


class WrittenText(Case):
    def test_is_read_and_what_has_no_reading_is_named(self):
        for text in WRITTEN:
            self.assertTrue(phone_lines(murlane.text_to_pho(text)), text)
            self.assertTrue(murlane.text_to_reading(text), text)
        for text, says in [(u"絵文字\U0001F600です", "(U+1F600) at character 4"), (u"鈴\u2603", "(U+2603) at character 2"),
                           (u"制御\x07文字", "(U+0007) at character 3")]:
            with self.assertRaises(murlane.Error) as caught:
                murlane.text_to_pho(text)
            self.assertIn(says, str(caught.exception))

    @unittest.skipUnless(os.environ.get("MURLANE_REAL_PROGRAM"), "no real synthesizer built")
    def test_the_real_jp1_speaks_it(self):
        for n, text in enumerate(WRITTEN):
            pho = self.path("%d.pho" % n)
            with open(pho, "w") as f:
                f.write(murlane.text_to_pho(text, "jp1"))
            proc = subprocess.Popen([os.environ["MURLANE_REAL_PROGRAM"], os.environ["MURLANE_REAL_VOICE"], pho,
                                     self.path("%d.wav" % n)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, err = proc.communicate()
            self.assertEqual(0, proc.returncode, (text, err))
            self.assertNotIn(b"Fatal", out + err, text)
            self.assertNotIn(b"arning", out + err, text)


def every_mora():
    """Each mora that kana write, once for each way jp1's phones say it: a
    kana, or a kana and the small kana after it; っ and ー besides."""
    char = unichr if PY2 else chr  # noqa: F821
    full = [char(c) for c in range(0x3041, 0x3097) if char(c) not in SMALL_KANA + u"ゕゖっ"]
    full += [u"ヷ", u"ヸ", u"ヹ", u"ヺ"]
    by_sound = {}
    for kana in full + [k + s for k in full if k != u"ん" for s in SMALL_KANA]:
        by_sound.setdefault(tuple(f[0] for f in phone_lines(murlane.text_to_pho(kana, "jp1"))), kana)
    return sorted(by_sound.values()) + [u"っ", u"ー"]


@unittest.skipUnless(os.environ.get("MURLANE_REAL_PROGRAM"), "no real synthesizer built")
@unittest.skipIf(PY2, "the same front-end as under Python 3, where it runs")
class RealVoiceSpeaksEverything(unittest.TestCase):
    def test_every_two_mora_text_and_each_geminate_between_them(self):
        """The real jp1 stops at the first pair of phones it has no diphone
        for. The texts go into four files, a silence after each, spoken at
        once by four of its processes at a twentieth of their length (which
        diphones it takes stays the same)."""
        morae = every_mora()
        texts = [a + b for a in morae for b in morae]
        texts += [v + u"っ" + m for v in u"あいうえおん" for m in morae]
        files = [[] for _ in range(4)]
        spoken = 0
        for text in texts:
            try:
                lines = murlane.text_to_pho(text, "jp1").splitlines(True)
            except murlane.Error:
                continue  # っっ, ーー and the like say nothing
            files[spoken % len(files)] += [line for line in lines if not line.startswith(";")] + ["_ 10\n"]
            spoken += 1
        work = tempfile.mkdtemp(prefix="murlane-every-mora-")
        try:
            procs = []
            for n, lines in enumerate(files):
                path = os.path.join(work, "%d.pho" % n)
                with open(path, "w") as f:
                    f.writelines(lines)
                with open(os.devnull, "wb") as sink:
                    procs.append(subprocess.Popen([os.environ["MURLANE_REAL_PROGRAM"], "-t", "0.05",
                                                   os.environ["MURLANE_REAL_VOICE"], path, "-"],
                                                  stdout=sink, stderr=subprocess.PIPE))
            said = []
            for proc in procs:
                err = proc.communicate()[1]
                # Clipping in a diphone, which the fast speech brings out, is
                # no error of what was written.
                said += [line for line in err.splitlines() if not line.startswith(b"Saturation on ")]
                self.assertEqual(0, proc.returncode, err)
            print("\n%d morae; %d texts spoken by the real jp1" % (len(morae), spoken), file=sys.stderr)
            self.assertEqual([], said)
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

    def test_show_reading_writes_the_reading_that_reads_back_the_same(self):
        status, out, err = run(["--text", u"は'しを/みる", "--show-reading"])
        self.assertEqual((0, u"ハ'シオ/ミル\n".encode("utf-8"), b""), (status, out, err))
        status, out, err = run(["--text", u"あめ、ふる", "--show-reading", "--pho-out", self.path("a.pho"),
                                self.path("a.wav")])
        self.assertEqual(0, status, err)
        with open(self.path("a.pho"), "rb") as f:
            self.assertEqual(murlane.text_to_pho(out.decode("utf-8").strip()).encode("ascii"), f.read())
        self.assertTrue(os.path.exists(self.path("a.wav")))
        status, out, err = run(["--text", u"あ\u2603", "--show-reading"])
        self.assertEqual((1, b""), (status, out))
        self.assertIn(b"character 2", err)

    def test_bad_text_and_bad_use(self):
        with open(self.path("latin1.txt"), "wb") as f:
            f.write(b"caf\xe9")
        for args, status, says in [
                (["--text", u"あ\u2603", "x.wav"], 1, b"character 2"),
                (["--text-file", self.path("latin1.txt"), "x.wav"], 1, b"not UTF-8 text (byte 4)"),
                (["--text-file", self.path("absent.txt"), "x.wav"], 1, b"no such file"),
                (["--text", u"あ", "--rate", "quick", "x.wav"], 1, b"rate 'quick' is not a number"),
                (["--text", u"あ"], 2, b"give OUT.wav, --pho-out PHO, --show-reading"),
                (["--show-reading", "in.pho", "out.wav"], 2, b"--show-reading goes with --text"),
                (["--text", u"あ", "--show-reading", "--pho-out", "-"], 2, b"only one of"),
                (["--text", u"あ", "--text-file", "a.txt", "x.wav"], 2, b"not both"),
                (["--pho-out", "-", "in.pho", "out.wav"], 2, b"--pho-out goes with --text"),
                (["--text", u"あ", "--pho-out", "-", "-"], 2, b"only one of")]:
            got, out, err = run(args)
            self.assertEqual(status, got, err)
            self.assertIn(says, err)
        self.assertFalse(os.path.exists("x.wav"))

    def test_a_japanese_locale_is_told_in_japanese_with_the_detail(self):
        status, out, err = run(["--text", u"あ\u2603", "--pho-out", "-"], env={"LC_ALL": None, "LANG": "ja_JP.UTF-8"})
        self.assertEqual(1, status)
        self.assertEqual(u"murlane: --text: テキストを読めません: cannot read '\u2603' (U+2603) at character 2\n",
                         err.decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
