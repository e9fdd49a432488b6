"""The record list of condemo run as a user runs it: a key script on the
headless console, the rows and marks printed at exit."""
import os
import subprocess
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")


def run_arraylist(keys, *args):
    env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS=keys)
    done = subprocess.run([CONDEMO, "arraylist", *args], env=env, capture_output=True,
                          text=True, check=False)
    return done.returncode, done.stdout.splitlines()


class CondemoArrayList(unittest.TestCase):
    def test_rows_and_marks_after_the_keys(self):
        yes = "Left Enter"
        cases = [
            ("S-Down S-Up S-Down Esc", ["5", "--marks"], ["rows 5", "marked 1"]),
            ("A-PadPlus Esc", ["5", "--marks"], ["rows 5", "marked 5"]),
            ("Esc", ["5"], ["rows 5"]),
            (f"Down F8 {yes} Esc", ["3"], ["rows 2"]),
            ('F9 "added" Esc Esc', ["2"], ["rows 3"]),
            ('"x" Esc Esc', ["0"], ["rows 1"]),  # an empty list starts with a new record
            ("Esc", ["0"], ["rows 0"]),
            ("Esc", ["0", "--keep-empty"], ["rows 0"]),
            (f"F8 {yes} Esc", ["1", "--keep-empty"], ["rows 0"]),
        ]
        for keys, args, want in cases:
            with self.subTest(keys=keys, args=args):
                code, out = run_arraylist(keys, *args)
                self.assertEqual(code, 0)
                self.assertEqual(out, want)

    def test_bad_arguments_are_refused(self):
        for args in ([], ["-1"], ["5", "--colour"]):
            with self.subTest(args=args):
                code, _ = run_arraylist("Esc", *args)
                self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main()
