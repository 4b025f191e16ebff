# -*- coding: utf-8 -*-
"""Scores what the front-end says against readings written by hand, by
reading its pho back as a listener would: the morae from the phones, the
accent from each mora's pitch, the phrase boundaries from pauses and from
where the pitch starts a new phrase, devoicing from jp2's u_0 and i_0.

A hand reading is katakana (or hiragana) with marks: ' after the mora that
carries a phrase's nucleus, / between two accent phrases, 、 for a pause,
。 ？ ！ between sentences. Devoicing is expected where i or u after a
voiceless consonant stands before another voiceless consonant, or is a す
before a pause, unless it carries the nucleus or follows a devoiced
mora; * after a mora says it is devoiced all the same, = that it is not.

Run as a program, it prints the rates over readings.txt and each sentence
that is not read right.
"""
from __future__ import division, print_function

import io
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pho_compare  # noqa: E402

VOWELS = "aiueo"
VOICELESS = ("k", "s", "S", "t", "tS", "ts", "h", "f", "p")
SENTENCE_ENDS = u"。？！?!"
HERE = os.path.dirname(os.path.abspath(__file__))
TEST_SET = os.path.join(HERE, "readings.txt")

# The goals, in one place: the test asserts them and the program prints them.
GOALS = (("mora error", "at most", 0.03), ("accent right", "at least", 0.90),
         ("boundaries found", "at least", 0.95), ("boundaries real", "at least", 0.95),
         ("devoicing right", "at least", 0.97))


def _chr(code):
    try:
        return unichr(code)  # noqa: F821
    except NameError:
        return chr(code)


# Katakana by sound: consonant and vowel of each plain kana, in jp1's names.
_ROWS = [
    (u"アイウエオ", ["", "", "", "", ""]),
    (u"カキクケコ", "k"), (u"ガギグゲゴ", "g"), (u"サシスセソ", ["s", "S", "s", "s", "s"]),
    (u"ザジズゼゾ", ["z", "dZ", "z", "z", "z"]), (u"タチツテト", ["t", "tS", "ts", "t", "t"]),
    (u"ダヂヅデド", ["d", "dZ", "z", "d", "d"]), (u"ナニヌネノ", "n"), (u"ハヒフヘホ", ["h", "h", "f", "h", "h"]),
    (u"バビブベボ", "b"), (u"パピプペポ", "p"), (u"マミムメモ", "m"), (u"ラリルレロ", "rr"),
]
KANA = {}
for _row, _consonants in _ROWS:
    for _k, _v in zip(_row, VOWELS):
        _c = _consonants if isinstance(_consonants, str) else _consonants[VOWELS.index(_v)]
        KANA[_k] = (_c, _v)
KANA.update({u"ヤ": ("j", "a"), u"ユ": ("j", "u"), u"ヨ": ("j", "o"), u"ワ": ("w", "a"), u"ヲ": ("", "o"),
             u"ヰ": ("", "i"), u"ヱ": ("", "e"), u"ヴ": ("v", "u")})
SMALL_Y = {u"ャ": "a", u"ュ": "u", u"ョ": "o"}
SMALL_V = {u"ァ": "a", u"ィ": "i", u"ゥ": "u", u"ェ": "e", u"ォ": "o"}
PALATAL = ("S", "tS", "dZ", "j")


class Mora(object):
    """One mora: kind 'syl' (consonant, glide, vowel), 'N' (ん), 'Q' (っ)
    or a long vowel, written as the bare vowel it holds."""
    __slots__ = ("kind", "consonant", "glide", "vowel", "devoiced", "hz", "force")

    def __init__(self, kind, consonant="", glide="", vowel=""):
        self.kind, self.consonant, self.glide, self.vowel = kind, consonant, glide, vowel
        self.devoiced = False
        self.hz = None
        self.force = None

    def name(self):
        if self.kind != "syl":
            return self.kind
        return self.consonant + self.glide + self.vowel

    def __repr__(self):
        return self.name()


def _katakana(ch):
    code = ord(ch)
    return _chr(code + 0x60) if 0x3041 <= code <= 0x3096 else ch


def _add_kana(morae, ch):
    """False when ch is not kana."""
    ch = _katakana(ch)
    last = morae[-1] if morae and morae[-1].kind == "syl" else None
    if ch == u"ー":
        vowel = morae[-1].vowel if morae and morae[-1].kind == "syl" else ""
        morae.append(Mora("syl", vowel=vowel) if vowel else Mora("N" if morae and morae[-1].kind == "N" else "Q"))
    elif ch == u"ン":
        morae.append(Mora("N"))
    elif ch == u"ッ":
        morae.append(Mora("Q"))
    elif ch in SMALL_Y and last is not None:
        if last.consonant == "":
            last.consonant = "j"
        elif last.consonant not in PALATAL and not last.glide:
            last.glide = "j"
        last.vowel = SMALL_Y[ch]
    elif ch in SMALL_V and last is not None:
        if last.consonant == "":
            last.consonant = "j" if last.vowel == "i" else "w"
        last.vowel = SMALL_V[ch]
    elif ch in SMALL_Y:
        morae.append(Mora("syl", "j", "", SMALL_Y[ch]))
    elif ch in SMALL_V:
        morae.append(Mora("syl", "", "", SMALL_V[ch]))
    elif ch in KANA:
        consonant, vowel = KANA[ch]
        morae.append(Mora("syl", consonant, "", vowel))
    else:
        return False
    return True


class Reading(object):
    """Morae, each phrase's (first mora, nucleus or 0), the places of
    boundaries that are pauses and of sentence ends."""

    def __init__(self):
        self.morae = []
        self.phrases = []
        self.pauses = set()
        self.sentence_starts = set([0])

    def boundaries(self):
        """Where a phrase begins inside a sentence, by mora index."""
        return set(start for start, _ in self.phrases) - self.sentence_starts


def parse_reading(text):
    """A hand reading as a Reading; raises ValueError on a mark out of place."""
    r = Reading()
    start = 0
    nucleus = 0

    def close():
        if len(r.morae) > start:
            r.phrases.append((start, nucleus))
        return len(r.morae), 0

    for ch in text:
        if ch in u" \t":
            continue
        if ch == u"'":
            if len(r.morae) <= start:
                raise ValueError("a nucleus mark before any mora: " + text)
            nucleus = len(r.morae) - start
        elif ch in u"*=":
            if not r.morae:
                raise ValueError("a devoicing mark before any mora: " + text)
            r.morae[-1].force = ch == u"*"
        elif ch == u"/":
            start, nucleus = close()
        elif ch == u"、":
            start, nucleus = close()
            r.pauses.add(start)
        elif ch in SENTENCE_ENDS:
            start, nucleus = close()
            r.sentence_starts.add(start)
        elif not _add_kana(r.morae, ch):
            raise ValueError(u"not kana: %s in %s" % (ch, text))
    close()
    r.sentence_starts.discard(len(r.morae))
    r.pauses.discard(len(r.morae))
    _expect_devoicing(r)
    return r


def _is_candidate(m):
    return m.kind == "syl" and m.vowel in "iu" and m.consonant in VOICELESS


def _onset_voiceless(morae, i):
    """Whether the mora at i begins with a voiceless consonant (っ counts
    as the consonant after it)."""
    while i < len(morae) and morae[i].kind == "Q":
        i += 1
    return i < len(morae) and morae[i].kind == "syl" and morae[i].consonant in VOICELESS


def _expect_devoicing(r):
    nuclei = set(start + nucleus - 1 for start, nucleus in r.phrases if nucleus)
    breaks = r.pauses | r.sentence_starts | set([len(r.morae)])
    for i, m in enumerate(r.morae):
        if not _is_candidate(m):
            continue
        if m.force is not None:
            m.devoiced = m.force
            continue
        if i in nuclei or (i > 0 and r.morae[i - 1].devoiced):
            continue
        if i + 1 in breaks:
            m.devoiced = m.name() == "su"  # です, ます
        else:
            m.devoiced = _onset_voiceless(r.morae, i + 1) and (i + 1 >= len(r.morae) or r.morae[i + 1].kind != "syl"
                                                               or r.morae[i + 1].vowel != "")
            if i + 1 < len(r.morae) and r.morae[i + 1].kind == "syl" and r.morae[i + 1].consonant == "" \
                    and r.morae[i + 1].vowel == m.vowel:
                m.devoiced = False


# jp2's consonants in jp1's names.
_JP2_CONSONANTS = {"r": "rr", "G": "g", "C": "h", "n1": "n"}
_NASALS = ("N", "N:", "m:", "n:", "n1:", "G:")


def read_pho(pho):
    """The Reading a pho text speaks, with each mora's pitch (Hz, at the
    middle of its last phone) and whether it is devoiced. Phrases are not
    set here: decode() finds them from the pitch."""
    r = Reading()
    consonant = glide = ""
    for line in pho.splitlines():
        fields = line.split()
        if not fields:
            continue
        if fields[0].startswith(";"):
            if fields[0] == ";kuten":
                r.sentence_starts.add(len(r.morae))
            continue
        name = fields[0]
        points = [(float(p), float(h)) for p, h in zip(fields[2::2], fields[3::2])]
        hz = None
        for position, value in points:
            if hz is None or abs(position - 50) < abs(hz[0] - 50):
                hz = (position, value)
        hz = hz[1] if hz is not None else None
        if name == "_":
            if points:
                r.morae.append(Mora("Q"))  # jp1's closure of a geminate
            else:
                r.pauses.add(len(r.morae))
            continue
        if name == "Q":
            r.morae.append(Mora("Q"))
            continue
        if name in _NASALS:
            m = Mora("N")
            m.hz = hz
            r.morae.append(m)
            continue
        base = name.replace(":", "").replace("_0", "")
        if base in VOWELS and len(base) == 1:
            palatal = consonant in ("C", "n1")
            c = _JP2_CONSONANTS.get(consonant, consonant)
            g = glide
            if palatal and base != "i":
                g = "j"
            m = Mora("syl", c, g, base)
            m.devoiced = name.endswith("_0")
            m.hz = hz
            r.morae.append(m)
            if name.endswith(":"):
                r.morae.append(Mora("syl", vowel=base))
            consonant = glide = ""
            continue
        if name.startswith("Q") and len(name) > 1:
            r.morae.append(Mora("Q"))
            name = name[1:]
        if name in ("j", "w") and consonant:
            glide = name
        else:
            consonant = name
    r.sentence_starts.discard(len(r.morae))
    r.pauses.discard(len(r.morae))
    return r


# How far a phrase's highs must stand above its lows, as a ratio; how much a
# later high (or a later low after the fall) may stand above an earlier one
# in the same phrase, for the rounding to whole hertz: a phrase's highs only
# sink, so a rise between two highs starts a new phrase.
STEP = math.log(1.08)
SINK = math.log(1.01)
# A phrase's first low stands this far up from the lows after its fall
# towards its highs, at the least.
FIRST_LOW = 0.15
LONGEST = 24  # morae with a pitch of their own in one phrase, at the most


def _tones(size, nucleus):
    return [k == 1 if nucleus == 1 else (k > 1 and (nucleus == 0 or k <= nucleus)) for k in range(1, size + 1)]


def _fit(hz, nucleus):
    """How well log pitches `hz` fit a phrase with this nucleus: the margin
    of its highs over its lows, or None when they do not fit."""
    t = _tones(len(hz), nucleus)
    highs = [h for h, up in zip(hz, t) if up]
    lows = [h for h, up in zip(hz, t) if not up]
    if any(b > a + SINK for a, b in zip(highs, highs[1:])):
        return None
    tail = hz[nucleus:] if nucleus else []
    if any(b > a + SINK for a, b in zip(tail, tail[1:])):
        return None
    # A phrase's first low stands well above the lows after its fall.
    if nucleus > 1 and tail and hz[0] - max(tail) < FIRST_LOW * (min(highs) - max(tail)):
        return None
    if not highs or not lows:
        return STEP
    margin = min(highs) - max(lows)
    return margin if margin >= STEP else None


def _best_phrases(hz, heard):
    """The fewest phrases (first index, nucleus) that fit a stretch of log
    pitches; among equals, as a listener who knows the words hears them,
    the one whose phrases begin where `heard` says (indices), then the one
    with the fewest phrases that begin high, then the widest margins."""
    n = len(hz)
    best = [None] * (n + 1)  # (phrases, not heard, begin high, -margin, cut list)
    best[0] = (0, 0, 0, 0.0, [])
    for end in range(1, n + 1):
        for start in range(max(0, end - LONGEST), end):
            if best[start] is None:
                continue
            size = end - start
            for nucleus in range(0, size + 1):
                if size == 1:
                    # One mora: high only if it stands above the next, or
                    # at the end above the one before.
                    up = hz[start] - hz[end] >= STEP if end < n else start > 0 and hz[start] - hz[start - 1] >= STEP
                    if nucleus != (1 if up else 0):
                        continue
                    margin = STEP
                else:
                    margin = _fit(hz[start:end], nucleus)
                    if margin is None:
                        continue
                b = best[start]
                cand = (b[0] + 1, b[1] + (start > 0 and start not in heard), b[2] + (nucleus == 1),
                        b[3] - margin, b[4] + [(start, nucleus)])
                if best[end] is None or cand[:4] < best[end][:4]:
                    best[end] = cand
    return best[n][4] if best[n] is not None else [(0, 0)]


def decode(r, heard=()):
    """Fills r.phrases and r.high from the pitch: each stretch between
    pauses is cut into the fewest phrases that keep Tokyo's shape (low on
    the first mora unless it carries the nucleus, high up to the nucleus,
    low after it; the highs sinking and never rising again)."""
    voiced = [i for i, m in enumerate(r.morae) if m.hz is not None and m.hz > 0]
    breaks = r.pauses | r.sentence_starts
    stretches = []
    for i in voiced:
        if not stretches or any(stretches[-1][-1] < b <= i for b in breaks):
            stretches.append([])
        stretches[-1].append(i)
    r.phrases = []
    r.high = [None] * len(r.morae)
    for s in stretches:
        # A phrase heard to begin on a mora without a pitch begins on the next.
        begins = set(k for k, i in enumerate(s) if any(j in heard for j in range(s[k - 1] + 1 if k else i, i + 1)))
        phrases = _best_phrases([math.log(r.morae[i].hz) for i in s], begins)
        for n, (start, nucleus) in enumerate(phrases):
            end = phrases[n + 1][0] if n + 1 < len(phrases) else len(s)
            r.phrases.append((s[start], 0))
            for i, up in zip(s[start:end], _tones(end - start, nucleus)):
                r.high[i] = up
    # A mora without a pitch of its own (jp1's geminate, jp2's long vowel)
    # never carries the nucleus: it has the tone of the mora after it in its
    # phrase, or the one before it at a phrase's end.
    starts = set(a for a, _ in r.phrases)
    for i in range(len(r.high)):
        if r.high[i] is not None:
            continue
        after = next((j for j in range(i + 1, len(r.high)) if r.high[j] is not None), None)
        if after is not None and not any(i < a <= after for a in starts):
            r.high[i] = r.high[after]
        else:
            r.high[i] = r.high[i - 1] if i > 0 else False


def tones(r):
    """Each mora high or low by the phrases and nuclei of a Reading."""
    out = [False] * len(r.morae)
    for n, (start, nucleus) in enumerate(r.phrases):
        end = r.phrases[n + 1][0] if n + 1 < len(r.phrases) else len(r.morae)
        for i in range(start, end):
            k = i - start + 1
            out[i] = k == 1 if nucleus == 1 else (k > 1 and (nucleus == 0 or k <= nucleus))
    return out


def align(a, b):
    """The edit distance between two mora lists and the pairs (i, j) matched
    or substituted on the cheapest path, as pho_compare aligns phones."""
    return pho_compare.align([(m.name(),) for m in a], [(m.name(),) for m in b])


class Score(object):
    """Counts over one or many sentences."""
    FIELDS = ("morae", "mora_errors", "phrases", "accents_right", "boundaries", "found", "decoded", "real",
              "candidates", "devoicing_right", "sentences", "exceptions")

    def __init__(self):
        for f in self.FIELDS:
            setattr(self, f, 0)

    def add(self, other):
        for f in self.FIELDS:
            setattr(self, f, getattr(self, f) + getattr(other, f))

    def rates(self):
        def ratio(a, b):
            return a / b if b else 1.0
        return {"mora error": ratio(self.mora_errors, self.morae),
                "accent right": ratio(self.accents_right, self.phrases),
                "boundaries found": ratio(self.found, self.boundaries),
                "boundaries real": ratio(self.real, self.decoded),
                "devoicing right": ratio(self.devoicing_right, self.candidates)}


def score(expected, jp1_pho, jp2_pho):
    """The Score of one text's pho texts (jp1's and jp2's) against its hand
    reading, and a list of what was wrong, for people."""
    s = Score()
    s.sentences = 1
    wrong = []
    got = read_pho(jp1_pho)
    distance, pairs = align(expected.morae, got.morae)
    s.morae = len(expected.morae)
    s.mora_errors = distance
    if distance:
        wrong.append("morae: " + " ".join(m.name() for m in got.morae))
    to_got = dict(pairs)
    to_expected = dict((j, i) for i, j in pairs)
    decode(got, set(to_got[i] for i in expected.boundaries() if i in to_got))

    want = tones(expected)
    for n, (start, nucleus) in enumerate(expected.phrases):
        end = expected.phrases[n + 1][0] if n + 1 < len(expected.phrases) else len(expected.morae)
        span = [i for i in range(start, end) if i in to_got]
        s.phrases += 1
        right = bool(span) and all(want[i] == got.high[to_got[i]] for i in span)
        s.accents_right += right
        if not right:
            wrong.append("accent of phrase %d: %s" % (n + 1, "".join(
                "H" if got.high[to_got[i]] else "L" for i in span)))

    expected_b = expected.boundaries()
    got_b = set()
    for j in got.boundaries():
        # A boundary before an inserted mora counts where the next matched one is.
        while j < len(got.morae) and j not in to_expected:
            j += 1
        got_b.add(to_expected.get(j, len(expected.morae)))
    got_b -= expected.sentence_starts
    s.boundaries = len(expected_b)
    s.found = len(expected_b & got_b)
    s.decoded = len(got_b)
    s.real = len(expected_b & got_b)
    if expected_b != got_b:
        wrong.append("boundaries: missed %s, extra %s" % (sorted(expected_b - got_b), sorted(got_b - expected_b)))

    voices = read_pho(jp2_pho)
    _, pairs2 = align(expected.morae, voices.morae)
    to_voices = dict(pairs2)
    for i, m in enumerate(expected.morae):
        if not _is_candidate(m):
            continue
        s.candidates += 1
        j = to_voices.get(i)
        right = j is not None and voices.morae[j].devoiced == m.devoiced
        s.devoicing_right += right
        if not right:
            wrong.append("devoicing of mora %d (%s)" % (i + 1, m.name()))
    return s, wrong


def load_test_set(path=TEST_SET):
    """(text, reading) pairs; # starts a comment line."""
    out = []
    with io.open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip(u"\n")
            if not line.strip() or line.lstrip().startswith(u"#"):
                continue
            text, reading = line.split(u"\t")
            out.append((text, reading))
    return out


def run(text_to_pho, jp2_voice, cases):
    """The total Score over cases, and the sentences read wrong with why."""
    total = Score()
    report = []
    for text, reading in cases:
        expected = parse_reading(reading)
        try:
            jp1 = text_to_pho(text)
            jp2 = text_to_pho(text, jp2_voice)
        except Exception as e:  # counted: the goal is that none is raised
            total.sentences += 1
            total.exceptions += 1
            total.morae += len(expected.morae)
            total.mora_errors += len(expected.morae)
            total.phrases += len(expected.phrases)
            total.boundaries += len(expected.boundaries())
            total.candidates += sum(1 for m in expected.morae if _is_candidate(m))
            report.append((text, reading, ["raised: %s" % e]))
            continue
        s, wrong = score(expected, jp1, jp2)
        total.add(s)
        if wrong:
            report.append((text, reading, wrong))
    return total, report


def meets(rates):
    """The goals missed, as text; empty when all are met."""
    missed = []
    for name, way, goal in GOALS:
        value = rates[name]
        if (way == "at most" and value > goal) or (way == "at least" and value < goal):
            missed.append("%s %.1f %% (goal %s %.0f %%)" % (name, 100 * value, way, 100 * goal))
    return missed


def main():
    sys.path.insert(0, os.environ.get("MURLANE_MODULE_DIR", "."))
    import murlane
    total, report = run(murlane.text_to_pho, murlane.VOICES["ja-jp2"], load_test_set())
    out = io.open(sys.stdout.fileno(), "w", encoding="utf-8", closefd=False)
    if "-q" not in sys.argv:
        for text, reading, wrong in report:
            out.write(u"%s\n  want %s\n" % (text, reading))
            for w in wrong:
                out.write(u"  %s\n" % w)
    rates = total.rates()
    out.write(u"%d sentences, %d raised; %d morae, %d phrases, %d boundaries, %d devoicing candidates\n"
              % (total.sentences, total.exceptions, total.morae, total.phrases, total.boundaries, total.candidates))
    for name, way, goal in GOALS:
        out.write(u"%-17s %5.1f %%  (goal %s %.0f %%)\n" % (name, 100 * rates[name], way, 100 * goal))


if __name__ == "__main__":
    main()
