#!/usr/bin/env python3
"""How fast and how lean the text front-end is, each figure beside its goal.

    python3 bench/text_speed.py [--runs N]

- speed: characters of kanji text read a second, text_to_pho through the
  front-end alone (bench's text_to_pho, the fastest of the runs);
- instructions a character: callgrind's count over the same program for a
  text and for twice that text, the difference over the added characters,
  so that the start and the dictionary's opening drop out (skipped when
  valgrind is missing);
- linear time: 40,000 characters without punctuation against 10,000,
  through murlane.text_to_pho, the median of the runs' ratios;
- memory: how much a process's peak resident memory grows while
  murlane.text_to_pho reads 1 MB of text (the dictionary's pages that MeCab
  maps count too);
- Ctrl-C: from SIGINT to KeyboardInterrupt, in a process reading a long
  text, the slowest of the runs.

Needs a build (bash scripts/test.sh) and MeCab with NAIST-JDIC.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

from benchlib import BUILD, arguments, machine, median, module_dir, spread, table, work_folder

# Everyday sentences, kanji and kana, with their punctuation.
SENTENCES = (u"今日は天気が良いので、公園を散歩しました。東京都の人口は約千四百万人です。"
             u"新しい研究所の建設計画が発表された。日本語の文章を音声に変換する技術を研究している。"
             u"会議室で来年度の予算について議論しました。駅前の図書館は午後八時まで開いています。"
             u"経済産業省は輸出入の統計を公表した。子供たちが川で魚を釣って遊んでいる。")

GOALS = {"speed": 2000000, "instructions": 9000, "linear": 5.0, "memory": 40.0, "interrupt": 0.5}

PROGRAM = os.path.join(BUILD, "bench", "text_to_pho")


def text_of(characters, punctuation=True):
    """`characters` characters of the sentences, repeated; without their
    punctuation when asked."""
    source = SENTENCES if punctuation else u"".join(c for c in SENTENCES if c not in u"、。")
    return (source * (characters // len(source) + 1))[:characters]


def write_text(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))
    return path


def speed(folder, runs):
    path = write_text(folder, "speed.txt", text_of(300000))
    out = subprocess.run([PROGRAM, path, str(runs)], check=True, stdout=subprocess.PIPE).stdout.split()
    return int(out[0]) / float(out[1])


def instructions(folder):
    if shutil.which("valgrind") is None:
        return None
    counts = []
    for n in (20000, 40000):
        path = write_text(folder, "count%d.txt" % n, text_of(n))
        log = os.path.join(folder, "callgrind%d.out" % n)
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + log, PROGRAM, path, "1"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(log) as f:
            total = [line for line in f if line.startswith("summary:") or line.startswith("totals:")]
        counts.append(int(total[-1].split()[1]))
    return (counts[1] - counts[0]) / 20000.0


def linear(runs):
    import murlane
    short, long_ = text_of(10000, False), text_of(40000, False)
    murlane.text_to_pho(u"東京")
    ratios = []
    for _ in range(runs):
        start = time.perf_counter()
        murlane.text_to_pho(short)
        middle = time.perf_counter()
        murlane.text_to_pho(long_)
        ratios.append((time.perf_counter() - middle) / (middle - start))
    return ratios


# The peak is read from /proc after the kernel was told to forget the one
# before: getrusage's maximum may be the parent's, carried over the fork.
MEMORY = """
import sys
sys.path.insert(0, %r)
import murlane
def kib(field):
    for line in open("/proc/self/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1])
text = open(sys.argv[1], "rb").read().decode("utf-8")
murlane.text_to_pho(u"東京")
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = kib("VmRSS")
pho = murlane.text_to_pho(text)
print((kib("VmHWM") - before) / 1024.0)
"""


def memory(folder):
    text = text_of(1000000 // 3)  # 1 MB in UTF-8
    path = write_text(folder, "memory.txt", text)
    out = subprocess.run([sys.executable, "-c", MEMORY % module_dir(), path], check=True,
                         stdout=subprocess.PIPE).stdout
    return float(out)


INTERRUPT = """
import sys, time
sys.path.insert(0, %r)
import murlane
text = open(sys.argv[1], "rb").read().decode("utf-8")
murlane.text_to_pho(u"東京")
sys.stdout.write("ready\\n")
sys.stdout.flush()
try:
    murlane.text_to_pho(text)
    sys.stdout.write("returned\\n")
except KeyboardInterrupt:
    sys.stdout.write("%%r\\n" %% time.time())
"""


def interrupt(folder, runs):
    path = write_text(folder, "long.txt", text_of(3000000))
    delays = []
    for _ in range(runs):
        proc = subprocess.Popen([sys.executable, "-c", INTERRUPT % module_dir(), path], stdout=subprocess.PIPE)
        proc.stdout.readline()
        time.sleep(0.5)
        sent = time.time()
        proc.send_signal(signal.SIGINT)
        out = proc.communicate()[0].decode()
        if out.startswith("returned"):
            sys.exit("the text was read before SIGINT came: make it longer")
        delays.append(float(out) - sent)
    return delays


def main():
    args = arguments(__doc__, runs=5)
    module_dir()
    if not os.path.exists(PROGRAM):
        sys.exit("no %s: build first (bash scripts/test.sh)" % PROGRAM)
    with work_folder() as folder:
        rows = []
        rows.append(("characters a second, kanji text", "%.0f" % speed(folder, args.runs),
                     "at least %d" % GOALS["speed"]))
        count = instructions(folder)
        rows.append(("instructions a character", "no valgrind" if count is None else "%.0f" % count,
                     "at most %d" % GOALS["instructions"]))
        ratios = linear(args.runs)
        rows.append(("40,000 characters' time over 10,000's", "%.2f (%s)" % (median(ratios), spread(ratios, "%.2f")),
                     "at most %.0f" % GOALS["linear"]))
        rows.append(("MiB more at the peak for 1 MB of text", "%.1f" % memory(folder),
                     "at most %.0f" % GOALS["memory"]))
        delays = interrupt(folder, args.runs)
        rows.append(("seconds from Ctrl-C to KeyboardInterrupt", "%.3f (slowest of %d)" % (max(delays), len(delays)),
                     "at most %.1f" % GOALS["interrupt"]))
        table("The text front-end (%s)" % machine(), ("measure", "figure", "goal"), rows)


if __name__ == "__main__":
    main()
