"""Filter conditions and SQL literals through condemo as a user tries them:
the test verdicts, the literal, WHERE and bound forms, literals the sqlite3
shell reads back, and the refusals."""
import os
import subprocess
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")


def condemo(*args):
    done = subprocess.run([CONDEMO, *args], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout, done.stderr


class CondemoFilter(unittest.TestCase):
    def test_outputs(self):
        cases = [
            (["flttest", "4", "2", "0", "10.00", "9.996", "10.004", "10.006"], "0 0 1\n"),
            (["flttest", "7", "0", "0", "сум", "ИТОГО СУММА", "итог"], "0 1\n"),
            (["flttest", "9", "0", "5", "01.02.2024", "01.02.2024", "31.01.2024"], "0 1\n"),
            (["sqlcond", "4", "2", "0", "10.00", "SUMMA"], "((SUMMA >= 9.995) AND (SUMMA < 10.005))\n"),
            (["sqlcond", "5", "2", "0", "10.00", "SUMMA"], "((SUMMA >= 9.995) AND (SUMMA < 10.005))\n"),
            (["sqlcond", "6", "2", "3", "10.00", "S"], "(S >= 10.0050)\n"),
            (["sqlcond", "7", "0", "0", "сумма", "NAME"], "(UPPER(NAME) LIKE '%СУММА%')\n"),
            (["sqllit", "7", "0", "ab'c", "--like", "--upper"], "'%AB''C%'\n"),
            (["sqllit", "7", "0", ""], "chr(1)\n"),
            (["sqllit", "9", "0", "00.00.0000"], "TO_DATE('01.01.0001','DD.MM.YYYY')\n"),
            (["sqlbind", "7", "0", "0", "5%_x", "NAME"],
             "(UPPER(NAME) LIKE ? ESCAPE '\\')\ntext\t%5\\%\\_X%\n"),
            (["sqlbind", "4", "2", "5", "10", '"Summa ""x"""'],
             '("Summa ""x""" >= ?)\ndouble\t9.995\n'),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                code, out, err = condemo(*args)
                self.assertEqual((code, out), (0, want), err)

    def test_literals_read_back_in_sqlite(self):
        for text in ["ab'c", "''", "50%_\\", "Сумма 'итого'"]:
            with self.subTest(text=text):
                code, literal, err = condemo("sqllit", "7", "0", text)
                self.assertEqual(code, 0, err)
                shown = subprocess.run(["sqlite3", ":memory:", "select " + literal.strip()],
                                       capture_output=True, text=True, check=True).stdout
                self.assertEqual(shown, text + "\n")

    def test_refusals(self):
        cases = [
            ["sqlbind", "4", "2", "0", "10", "a b"],       # not a column name
            ["sqlbind", "7", "0", "1", "x", "NAME"],       # the hook has no bound form
            ["sqlcond", "24", "4", "0", "x", "C"],         # a type without a condition
            ["sqllit", "20", "2", "1"],                    # nor a literal
            ["sqlcond", "4", "2", "7", "10", "C"],         # an unknown operator
        ]
        for args in cases:
            with self.subTest(args=args):
                code, out, err = condemo(*args)
                self.assertEqual(code, 1)
                self.assertEqual(out, "")
                self.assertTrue(err.startswith("condemo: "), err)
        code, _, err = condemo("flttest", "7", "0", "0", "\u20ac", "a")  # no OEM letter
        self.assertEqual(code, 2)
        self.assertIn("outside the OEM layout", err)


if __name__ == "__main__":
    unittest.main()
