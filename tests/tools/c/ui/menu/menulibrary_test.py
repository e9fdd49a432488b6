"""Menus kept in a resource library as a user keeps them: records of kind 15
added with reslib, exported with reslib export-menu (read back through
iconv -f CP866) and run as a panel's menu line by condemo menudemo."""

import os
import subprocess
import tempfile
import unittest

from menuexport_test import READ_ERROR, V2_EXPORT, as_text, body, command, popup, v2_body

CONDEMO = os.environ.get("CONDEMO", "condemo")
RESLIB = os.environ.get("RESLIB", "reslib")
MENU_KIND = 15


def reslib(*args):
    return subprocess.run([RESLIB, *map(str, args)], capture_output=True)


class Library(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.lib = self.file("menus.lbr")
        self.assertEqual(reslib("create", self.lib).returncode, 0)

    def tearDown(self):
        self.tmp.cleanup()

    def file(self, name):
        return os.path.join(self.tmp.name, name)

    def add(self, name, data, version):
        path = self.file(name + ".bin")
        with open(path, "wb") as f:
            f.write(data)
        run = reslib("add", self.lib, name, MENU_KIND, path, "--version", version)
        self.assertEqual(run.returncode, 0, run.stderr)

    def export(self, name, out=None):
        out = out or self.file("out.txt")
        run = reslib("export-menu", self.lib, name, out)
        text = None
        if run.returncode == 0:
            with open(out, "rb") as f:
                text = as_text(f.read())
        return run, text

    def test_records_export_by_their_content_version(self):
        self.add("FILEMENU", v2_body(), 2)
        self.add("PLAIN", body([command("~С~чёт", 5, "Счета", 2)], texts=["~С~чёт"]), 0)
        cases = [
            ("FILEMENU", V2_EXPORT),
            ("PLAIN", ["MENU PLAIN", '   ITEM "~С~чёт", 5, "Счета", 2', "END"]),
        ]
        for name, lines in cases:
            with self.subTest(name):
                run, text = self.export(name)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(text.split("\n")[:-1], lines)

    def test_errors_are_told_in_the_systems_words(self):
        self.add("BROKEN", v2_body()[:-3], 2)
        self.add("GOOD", v2_body(), 2)
        missing_dir = self.file("no/such/out.txt")
        cases = [
            ("a record that does not read", "BROKEN", None, READ_ERROR),
            ("a record that is not there", "MISSING", None, "Элемент каталога отсутствует"),
            ("an output file that cannot be opened", "GOOD", missing_dir,
             "Error open file\n" + missing_dir),
        ]
        for label, name, out, message in cases:
            with self.subTest(label):
                run, _ = self.export(name, out)
                self.assertEqual(run.returncode, 1)
                self.assertIn(message, run.stderr.decode())

    def test_a_library_menu_runs_as_a_panels_menu_line(self):
        items = [
            popup("~Д~окументы", [command(" ~Н~овый ", 3001), command(" ~У~далить ", 3002)]),
            popup("~О~тчёты", [command(" ~С~водный ", 4001)]),
        ]
        texts = ["~Д~окументы", " ~Н~овый ", " ~У~далить ", "~О~тчёты", " ~С~водный "]
        self.add("DOCS", body(items, total=5, texts=texts), 0)
        cases = [
            ("F10 Down Enter", "3001"),
            ("F10 Down Down Enter", "3002"),
            ("F10 Right Down Enter", "4001"),
            ('F10 "ос"', "4001"),
        ]
        for keys, printed in cases:
            with self.subTest(keys):
                env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS=keys)
                run = subprocess.run([CONDEMO, "menudemo", self.lib, "DOCS"], env=env,
                                     capture_output=True, timeout=60)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout.decode().strip(), printed)
        env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS="Esc")
        run = subprocess.run([CONDEMO, "menudemo", self.lib, "NODOCS"], env=env,
                             capture_output=True, timeout=60)
        self.assertEqual(run.returncode, 1)


if __name__ == "__main__":
    unittest.main()
