"""A panel's menu line run as a user runs it: condemo menudemo on the
headless console, driven by key scripts with the keyboard and the mouse,
printing the first command its procedure received (0 for none)."""

import os
import subprocess
import tempfile
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")
NO_MORE_KEYS = 97


def menudemo(keys, dump=None):
    env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS=keys)
    if dump:
        env["KTCON_DUMP"] = dump
    return subprocess.run([CONDEMO, "menudemo"], capture_output=True, env=env, timeout=60)


class MenuLine(unittest.TestCase):
    def test_key_scripts_choose_commands(self):
        cases = [
            ("F10 opens the bar, Down the pop-up", "F10 Down Enter", "1001"),
            ("Down moves in the pop-up", "F10 Down Down Enter", "1002"),
            ("Up wraps to the last entry", "F10 Down Up Enter", "1002"),
            ("Right on the bar, then Down", "F10 Right Down Enter", "2001"),
            ("Right in a pop-up opens the neighbour's", "F10 Down Right Enter", "2001"),
            ("Left wraps through the Miscellaneous pop-up", "F10 Down Left Left Enter", "2001"),
            ("hot keys on the bar and in the pop-up", 'F10 "пк"', "2001"),
            ("hot keys in lower and upper case", 'F10 "ФС"', "1002"),
            ("Esc in a pop-up closes the bar", "F10 Down Esc Esc", "0"),
            ("Esc on the bar", "F10 Esc Esc", "0"),
            ("the Miscellaneous exit entry gives Esc", "F10 Left Down Up Enter", "0"),
            ("a press and release on the bar, a click in the pop-up",
             "Press(3,0,L) Release(3,0) Press(4,3,L) Release(4,3)", "1002"),
            ("a click on the second bar item", "Press(8,0,L) Release(8,0) Press(9,2,L) Release(9,2)",
             "2001"),
            ("a click outside closes the menu and reaches the panel",
             "Press(8,0,L) Release(8,0) Press(40,20,L) Release(40,20) Esc", "0"),
            ("a press below the top row is not the bar's", "Press(3,1,L) Release(3,1) Esc", "0"),
        ]
        for label, keys, printed in cases:
            with self.subTest(label):
                run = menudemo(keys)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout.decode().strip(), printed)

    def test_the_bar_and_its_pop_ups_on_screen(self):
        with tempfile.TemporaryDirectory() as tmp:
            dump = os.path.join(tmp, "screen.txt")
            cases = [
                ("the file pop-up", "F10 Down", [
                    "  Файл  Правка  Разное ",
                    " ┌───────────┐",
                    " │ Открыть   │",
                    " │ Сохранить │",
                    " └───────────┘",
                ]),
                ("the Miscellaneous pop-up at its item's column", "F10 Left Down", [
                    "  Файл  Правка  Разное ",
                    "               ┌──────────────────────────────────┐",
                    "               │ Помощь                        F1 │",
                    "               │ Калькулятор               Alt-F1 │",
                    "               │ Калькулятор              Ctrl-F1 │",
                ]),
            ]
            for label, keys, rows in cases:
                with self.subTest(label):
                    run = menudemo(keys, dump)
                    self.assertEqual(run.returncode, NO_MORE_KEYS, run.stderr)
                    with open(dump, encoding="utf-8") as f:
                        screen = f.read().split("\n")
                    for row, text in enumerate(rows):
                        self.assertEqual(screen[row][:len(text)], text, row)

    def test_the_bar_stays_on_the_top_row_while_the_panel_runs(self):
        with tempfile.TemporaryDirectory() as tmp:
            dump = os.path.join(tmp, "screen.txt")
            run = menudemo("F10 Esc", dump)
            self.assertEqual(run.returncode, NO_MORE_KEYS, run.stderr)
            with open(dump, encoding="utf-8") as f:
                top = f.read().split("\n")[0]
            self.assertTrue(top.startswith("  Файл  Правка  Разное "), top)


if __name__ == "__main__":
    unittest.main()
