"""The list of condemo run as a user runs it: a key script on the headless
console, the view printed at exit."""
import os
import subprocess
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")


def run_list(keys, *args):
    env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS=keys)
    done = subprocess.run([CONDEMO, "list", *args], env=env, capture_output=True, text=True,
                          check=False)
    return done.returncode, done.stdout.splitlines()


class CondemoList(unittest.TestCase):
    def test_views_after_the_keys(self):
        cases = [
            ("PgDn Esc", ["--count", "25", "--rows", "10", "--top", "11", "--cur", "20"],
             ["24 15 9"]),
            ("PgDn Esc", ["--count", "25", "--rows", "10", "--top", "11", "--cur", "20",
                          "--pagewise"], ["21 21 0"]),
            ("End Esc", ["--count", "3", "--rows", "10"], ["0 0 0"]),
            ('"ab" "x" Esc', ["--count", "20", "--rows", "5", "--value", "7=Abc"], ["7 3 4"]),
            ("C-PgDn Up Esc", ["--count", "30", "--rows", "10"], ["28 20 8"]),
            ("Down Down Esc", ["--count", "0", "--rows", "4"], ["0 0 0"]),
        ]
        for keys, args, want in cases:
            with self.subTest(keys=keys, args=args):
                code, out = run_list(keys, *args)
                self.assertEqual(code, 0)
                self.assertEqual(out, want)

    def test_callbacks_of_a_page_over_a_million_rows(self):
        # Opening draws the 10 rows, every key fills the cursor row once,
        # PgDn draws one page: the count does not grow with the rows.
        counts = []
        for keys in ("Esc", "PgDn Esc"):
            code, out = run_list(keys, "--count", "1000000", "--rows", "10", "--top", "500000",
                                 "--cur", "500000", "--count-callbacks")
            self.assertEqual(code, 0)
            counts.append(int(out[1].split()[1]))
        self.assertEqual(counts[1] - counts[0], 10 + 1)

    def test_bad_arguments_are_refused(self):
        for args in (["--rows", "5"], ["--count", "5", "--top", "2"],
                     ["--count", "5", "--rows", "3", "--top", "0", "--cur", "4"],
                     ["--count", "5", "--value", "x"]):
            with self.subTest(args=args):
                code, _ = run_list("Esc", *args)
                self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main()
