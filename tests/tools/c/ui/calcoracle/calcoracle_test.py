"""condemo calcop against Python's decimal: the remainder truncates toward
zero (decimal's own %), and a zero divisor gives 0."""

import decimal
import os
import subprocess
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")
CASES = [
    ("7", "+", "5"), ("0.1", "+", "0.2"), ("-12.345", "+", "12.345"),
    ("1000000000000", "-", "0.000001"), ("-3", "-", "-3"),
    ("12", "*", "2"), ("-1.5", "*", "0.25"), ("123456789.123", "*", "1000.001"),
    ("1", "/", "4"), ("-10", "/", "8"), ("1", "/", "3"), ("2", "/", "-3"),
    ("7", "%", "3"), ("-7", "%", "3"), ("7", "%", "-3"), ("-7", "%", "-3"),
    ("7.5", "%", "2"), ("-7.5", "%", "2"), ("100.25", "%", "0.1"), ("5", "%", "7"),
    ("8", "/", "0"), ("8", "%", "0"), ("0", "/", "0"),
]


def oracle(a, op, b):
    a, b = decimal.Decimal(a), decimal.Decimal(b)
    if op in "/%" and b == 0:
        return decimal.Decimal(0)
    return {"+": a + b, "-": a - b, "*": a * b, "/": a / b, "%": a % b}[op]


class Arithmetic(unittest.TestCase):
    def test_against_decimal(self):
        decimal.getcontext().prec = 40
        for a, op, b in CASES:
            with self.subTest(f"{a} {op} {b}"):
                out = subprocess.run([CONDEMO, "calcop", a, op, b], capture_output=True,
                                     text=True, check=True).stdout.strip()
                want = oracle(a, op, b)
                # Quotients that do not end keep 28 significant digits.
                self.assertLessEqual(abs(decimal.Decimal(out) - want),
                                     abs(want) * decimal.Decimal("1e-27"), out)


if __name__ == "__main__":
    unittest.main()
