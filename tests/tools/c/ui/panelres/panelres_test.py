"""Panel bodies of content versions 0-2, written with struct, put into a
library by reslib and loaded, opened and described by condemo."""

import os
import struct
import subprocess
import tempfile
import unittest

RESLIB = os.environ.get("RESLIB", "reslib")
CONDEMO = os.environ.get("CONDEMO", "condemo")
CANNOT_READ = "Невозможно прочитать ресурс"
NOT_FOUND = "Элемент каталога отсутствует"


def text(s):
    """A counted text: its length (the zero byte counted), then its bytes."""
    data = s.encode("cp866") + b"\0" if s else b""
    return bytes([len(data)]) + data


def raw(s):
    return s.encode("cp866") + b"\0" if s else b""


def header(version, fields, boxes, labels, text_size, style=0, flags=0x0102,
           box=(5, 3, 60, 15), help_id=77, initial=1, rows=(0, 0, 0, 0, 0)):
    h = struct.pack("<HBBBBbbbbhBhbbbbh", flags, fields, boxes + labels, boxes, labels,
                    *box, help_id, initial, *rows, text_size)
    if version >= 1:
        h += struct.pack("<I", style)
    if version >= 2:
        h += bytes(range(8))
    return h


def field(version, kind, x, y, width, value="", no_value=0, hint="", picture="", second="",
          state=0, res_word=0, links=(9, 9, 9, 9), vtype=7, length=10):
    rec = struct.pack("<BHBhbbbbBBBBhBB", kind, 0x1234, vtype, length, x, y, width, 1,
                      *links, 300 + x, no_value, len(raw(value)))
    texts = raw(value)
    if version >= 1:
        rec += struct.pack("<BBIH", len(raw(hint)), len(raw(picture)), state, res_word)
        texts += raw(hint) + raw(picture)
    if version >= 2:
        rec += struct.pack("<B", len(raw(second)))
        texts += raw(second)
    return rec + texts


def box(attr, x, y, w, h, frame):
    return struct.pack("<Hbbbbb", attr, x, y, w, h, frame)


def label(attr, x, y, s, skip=False):
    data = raw(s)
    return struct.pack("<HbbBB", attr, x, y, 1 if skip else 0, len(data)) + data


def body(version, style=0, text_size=None, fields_declared=None, rows=(0, 0, 0, 0, 0)):
    """A panel with a box, three text labels (one skipped, one empty) and
    two fields: the second one without a value buffer."""
    prefix = (text(" ignored") if version >= 1 else b"")
    texts = text("Статус") + (text("Ещё") if version >= 1 else b"") + text("Заголовок")
    items = box(0x71, 1, 1, 50, 10, 2)
    items += label(0x1F, 2, 2, "Счёт:")
    items += label(0x1F, 2, 4, "skipped", skip=True)
    items += label(0x1F, 2, 6, "")
    items += field(version, 1, 20, 2, 10, value="40817", hint="номер", picture="/w1",
                   second="второй", state=0x40, res_word=5)
    items += field(version, 2, 20, 4, 8, value="нет", no_value=1)
    used = 7 + (4 if version >= 1 else 0) + 10 + 10 + 6 + 4
    if version >= 1:
        used += 6 + 4 + 6
    if version >= 2:
        used += 13
    size = used if text_size is None else text_size
    fields = 2 if fields_declared is None else fields_declared
    return prefix + header(version, fields, 1, 3, size, style, rows=rows) + texts + items


class Library:
    def __init__(self, tmp):
        self.path = os.path.join(tmp, "panels.lbr")
        subprocess.run([RESLIB, "create", self.path], check=True)
        self.n = 0

    def add(self, data, version, kind=8):
        self.n += 1
        name = "P%d" % self.n
        src = self.path + ".body"
        with open(src, "wb") as f:
            f.write(data)
        args = [RESLIB, "add", self.path, name, str(kind), src]
        if version > 0:
            args += ["--version", str(version)]
        subprocess.run(args, check=True)
        return name


def loadpanel(lib, name, *options):
    env = dict(os.environ, KTCON="headless:80x25", KTCON_KEYS="Esc")
    return subprocess.run([CONDEMO, "loadpanel", lib.path, name, *options], env=env,
                          capture_output=True, text=True)


class PanelBodies(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.lib = Library(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def load(self, data, version):
        out = loadpanel(self.lib, self.lib.add(data, version))
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout.splitlines()

    def test_every_version_builds_the_same_panel(self):
        for version in (0, 1, 2):
            with self.subTest(version=version):
                lines = self.load(body(version), version)
                self.assertEqual(lines[0], "27")
                self.assertEqual(lines[1], "panel 0x102 5 3 60 15 style 0x2000 help 77 initial 255"
                                 " name 'P%d'" % self.lib.n)
                extra = "'Ещё'" if version >= 1 else "null"
                self.assertEqual(lines[2], "status 'Статус' extra %s title 'Заголовок'" % extra)
                self.assertEqual(lines[3], "box 0x71 1 1 50 10 2")
                self.assertEqual(lines[4], "label 0x1f 2 2 'Счёт:'")
                # A skipped text is the end of the text area: the next text read.
                self.assertEqual(lines[5], "label 0x1f 2 4 '40817'")
                self.assertEqual(len(lines), 8)  # the empty label is not created
                hint, picture, second, state, res = "null", "null", "null", 0, 0
                if version >= 1:
                    hint, picture, state, res = "'номер'", "'/w1'", 0x40, 5
                if version >= 2:
                    second = "'второй'"
                # The links come from the positions, not from the body.
                self.assertEqual(
                    lines[6],
                    "field 0 kind 0x1 color 0x1234 type 7 len 10 at 20 2 10 1 links 1 1 1 1"
                    " help 320 state 0x%x res %d value '40817' text '40817' hint %s picture %s"
                    " second %s" % (state, res, hint, picture, second))
                self.assertIn(" value null text null ", lines[7])

    def test_all_value_texts_leave_the_no_value_field_without_buffer(self):
        lines = self.load(body(1, style=0x100000 | 0x2000), 1)
        self.assertIn("style 0x2000 ", lines[1])  # the reading bit is removed
        self.assertIn(" value null text 'нет' ", lines[7])
        # Fixed links are kept as the body gives them.
        self.assertIn(" links 9 9 9 9 ", lines[6])

    def test_a_list_body_is_not_a_panel(self):
        out = loadpanel(self.lib, self.lib.add(body(0), 0, kind=9))
        self.assertEqual(out.returncode, 1)
        self.assertIn(NOT_FOUND, out.stderr)

    def test_a_list_keeps_its_geometry_and_its_links(self):
        name = self.lib.add(body(1, rows=(12, 2, 3, 40, 1)), 1, kind=9)
        out = loadpanel(self.lib, name, "--list")
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.splitlines()
        self.assertEqual(lines[0], "list 12 2 3 40 1")
        self.assertIn("style 0x0 ", lines[1])
        self.assertIn("status 'Статус' extra 'Ещё' title 'Заголовок'", lines[2])
        self.assertIn(" links 9 9 9 9 ", lines[6])  # no links computed
        self.assertIn(" value '40817' ", lines[6])

    def refused(self, data, version):
        out = loadpanel(self.lib, self.lib.add(data, version))
        self.assertEqual(out.returncode, 1, out.stdout)
        self.assertIn(CANNOT_READ, out.stderr)
        self.assertEqual(out.stdout, "")

    def test_bad_bodies_are_refused(self):
        good = body(2)
        cases = {
            "texts beyond the text area": body(2, text_size=len(good) // 4),
            "no text area": body(2, text_size=0),
            "negative text area": body(2, text_size=-1),
            "more fields than the body holds": body(2, fields_declared=3),
            "trailing bytes do not make up a field": body(2, fields_declared=3) + b"\1" * 20,
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.refused(data, 2)

    def test_truncations_are_refused(self):
        for version in (0, 2):
            good = body(version)
            for cut in [*range(0, len(good), 3), len(good) - 1]:
                with self.subTest(version=version, cut=cut):
                    self.refused(good[:cut], version)


if __name__ == "__main__":
    unittest.main()
