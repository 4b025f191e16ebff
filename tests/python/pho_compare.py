# -*- coding: utf-8 -*-
"""Compares two pho texts as a listener's measurements would: the phones
by edit distance, and once the phones are aligned, the durations phone by
phone and the mean pitch mora by mora."""
from __future__ import division

import math

VOWELS = "aiueo"


def phones(text):
    """(name, duration, [pitch, ...]) for each phone line; comments and
    flush lines are not phones."""
    out = []
    for line in text.splitlines():
        fields = line.split()
        if not fields or fields[0].startswith(";") or fields[0] == "#":
            continue
        pitch = [float(f) for f in fields[3::2]]
        out.append((fields[0], float(fields[1]), pitch))
    return out


def align(ref, got):
    """The edit distance between the phone names, and the pairs (i, j) of
    phones matched or substituted on the cheapest path."""
    n, m = len(ref), len(got)
    cost = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        cost[i][0] = i
    for j in range(m + 1):
        cost[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            same = ref[i - 1][0] == got[j - 1][0]
            cost[i][j] = min(cost[i - 1][j] + 1, cost[i][j - 1] + 1, cost[i - 1][j - 1] + (0 if same else 1))
    pairs = []
    i, j = n, m
    while i > 0 and j > 0:
        same = ref[i - 1][0] == got[j - 1][0]
        if cost[i][j] == cost[i - 1][j - 1] + (0 if same else 1):
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif cost[i][j] == cost[i - 1][j] + 1:
            i -= 1
        else:
            j -= 1
    pairs.reverse()
    return cost[n][m], pairs


def correlation(xs, ys):
    n = len(xs)
    if n < 2:
        return float("nan")
    mx, my = sum(xs) / n, sum(ys) / n
    sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys))
    sxx = sum((x - mx) ** 2 for x in xs)
    syy = sum((y - my) ** 2 for y in ys)
    if sxx == 0 or syy == 0:
        return float("nan")
    return sxy / math.sqrt(sxx * syy)


def ends_mora(name):
    """A mora ends with its vowel, or is a moraic nasal."""
    base = name.rstrip(":").replace("_0", "")
    return base in VOWELS or base.startswith("N") or name in ("m:", "n:", "n1:", "G:")


def compare(reference, produced):
    """(phone error, duration correlation, mean duration error, pitch
    correlation): the edit distance over the reference's phone count; the
    correlation of the aligned phones' durations and their mean absolute
    difference in ms, pauses left out (a long pause alone would carry the
    correlation); the correlation of the mean pitch of each mora of the
    reference, taken over the phones aligned with it."""
    ref, got = phones(reference), phones(produced)
    distance, pairs = align(ref, got)
    spoken = [(ref[i][1], got[j][1]) for i, j in pairs if ref[i][0] != "_" and got[j][0] != "_"]
    durations = correlation([r for r, _ in spoken], [g for _, g in spoken])
    duration_error = sum(abs(r - g) for r, g in spoken) / len(spoken) if spoken else float("nan")
    ref_means, got_means = [], []
    ref_points, got_points = [], []
    for i, j in pairs:
        ref_points += ref[i][2]
        got_points += got[j][2]
        if ends_mora(ref[i][0]):
            if ref_points and got_points:
                ref_means.append(sum(ref_points) / len(ref_points))
                got_means.append(sum(got_points) / len(got_points))
            ref_points, got_points = [], []
        elif ref[i][0] == "_":
            ref_points, got_points = [], []
    return distance / len(ref), durations, duration_error, correlation(ref_means, got_means)
