"""The selection dictionaries through condemo: record files in a temporary
tools folder, written by condemo and read back by condemo dump with
struct; the screens driven by headless key scripts and read from their
dumps; the array list resource (kind 12) of each content version, and cut
ones, put into a test library by reslib."""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

CONDEMO = os.environ.get("CONDEMO", "condemo")
RESLIB = os.environ.get("RESLIB", "reslib")
TOOLS_DIR = os.environ.get("TOOLS_DIR", "")

TYPE = struct.Struct("<hc79s")
ESCSEQ = struct.Struct("<15s60s160s")
NAMEALG = struct.Struct("<hh41shh")
NOTHING = "Для Вас не задано доступных модулей"
CANNOT_READ = "Невозможно прочитать ресурс"
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"


def text_of(field):
    return field.split(b"\0", 1)[0].decode("cp866")


class Folder(unittest.TestCase):
    """A temporary tools folder and condemo runs in it."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.exedir = TOOLS_DIR

    def tearDown(self):
        self.tmp.cleanup()

    def run_demo(self, *args, keys=None):
        env = dict(os.environ, KTEXEDIR=self.exedir)
        dump = os.path.join(self.dir, "screen.txt")
        if keys is not None:
            env.update(KTCON="headless:80x25", KTCON_KEYS=keys, KTCON_DUMP=dump)
            if os.path.exists(dump):
                os.remove(dump)
        done = subprocess.run([CONDEMO, *args], capture_output=True, text=True, env=env,
                              check=False, timeout=60)
        screen = ""
        if keys is not None and os.path.exists(dump):
            with open(dump, encoding="utf-8") as f:
                screen = f.read()
        return done.returncode, done.stdout, screen

    def ok(self, *args):
        code, out, _ = self.run_demo(*args)
        self.assertEqual(code, 0, out)
        return out

    def records(self, name, layout):
        """The file's records, by condemo dump, unpacked."""
        out = self.ok("dump", os.path.join(self.dir, name))
        rows = []
        for line in out.splitlines():
            data = bytes.fromhex(line.split()[1])
            rows.append(layout.unpack(data[:layout.size]))
        return rows

    def rows_shown(self, screen, marker):
        return [line for line in screen.splitlines() if marker in line]


class TypeDictionary(Folder):
    def test_types_are_written_as_records_of_82_bytes(self):
        self.ok("mktypeac", self.dir, "1", "3")
        self.ok("mktypeac", self.dir, "2", "1")
        rows = self.records("typeac.dbt", TYPE)
        self.assertEqual([(g, l.decode()) for g, l, _ in rows],
                         [(1, "A"), (1, "B"), (1, "C"), (2, "A")])
        self.assertEqual(text_of(rows[2][2]), "Подсистема 03")

    def test_the_monitor_heights_and_its_limit_of_32_types(self):
        # (types in the group, height, rows drawn, last type reached by End)
        cases = [(1, "-1", 2, "A"), (25, "-1", 20, "Y"), (33, "-1", 20, "f"), (5, "3", 3, "E")]
        for count, height, rows, last in cases:
            with self.subTest(count=count, height=height):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.ok("mktypeac", self.dir, "7", str(count))
                code, _, screen = self.run_demo("monitor", self.dir, "7", "-", height, keys="")
                self.assertEqual(code, 97)
                lines = screen.splitlines()
                top = next(i for i, l in enumerate(lines) if "Монитор выбора подсистем" in l)
                bottom = next(i for i in range(top + 1, len(lines)) if "╚" in lines[i])
                self.assertEqual(bottom - top - 2, rows)
                code, out, _ = self.run_demo("monitor", self.dir, "7", "-", height,
                                             keys="C-PgDn Enter")
                self.assertEqual(code, 0)
                self.assertEqual(out.split()[:2], ["0", last])

    def test_the_monitor_passes_the_letter_set_only(self):
        self.ok("mktypeac", self.dir, "1", "5")
        self.ok("mktypeac", self.dir, "2", "5")
        _, _, screen = self.run_demo("monitor", self.dir, "1", "DB", keys="")
        self.assertEqual(len(self.rows_shown(screen, "Подсистема 0")), 2)
        code, out, _ = self.run_demo("monitor", self.dir, "1", "DB", keys="Down Enter")
        self.assertEqual((code, out), (0, "0 D Подсистема 04\n"))
        code, out, _ = self.run_demo("monitor", self.dir, "1", "DB", keys="Esc")
        self.assertEqual((code, out), (0, "-1\n"))

    def test_the_monitor_without_a_type_to_show(self):
        self.ok("mktypeac", self.dir, "1", "25")
        for group, letters in (("1", ""), ("1", "xyz"), ("3", "-")):
            with self.subTest(group=group, letters=letters):
                code, _, screen = self.run_demo("monitor", self.dir, group, letters, keys="")
                self.assertEqual(code, 97)
                self.assertEqual(screen.count(NOTHING), 1)
                code, out, _ = self.run_demo("monitor", self.dir, group, letters, keys="Esc")
                self.assertEqual((code, out), (0, "-1\n"))

    def test_the_type_menu_adds_and_removes_letters(self):
        self.ok("mktypeac", self.dir, "1", "5")
        # (set, maximum, keys, set after, beeps)
        cases = [
            ("AC", "5", "Ins Enter Esc Esc", "ACB", 0),
            ("AC", "5", "Ins Down Enter Enter Esc Esc", "ACDE", 0),
            ("AC", "3", "Ins Enter Enter Esc Esc", "ACB", 1),
            ("ABC", "3", "Ins Enter Esc Esc", "ABC", 1),
            ("AC", "5", "Del Down Enter Esc Esc", "A", 0),
            ("", "5", "Del Esc Esc", "", None),
        ]
        for letters, most, keys, after, beeps in cases:
            with self.subTest(letters=letters, keys=keys):
                code, out, _ = self.run_demo("typemenu", self.dir, "1", letters, most, keys=keys)
                self.assertEqual(code, 0, out)
                lines = out.splitlines()
                self.assertEqual(lines[0], after)
                if beeps is not None:
                    self.assertEqual(lines[1], f"beeps {beeps}")

    def test_the_lists_of_the_type_menu_and_their_places(self):
        self.ok("mktypeac", self.dir, "1", "5")
        _, _, main = self.run_demo("typemenu", self.dir, "1", "AC", "5", keys="")
        self.assertEqual(len(self.rows_shown(main, "Подсистема 0")), 2)
        _, _, adding = self.run_demo("typemenu", self.dir, "1", "AC", "5", keys="Ins")
        lines = adding.splitlines()
        self.assertIn("Ввод", lines[5])
        self.assertEqual(lines[5].index("╔"), 15)
        self.assertEqual(lines[4].index("╔"), 20)
        self.assertEqual([l[16:20] for l in lines if "Подсистема 0" in l[15:40]],
                         ["B   ", "D   ", "E   "])
        _, _, removing = self.run_demo("typemenu", self.dir, "1", "AC", "5", keys="Del")
        lines = removing.splitlines()
        self.assertIn("Удаление", lines[5])
        self.assertEqual(lines[5].index("╔"), 25)

    def test_the_pick_list_and_the_view(self):
        self.ok("mktypeac", self.dir, "1", "5")
        self.ok("mktypeac", self.dir, "2", "2")
        # (group, letter set, keys, printed)
        cases = [("2", "-", "Down Enter", "0 B Подсистема 02\n"),
                 ("1", "CE", "Down Enter", "0 E Подсистема 05\n"),
                 ("1", "CE", "Esc", "1\n"),
                 ("1", "-", "F8 F9 Enter", "0 A Подсистема 01\n")]
        for group, letters, keys, out in cases:
            with self.subTest(group=group, letters=letters, keys=keys):
                self.assertEqual(self.run_demo("typepick", self.dir, group, letters, keys=keys)[:2],
                                 (0, out))
        self.assertEqual(len(self.records("typeac.dbt", TYPE)), 7)
        _, _, empty = self.run_demo("typepick", self.dir, "1", "", keys="")
        self.assertEqual(self.rows_shown(empty, "Подсистема"), [])
        self.assertIn("Нет записей", empty)
        _, _, view = self.run_demo("typeview", self.dir, "2", "-", keys="")
        self.assertEqual(len(self.rows_shown(view, "Подсистема 0")), 2)
        self.assertIn("F1 Помощь Esc Выход", view)


class EscapeSequences(Folder):
    def add(self, name, code, title, sequence):
        return self.run_demo("mkescseq", os.path.join(self.dir, name), code, title, sequence)

    def test_the_def_file_serves_when_there_is_no_dbt(self):
        self.assertEqual(self.add("escseq.def", "LQ", "Letter quality", "<ESC>x1")[0], 0)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "escseq.dbt")))
        self.assertEqual(self.ok("escseq-get", self.dir, "LQ"), "<ESC>x1\n")
        self.add("escseq.dbt", "LQ", "Letter quality", "<ESC>x2")
        self.assertEqual(self.ok("escseq-get", self.dir, "LQ"), "<ESC>x2\n")
        rows = self.records("escseq.def", ESCSEQ)
        self.assertEqual([tuple(map(text_of, r)) for r in rows],
                         [("LQ", "Letter quality", "<ESC>x1")])

    def test_a_code_that_is_not_there(self):
        self.add("escseq.dbt", "LQ", "Letter quality", "<ESC>x1")
        for code in ("DR", "L", "LQ2", "X" * 20):
            with self.subTest(code=code):
                self.assertEqual(self.run_demo("escseq-get", self.dir, code)[:2], (1, "\n"))

    def test_the_pick_list_hands_out_code_and_sequence(self):
        self.add("escseq.dbt", "LQ", "Letter quality", "<ESC>x1")
        self.add("escseq.dbt", "DR", "Draft", "<ESC>x0")
        self.assertEqual(self.run_demo("escseq", self.dir, "--pick", keys="Down Enter")[:2],
                         (0, "LQ <ESC>x1\n"))
        self.assertEqual(self.run_demo("escseq", self.dir, "--pick", keys="Esc")[:2], (0, " \n"))
        _, _, screen = self.run_demo("escseq", self.dir, "--pick", keys="")
        self.assertIn("F1 Помощь F4 Поиск Enter Выбор  Esc Отказ", screen)
        # F8 and F9 neither delete nor add in the pick list.
        self.run_demo("escseq", self.dir, "--pick", keys="F8 Enter F9 Esc")
        self.assertEqual(len(self.records("escseq.dbt", ESCSEQ)), 2)

    def test_the_checks_before_a_record_is_stored(self):
        # (keys, message shown, records after)
        cases = [
            ('F9 "LQ" Tab "Again" Esc Enter', "Последовательность с таким кодом уже есть", 1),
            ('F9 Tab "Nameless" Esc Enter', 'Поля "Код" и "Наименование" должны быть заполнены', 1),
            ('F9 "NC" Esc Enter', 'Поля "Код" и "Наименование" должны быть заполнены', 1),
            ('"XX" Esc Enter', 'Поле "Код" не может быть изменено', 1),
        ]
        for keys, message, count in cases:
            with self.subTest(keys=keys):
                for name in ("escseq.dbt", "escseq.dbt-wal", "escseq.dbt-shm", "escseq.dbt-lock"):
                    if os.path.exists(os.path.join(self.dir, name)):
                        os.remove(os.path.join(self.dir, name))
                self.add("escseq.dbt", "LQ", "Letter quality", "<ESC>x1")
                code, _, screen = self.run_demo("escseq", self.dir, keys=keys)
                self.assertEqual(code, 97)
                self.assertEqual(screen.count(message), 1)
                rows = self.records("escseq.dbt", ESCSEQ)
                self.assertEqual([tuple(map(text_of, r)) for r in rows],
                                 [("LQ", "Letter quality", "<ESC>x1")])

    def test_a_new_sequence_is_stored(self):
        self.add("escseq.dbt", "LQ", "Letter quality", "<ESC>x1")
        code, out, _ = self.run_demo("escseq", self.dir,
                                     keys='F9 "DR" Tab "Draft" Tab "<ESC>x0" Esc Enter Esc')
        self.assertEqual((code, out), (0, "0\n"))
        rows = self.records("escseq.dbt", ESCSEQ)
        self.assertEqual(sorted(tuple(map(text_of, r)) for r in rows),
                         [("DR", "Draft", "<ESC>x0"), ("LQ", "Letter quality", "<ESC>x1")])


class AlgorithmNames(Folder):
    def setUp(self):
        super().setUp()
        for args in (("1", "Алгоритм один", "20", "3"), ("2", "Алгоритм два"), ("3", "Алгоритм три"),
                     ("4", "Алгоритм четыре")):
            self.ok("mknamealg", self.dir, "19", *args)
        self.ok("mknamealg", self.dir, "20", "1", "Другой", "30", "5")

    def test_the_records_and_the_names(self):
        rows = self.records("namealg.dbt", NAMEALG)
        self.assertEqual([(g, n, text_of(t), w, h) for g, n, t, w, h in rows][0],
                         (19, 1, "Алгоритм один", 20, 3))
        cases = [("19", "3", "Алгоритм три"), ("19", "5", ""), ("20", "1", "Другой"),
                 ("21", "1", "")]
        for group, number, name in cases:
            with self.subTest(group=group, number=number):
                self.assertEqual(self.ok("namealg-get", self.dir, group, number), name + "\n")

    def test_the_pick_list(self):
        # (group, keys, printed)
        cases = [("19", "Down Enter", "2 Алгоритм два\n"), ("19", "Esc", "7 \n"),
                 ("20", "Enter", "1 Другой\n"), ("21", "", "7 \n"), ("19", "F8 F9 Enter",
                                                                   "1 Алгоритм один\n")]
        for group, keys, printed in cases:
            with self.subTest(group=group, keys=keys):
                self.assertEqual(self.run_demo("algdict", self.dir, group, "7", keys=keys)[:2],
                                 (0, printed))
        self.assertEqual(len(self.records("namealg.dbt", NAMEALG)), 5)

    def test_the_size_and_place_of_the_pick_list(self):
        # (x, y, left column, frame's top line)
        for x, y, left, top in (("-1", "-1", 25, 6), ("3", "2", 3, 2), ("200", "90", 25, 6)):
            with self.subTest(x=x, y=y):
                code, _, screen = self.run_demo("algdict", self.dir, "19", "7", x, y, keys="")
                self.assertEqual(code, 97)
                lines = screen.splitlines()
                self.assertIn("Алгоритмы", lines[top])
                self.assertEqual(lines[top].index("┌"), left)
                self.assertEqual(lines[top].index("┐"), left + 21)
                shown = [l for l in lines if any(n in l for n in ("один", "два", "три", "четыре"))]
                self.assertEqual(len(shown), 3)


def counted(data):
    return bytes([len(data)]) + data


def raw(text):
    return text.encode("cp866") + b"\0" if text else b""


def array_body(version, cut=None, skip=None, style=0):
    """The monitor's list body of that content version: one column of the
    type's name; cut keeps only that many bytes; skip gives the counted
    prefix's length byte without its bytes."""
    status, title, caption = raw(" Статус"), raw(" Монитор "), raw("Подсистема")
    extra = raw("ещё") if version >= 1 else b""
    labels = struct.pack("<HbbBB", 0x1E, 1, 1, 0, len(caption)) + caption
    field = struct.pack("<BHBhbbbbBBBBhBB", 2, 0, 7, 79, 0, 0, 46, 1, 255, 255, 255, 255, 0, 1, 0)
    if version >= 1:
        field += struct.pack("<BBIH", 0, 0, 0, 0)
    if version >= 2:
        field += b"\0"
    size = len(status) + len(extra) + len(title) + len(caption)
    header = struct.pack("<HBBBBbbbbhBhbbbbh", 0x0102, 1, 1, 0, 1, 20, 4, 69, 16, 0, 255, 10, 1,
                         2, 48, 1, size)
    if version >= 1:
        header += struct.pack("<I", style)
    if version >= 2:
        header += bytes(8)
    prefix = b""
    if version >= 1:
        prefix = bytes([skip]) if skip is not None else counted(b"skip")
    body = prefix + header + counted(status) + (counted(extra) if version >= 1 else b"") + \
        counted(title) + labels + field
    return body[:cut] if cut is not None else body


class ArrayListResource(Folder):
    """The monitor over an L_MON2 of a test library."""

    def library(self, body, version):
        lib = os.path.join(self.dir, "lib")
        os.makedirs(lib, exist_ok=True)
        path = os.path.join(lib, "tools.lbr")
        if os.path.exists(path):
            os.remove(path)
        source = os.path.join(self.dir, "body")
        with open(source, "wb") as f:
            f.write(body)
        subprocess.run([RESLIB, "create", path], check=True, capture_output=True)
        subprocess.run([RESLIB, "add", path, "L_MON2", "12", source, "--version", str(version)],
                       check=True, capture_output=True)
        self.exedir = lib

    def test_bodies_of_each_version(self):
        self.ok("mktypeac", self.dir, "1", "3")
        for version, style in ((0, 0), (1, 0), (1, 0x100000), (2, 0), (3, 0)):
            with self.subTest(version=version, style=style):
                self.library(array_body(version, style=style), version)
                code, _, screen = self.run_demo("monitor", self.dir, "1", "-", keys="")
                self.assertEqual(code, 97)
                self.assertIn("Монитор", screen)
                self.assertEqual(len(self.rows_shown(screen, "Подсистема 0")), 3)
                code, out, _ = self.run_demo("monitor", self.dir, "1", "-", keys="Down Enter")
                self.assertEqual((code, out), (0, "0 B Подсистема 02\n"))

    def test_cut_bodies_and_bad_skip_lengths(self):
        self.ok("mktypeac", self.dir, "1", "3")
        cases = [(0, dict(cut=20)), (0, dict(cut=10)), (1, dict(cut=1)), (1, dict(cut=24)),
                 (2, dict(cut=30)), (1, dict(skip=200)), (2, dict(skip=255)),
                 (0, dict(cut=len(array_body(0)) - 3))]
        for version, how in cases:
            with self.subTest(version=version, how=how):
                self.library(array_body(version, **how), version)
                code, _, screen = self.run_demo("monitor", self.dir, "1", "-", keys="")
                self.assertEqual(code, 97)
                self.assertIn(CANNOT_READ, screen)
                code, out, _ = self.run_demo("monitor", self.dir, "1", "-", keys="Esc")
                self.assertEqual((code, out), (0, "-1\n"))

    def test_the_tools_library_holds_the_screens(self):
        out = subprocess.run([RESLIB, "list", os.path.join(TOOLS_DIR, "tools.lbr")], check=True,
                             capture_output=True, text=True).stdout
        kinds = {line.split()[0]: line.split()[1] for line in out.splitlines()}
        self.assertEqual({name: kinds.get(name) for name in ("L_TYPEAC", "L_MON2", "S_SEQNS",
                                                             "L_NMALG")},
                         {"L_TYPEAC": "11", "L_MON2": "12", "S_SEQNS": "11", "L_NMALG": "11"})


if __name__ == "__main__":
    unittest.main()
