"""The manylinux policy table the wheels are tagged by: which policy a
binary with given needs meets first.

    MURLANE_SOURCE_DIR=. python test_packaging.py
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("MURLANE_SOURCE_DIR", "."), "packaging"))
import manylinux  # noqa: E402

C = ["libc.so.6"]


def oldest(needed, versions, inside=()):
    for policy in manylinux.POLICIES:
        if manylinux.meets(policy, needed, versions, inside):
            return policy[0]
    return None


class OldestPolicy(unittest.TestCase):
    def test_needs_to_policy(self):
        cases = [
            ("nothing new", C, ["GLIBC_2.2.5"], "manylinux_2_5"),
            ("GLIBC 2.17 is manylinux2014's", C, ["GLIBC_2.17", "GLIBC_2.14"], "manylinux_2_17"),
            ("GLIBC 2.18, just past it", C, ["GLIBC_2.18"], "manylinux_2_24"),
            ("2.3.4 below 2.5, by number not by text", C, ["GLIBC_2.3.4"], "manylinux_2_5"),
            ("dlopen's 2.34", C, ["GLIBC_2.34", "GLIBC_2.33"], "manylinux_2_34"),
            ("GCC 12's libstdc++", ["libstdc++.so.6"], ["GLIBCXX_3.4.30"], "manylinux_2_35"),
            ("GLIBCXX 3.4.29 with an old glibc", ["libstdc++.so.6"], ["GLIBCXX_3.4.29", "GLIBC_2.17"], "manylinux_2_34"),
            ("CXXABI 1.3.9", ["libstdc++.so.6"], ["CXXABI_1.3.9"], "manylinux_2_24"),
            ("CXXABI_TM_1, a name, from manylinux2014", ["libstdc++.so.6"], ["CXXABI_TM_1"], "manylinux_2_17"),
            ("libmvec from 2_24", ["libmvec.so.1"], [], "manylinux_2_24"),
            ("the loader is always there", C + [manylinux.LOADER], ["GLIBC_2.3"], "manylinux_2_5"),
            ("libpython under no policy", C + ["libpython3.6m.so.1.0"], [], None),
            ("a library of the machine's", C + ["libmecab.so.2"], [], None),
            ("a version past every policy", C, ["GLIBC_2.99"], None),
            ("a family the table lacks", ["libz.so.1"], ["ZLIB_1.2.9"], None),
        ]
        for name, needed, versions, policy in cases:
            self.assertEqual(policy, oldest(needed, versions), name)

    def test_the_wheels_own_libraries_are_allowed(self):
        self.assertEqual("manylinux_2_5", oldest(C + ["libmbrola.so"], [], inside={"libmbrola.so"}))

    def test_policies_only_widen(self):
        # Each policy allows all that the one before it did.
        for older, newer in zip(manylinux.POLICIES, manylinux.POLICIES[1:]):
            for i in range(1, 5):
                self.assertLessEqual(manylinux._number(older[i]), manylinux._number(newer[i]), (older[0], i))
            self.assertTrue(set(older[5]) <= set(newer[5]) and set(older[6]) <= set(newer[6]), newer[0])


if __name__ == "__main__":
    unittest.main()
