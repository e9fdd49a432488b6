"""Inputs a user or a damaged file can give the console programs, run
through condemo: keys, screen sizes and resizes, panel rectangles and
damaged panel records.  Each must end the program normally, with the
system's own message where one is due.  In the sanitizer build every
memory error fails the run; in the normal build the runs that resize a
modal loop go under valgrind, when it is installed."""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "panelres"))
import panelres_test as bodies  # noqa: E402

CONDEMO = os.environ.get("CONDEMO", "condemo")
SANITIZED = os.environ.get("KT_SANITIZED") == "1"
VALGRIND = None if SANITIZED else shutil.which("valgrind")
# Room for a screen grown by a resize.
CONSOLE = "headless:80x25:200x60"
ESCAPES = " Esc" * 8


def condemo(args, keys, under_valgrind=False, console=CONSOLE, dump=None):
    env = dict(os.environ, KTCON=console, KTCON_KEYS=keys)
    if dump:
        env["KTCON_DUMP"] = dump
    cmd = [CONDEMO, *args]
    if under_valgrind and VALGRIND:
        cmd = [VALGRIND, "-q", "--error-exitcode=99", *cmd]
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=120)


class HostileInputs(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dump = os.path.join(self.tmp.name, "screen.txt")

    def tearDown(self):
        self.tmp.cleanup()

    def run_case(self, args, keys, shows=None, under_valgrind=False, status=0):
        out = condemo(args, keys, under_valgrind, dump=self.dump)
        self.assertNotIn("Sanitizer", out.stderr)
        self.assertEqual(out.returncode, status, out.stderr)
        if shows:
            with open(self.dump, encoding="utf-8") as f:
                self.assertIn(shows, f.read())
        return out

    def test_keys_and_geometries(self):
        too_large = "Размеры консольного окна недостаточны для отображения панели"
        cases = [
            # (what, arguments, keys, a text the last screen shows)
            ("29 nines into the calculator", ["calc"],
             'A-F1 "99999999999999999999999999999"', "Переполнение!"),
            ("a digit past the overflow is refused", ["calc"],
             'A-F1 "99999999999999999999999999999" Esc "+1="', None),
            ("upside down across", ["panel", "30 5 10 8 0", "--run"], "", too_large),
            ("upside down and across", ["panel", "10 8 30 5 0", "--run"], "", too_large),
            ("a single cell", ["panel", "10 8 10 8 0", "--run"], "", None),
            ("a panel past the screen", ["panel", "10 8 300 50 0", "--run"], "", too_large),
        ]
        for what, args, keys, shows in cases:
            with self.subTest(what):
                if shows:
                    # The keys used up at the message: the screen is dumped.
                    self.run_case(args, keys, shows, status=97)
                out = self.run_case(args, keys + ESCAPES)
                if args[0] == "calc":
                    self.assertRegex(out.stdout, r"^-?\d")

    def test_resizes_inside_every_modal_loop(self):
        # A key typed at the new size, back to a larger one before the loop ends.
        resizes = ["Resize(10,5) A Resize(80,25)", "Resize(1,1) A Resize(200,60)"]
        loops = [
            ["msgbox", "Текст"],
            ["info", "строка"],
            ["input", "Имя", "7", "10", "10"],
            ["panel", "5 3 40 10 0x102", "S:~Esc~ выход", "--run"],
            ["menudemo"],
            ["list", "--count", "30"],
            ["arraylist", "20"],
            ["waitwin", "Текст"],
            ["progress", "100", "50"],
            ["edit", "7", "abc", "--width", "10"],
            ["calc"],
        ]
        for args in loops:
            for resize in resizes:
                with self.subTest(args[0], keys=resize):
                    keys = ("A-F1 " if args[0] == "calc" else "") + resize + ESCAPES
                    self.run_case(args, keys, under_valgrind=True)

    def test_names_that_are_no_library_files(self):
        fifo = os.path.join(self.tmp.name, "fifo.lbr")
        os.mkfifo(fifo)
        folder = self.tmp.name
        cannot_open = "Невозможно открыть библиотеку ресурсов"
        cases = [
            # (what, arguments, exit status, a text of the output)
            ("a panel from a FIFO", ["loadpanel", fifo, "P"], 1, cannot_open),
            ("a panel from a folder", ["loadpanel", folder, "P"], 1, cannot_open),
            ("help from a FIFO", ["help", fifo, "1"], 0, None),
            ("a menu body from a folder", ["menuexport", folder, "MENU"], 2, "not a file"),
            ("a menu body from a FIFO", ["menuexport", fifo, "MENU"], 2, "not a file"),
        ]
        for what, args, status, says in cases:
            with self.subTest(what):
                env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS=ESCAPES)
                out = subprocess.run([CONDEMO, *args], env=env, capture_output=True, text=True,
                                     timeout=60)
                self.assertEqual(out.returncode, status, out.stderr)
                if says:
                    self.assertIn(says, out.stderr)
        out = subprocess.run([bodies.RESLIB, "list", fifo], capture_output=True, text=True,
                             timeout=60)
        self.assertEqual((out.returncode, out.stderr.strip()), (1, cannot_open))

    def test_damaged_panel_records(self):
        lib = bodies.Library(self.tmp.name)
        good = bodies.body(2)
        rng = random.Random(68)
        damaged = []
        for _ in range(120):
            data = bytearray(good)
            for _ in range(rng.randint(1, 4)):
                data[rng.randrange(len(data))] = rng.randrange(256)
            damaged.append(bytes(data))
        for n, data in enumerate(damaged):
            with self.subTest(n=n):
                out = bodies.loadpanel(lib, lib.add(data, 2))
                self.assertNotIn("Sanitizer", out.stderr)
                self.assertIn(out.returncode, (0, 1), out.stderr)
                if out.returncode == 1:
                    self.assertIn(bodies.CANNOT_READ, out.stderr)
        # An upside-down rectangle in the header is a record that cannot be read.
        at = len(bodies.text(" ignored")) + 6
        for box in [(60, 3, 5, 15), (5, 15, 60, 3), (-1, -1, -5, -5), (127, 0, -128, 0)]:
            with self.subTest(box=box):
                data = bytearray(good)
                data[at:at + 4] = bytes(v & 0xFF for v in box)
                out = bodies.loadpanel(lib, lib.add(bytes(data), 2))
                self.assertEqual(out.returncode, 1, out.stderr)
                self.assertIn(bodies.CANNOT_READ, out.stderr)
                self.assertNotIn("Sanitizer", out.stderr)

if __name__ == "__main__":
    unittest.main()
