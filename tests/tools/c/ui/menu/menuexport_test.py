"""condemo's menu commands as a user runs them: the export of menu bodies
written with Python's struct module (its output read back through iconv -f
CP866), key names and hot keys."""

import os
import struct
import subprocess
import tempfile
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")
READ_ERROR = "Невозможно прочитать ресурс"


def cp866(text):
    return text.encode("cp866")


def counted(data):
    return struct.pack("<h", len(data)) + data


def command(text, cmd, hint="", help_id=0, words=None):
    """A command item; words (C, A, B) are written for content version 2."""
    body = struct.pack("<HH", 1, help_id) + counted(cp866(text)) + counted(cp866(hint))
    body += struct.pack("<H", cmd)
    if words is not None:
        body += struct.pack("<III", *words)
    return body


def popup(text, items, hint="", help_id=0):
    body = struct.pack("<HH", 2, help_id) + counted(cp866(text)) + counted(cp866(hint))
    return body + struct.pack("<H", len(items)) + b"".join(items)


SEPARATOR = struct.pack("<H", 3)


def body(items, title="", total=None, text_size=None, texts=()):
    """A whole body; unless given, the total is the top count and the text
    size that of the given texts (one terminator each)."""
    if total is None:
        total = len(items)
    if text_size is None:
        text_size = sum(len(cp866(t)) + 1 for t in texts)
    head = struct.pack("<B", len(cp866(title))) + cp866(title)
    return head + struct.pack("<HHH", total, text_size, len(items)) + b"".join(items)


def export(data, name="FILEMENU", version=None):
    with tempfile.NamedTemporaryFile(suffix=".mnu", delete=False) as f:
        f.write(data)
        path = f.name
    try:
        args = [CONDEMO, "menuexport", path, name]
        if version is not None:
            args.append(str(version))
        return subprocess.run(args, capture_output=True)
    finally:
        os.unlink(path)


def as_text(raw):
    out = subprocess.run(["iconv", "-f", "CP866", "-t", "UTF-8"], input=raw,
                         capture_output=True, check=True)
    return out.stdout.decode()


# A menu of every kind of line: a bar of two pop-ups, one nested, a
# separator, quotes in a text and a hint, an empty hint.
V2_ITEMS = [
    popup("~Ф~айл", [
        command(" ~О~ткрыть ", 1001, "Открыть \"счёт\"", 12, (7, 3017, 1)),
        SEPARATOR,
        popup(" ~Э~кспорт ", [
            command(" В ~т~екст ", 1101, "", 13, (0, 0, 0)),
        ], "Выгрузка", 14),
        command(" В~ы~ход ", 27, "", 0, (0, 0, 4294967295)),
    ], "Файлы", 11),
    command("~П~омощь", 315, "Подсказка", 344, (0, 3002, 1)),
]
V2_TEXTS = ["~Ф~айл", " ~О~ткрыть ", " ~Э~кспорт ", " В ~т~екст ", " В~ы~ход ", "~П~омощь"]
V2_EXPORT = [
    'MENU FILEMENU, "Главное"',
    '   POPUP "~Ф~айл", "Файлы", 11',
    '      ITEM " ~О~ткрыть ", 1001, "Открыть \\"счёт\\"", 12, 3017, 1',
    "      DELIM",
    '      POPUP " ~Э~кспорт ", "Выгрузка", 14',
    '         ITEM " В ~т~екст ", 1101, , 13',
    "      END",
    '      ITEM " В~ы~ход ", 27, , 0, 0, 4294967295',
    "   END",
    '   ITEM "~П~омощь", 315, "Подсказка", 344, 3002, 1',
    "END",
]


def v2_body(**kw):
    return body(V2_ITEMS, title="Главное", total=7, texts=V2_TEXTS, **kw)


class Export(unittest.TestCase):
    def test_fixture_bodies_export_line_by_line(self):
        v0 = body([command("~С~чёт", 5, "Счета", 2), SEPARATOR], texts=["~С~чёт"])
        cases = [
            ("version 2 with a title", v2_body(), 2, V2_EXPORT),
            ("version 0 without a title", v0, 0,
             ["MENU FILEMENU", '   ITEM "~С~чёт", 5, "Счета", 2', "   DELIM", "END"]),
            ("empty menu", body([]), 1, ["MENU FILEMENU", "END"]),
        ]
        for label, data, version, lines in cases:
            with self.subTest(label):
                run = export(data, version=version)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(run.stdout.endswith(b"\n"))
                self.assertNotIn(b"\r", run.stdout)
                self.assertEqual(as_text(run.stdout).split("\n")[:-1], lines)

    def test_words_below_version_two_are_not_read(self):
        # The same items read as version 1 have no words: the reader then
        # sees the words as the next items and must refuse, not misread.
        run = export(v2_body(), version=1)
        self.assertEqual(run.returncode, 1)
        self.assertIn(READ_ERROR, run.stderr.decode())


class Refused(unittest.TestCase):
    def assertRefused(self, data, version=2):
        run = export(data, version=version)
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertEqual(run.stdout, b"")
        self.assertIn(READ_ERROR, run.stderr.decode())

    def test_every_truncation_is_refused(self):
        whole = v2_body()
        for end in range(len(whole)):
            with self.subTest(end=end):
                self.assertRefused(whole[:end])

    def test_bodies_that_lie_about_their_size(self):
        sizes = sum(len(cp866(t)) + 1 for t in V2_TEXTS)
        cases = {
            "one item fewer than the lists hold":
                body(V2_ITEMS, title="Главное", total=6, texts=V2_TEXTS),
            "one text byte fewer than the texts need":
                body(V2_ITEMS, title="Главное", total=7, text_size=sizes - 1),
            "no items declared": body(V2_ITEMS, total=0, texts=V2_TEXTS),
            "list count past the body": struct.pack("<BHHH", 0, 5, 0, 5),
            "title longer than the body": b"\xff" + cp866("Главное"),
            "kind 4": body([struct.pack("<H", 4)], total=1),
            "kind 0": body([struct.pack("<H", 0)], total=1),
            "negative text length":
                body([struct.pack("<HHh", 1, 0, -1) + b"x" * 40], total=1, text_size=200),
            "negative hint length":
                body([struct.pack("<HH", 1, 0) + counted(b"a") + struct.pack("<h", -2) + b"x" * 40],
                     total=1, text_size=200),
        }
        for label, data in cases.items():
            with self.subTest(label):
                self.assertRefused(data)

    def test_nesting_beyond_the_limit_is_refused(self):
        def nested(depth):
            items = [command("x", 1)]
            for _ in range(depth):
                items = [popup("p", items)]
            return body(items, total=depth + 1, text_size=2 * (depth + 1))
        self.assertEqual(export(nested(32), version=0).returncode, 0)
        self.assertRefused(nested(33), version=0)


class KeysOfItems(unittest.TestCase):
    def test_key_name_and_hot_key_commands(self):
        cases = [
            (["keyname", "317", "36", " ~О~ткрыть"], "[ ~О~ткрыть" + " " * 22 + " F3 ]\n"),
            (["keyname", "317", "36", " Открыть"], "[ Открыть" + " " * 22 + " F3 ]\n"),
            (["keyname", "0", "6", "x"], "[ x  ]\n"),
            (["hotkeys", "~Ф~айл", "Файл", "Правка", "─"], "1 1 0 255\n"),
        ]
        for args, printed in cases:
            with self.subTest(args=args):
                run = subprocess.run([CONDEMO, *args], capture_output=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout.decode(), printed)


if __name__ == "__main__":
    unittest.main()
