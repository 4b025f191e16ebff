"""Writes the inputs on which murlane is compared with the real synthesizer's
own program: for each case NAME, NAME.pho (what murlane converts) and
NAME.K.pho (its K-th segment alone, for the program), and one line
"NAME VOLUME SEGMENTS" in cases.txt.

    python3 make_cases.py SAMPLE_PHO OUT_DIR
"""
import os
import sys

SEPARATOR = ";kuten\n"
# The real library's input holds 8192 bytes of text.
INPUT_SIZE = 8192


def text_of(sample, size):
    """The whole sample over and over, at least `size` bytes: a flush may
    follow only the sample's own last phone, which the voice can end."""
    return sample * -(-size // len(sample))


def exactly(sample, size):
    """The sample over and over, then comments up to exactly `size` bytes,
    each short enough to be one line for the synthesizer."""
    text = sample * ((size - 1) // len(sample))
    left = size - len(text)
    while left > 0:
        n = 100 if left > 200 else left
        text += ";" + "x" * (n - 2) + "\n"
        left -= n
    return text


def cases(sample):
    lines = sample.splitlines(True)
    half = len(lines) // 2
    first, second = "".join(lines[:half]), "".join(lines[half:])
    quarter = len(lines) // 4
    parts = ["".join(lines[i:i + quarter]) for i in range(0, len(lines), quarter)]
    return [
        ("sample_in_segments", 1.0, parts),
        ("long_segment", 1.0, [text_of(sample, 23000), sample]),
        ("flush_lines", 1.0, ["# #\n" + first + "#\n#\n#\n" + second,
                              first + "\t#\n" + second + "#\n",
                              ";; FLUSH @\n" + first + "@\n@\n" + second]),
        ("flush_lines_then_a_full_input", 1.0, ["#\n#\n" + text_of(sample, 9000), "#\n" + text_of(sample, 12000)]),
        # flush_MBR's own line finds the input full.
        ("segment_filling_the_input", 1.0, [exactly(sample, INPUT_SIZE - 2), sample]),
        ("volume_2", 2.0, parts),
    ]


def main():
    sample_path, out_dir = sys.argv[1:]
    with open(sample_path) as f:
        sample = f.read()
    if not os.path.isdir(out_dir):
        os.makedirs(out_dir)
    manifest = []
    for name, volume, segments in cases(sample):
        with open(os.path.join(out_dir, name + ".pho"), "w") as f:
            f.write(SEPARATOR.join(segments))
        for k, segment in enumerate(segments):
            with open(os.path.join(out_dir, "%s.%d.pho" % (name, k)), "w") as f:
                f.write(segment)
        manifest.append("%s %g %d\n" % (name, volume, len(segments)))
    with open(os.path.join(out_dir, "cases.txt"), "w") as f:
        f.write("".join(manifest))


if __name__ == "__main__":
    main()
