# -*- coding: utf-8 -*-
"""The front-end's readings scored against readings.txt, sentences read
and accented by hand, by reading back the pho it writes (reading_score.py);
and the scorer itself, on pho texts whose readings are known. Needs MeCab
and NAIST-JDIC; runs under Python 2.7 and 3.

The environment names the folder of the built module (MURLANE_MODULE_DIR).
"""
from __future__ import print_function

import os
import sys
import unittest

sys.path.insert(0, os.environ["MURLANE_MODULE_DIR"])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import murlane  # noqa: E402
import reading_score  # noqa: E402

JP2 = murlane.VOICES["ja-jp2"]


def has_dictionary():
    try:
        murlane.text_to_pho(u"漢字")
        return True
    except murlane.Error:
        return False


def marked(reading):
    """A hand reading as marked kana the front-end takes as it is."""
    return reading.replace(u"*", u"").replace(u"=", u"")


class Scorer(unittest.TestCase):
    """Marked kana are spoken with the phrases and nuclei they mark, so the
    scorer must read each back as it was written, and notice a change."""

    def score(self, text, reading):
        total, report = reading_score.run(murlane.text_to_pho, JP2, [(text, reading)])
        return total, report

    def test_marked_readings_are_read_back_as_written(self):
        cases = [(marked(r), r) for _, r in reading_score.load_test_set() if u"'" in r or u"/" in r]
        self.assertGreater(len(cases), 150)
        total, report = reading_score.run(murlane.text_to_pho, JP2, cases)
        wrong = [(r, w) for _, r, w in report if any(not x.startswith("devoicing") for x in w)]
        self.assertEqual([], wrong)
        rates = total.rates()
        self.assertEqual((0.0, 1.0, 1.0, 1.0), (rates["mora error"], rates["accent right"],
                                                 rates["boundaries found"], rates["boundaries real"]))

    def test_a_wrong_mora_nucleus_or_boundary_is_counted(self):
        for spoken, reading, counted in [
                (u"か'さ", u"カ'サ", ()),
                (u"か'た", u"カ'サ", ("mora_errors",)),
                (u"は'しが", u"ハシ'ガ", ("accents_right",)),
                (u"はし'が", u"ハ'シガ", ("accents_right",)),
                (u"あめが/ふる", u"ア'メガ/フ'ル", ("accents_right",)),
                (u"あ'めが/ふ'る", u"ア'メガフル", ("real", "accents_right")),
                (u"あ'めがふる", u"ア'メガ/フ'ル", ("found", "accents_right"))]:
            total, _ = self.score(spoken, reading)
            right = {"accents_right": total.accents_right == total.phrases,
                     "real": total.real == total.decoded, "found": total.found == total.boundaries,
                     "mora_errors": total.mora_errors == 0}
            for name, is_right in right.items():
                self.assertEqual(name not in counted, is_right, (spoken, reading, name))

    def test_devoicing_is_expected_by_rule_or_by_mark(self):
        for reading, devoiced in [(u"デ'ス。", [False, True]), (u"キ'ク", [False, False]),
                                  (u"キクチ", [True, False, False]), (u"シ'タ", [False, False]),
                                  (u"シタ", [True, False]), (u"キ*ク'", [True, False]),
                                  (u"ス=シ", [False, False]), (u"ツキ", [True, False])]:
            self.assertEqual(devoiced, [m.devoiced for m in reading_score.parse_reading(reading).morae], reading)

    def test_a_raised_error_counts_every_mora_wrong(self):
        total, report = self.score(u"\u2603", u"ユキダ'ルマ")
        self.assertEqual((1, 5, 5), (total.exceptions, total.morae, total.mora_errors))
        self.assertIn("raised", report[0][2][0])


# What the front-end reaches today, each at least; raised as it gets better,
# to the goals in reading_score.GOALS.
FLOORS = {"mora error": 0.001, "accent right": 0.96, "boundaries found": 0.99, "boundaries real": 0.99,
          "devoicing right": 0.995}
MOST_RAISED = 0


@unittest.skipUnless(has_dictionary(), "MeCab or NAIST-JDIC is not installed")
class TestSet(unittest.TestCase):
    def test_the_test_set_is_read_as_written(self):
        cases = reading_score.load_test_set()
        self.assertGreaterEqual(len(cases), 150)
        total, report = reading_score.run(murlane.text_to_pho, JP2, cases)
        rates = total.rates()
        print("\n" + ", ".join("%s %.1f %%" % (name, 100 * rates[name]) for name, _, _ in reading_score.GOALS)
              + ", %d raised" % total.exceptions, file=sys.stderr)
        self.assertLessEqual(total.exceptions, MOST_RAISED, [r for r in report if "raised" in r[2][0]])
        for name, way, _ in reading_score.GOALS:
            if way == "at most":
                self.assertLessEqual(rates[name], FLOORS[name], name)
            else:
                self.assertGreaterEqual(rates[name], FLOORS[name], name)


if __name__ == "__main__":
    unittest.main()
