"""The reslib tool against libraries read and written with Python's struct
module, DOS times judged by zipfile, and files a failure must not change
judged by sha256sum."""

import fcntl
import os
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

RESLIB = os.environ.get("RESLIB", "reslib")
MASK = 0xA7
KEY = bytes([0x3C, 0x91, 0x5E, 0xC2, 0x07, 0xB8, 0x6D])
HEADER = struct.Struct("<7sIHHHB7s")
LOOK_ALIKE = bytes([0x52, 0x85, 0x53, 0x4C, 0x49, 0x82, 0x00])

TEXTS = {
    2: "Невозможно открыть библиотеку ресурсов",
    3: "Неверен формат файла",
    6: "Ошибка чтения каталога",
    9: "Элемент каталога отсутствует",
    10: "Дублирование элемента каталога",
    13: "Невозможно прочитать ресурс",
    15: "Неверный размер записанного ресурса",
    18: "Ошибка в транзакции",
    19: "Ошибка разделения файла на запись",
}


def run(*args):
    return subprocess.run([RESLIB, *map(str, args)], capture_output=True)


def sha256(path):
    out = subprocess.run(["sha256sum", path], capture_output=True, check=True).stdout
    return out.split()[0]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mask(data):
    return bytes(b ^ MASK for b in data)


def scramble(texts):
    """The texts XOR-ed with the key, its position running on across them."""
    out, pos = [], 0
    for text in texts:
        out.append(bytes(b ^ KEY[(pos + i) % 7] for i, b in enumerate(text)))
        pos += len(text)
    return out


def parse(path):
    """The whole library: header fields, entries, free blocks, records."""
    data = read(path)
    sig, area, count, esize, nfree, trans, reserved = HEADER.unpack_from(data)
    index = mask(data[area:area + count * esize])
    entries = []
    for i in range(count):
        e = index[i * esize:(i + 1) * esize]
        if esize == 14:
            pos, name, kind = struct.unpack("<I9sB", e)
            entries.append((pos, name.rstrip(b"\0").decode("cp866"), kind))
        else:
            entries.append(struct.unpack("<Ih", e))
    at = area + count * esize
    free = [struct.unpack_from("<II", data, at + 8 * i) for i in range(nfree)]
    records = {}
    for e in entries:
        pos = e[0]
        low, is_long, version, dos = struct.unpack_from("<HBBI", data, pos)
        high = struct.unpack_from("<H", data, pos + 8)[0] if is_long == 1 else 0
        hsize = 10 if is_long == 1 else 8
        size = low | high << 16
        records[e[1:]] = dict(pos=pos, hsize=hsize, version=version, time=dos,
                              data=data[pos + hsize:pos + hsize + size])
    return dict(sig=sig, area=area, count=count, esize=esize, free=free, trans=trans,
                reserved=reserved, entries=entries, records=records,
                end=at + 8 * nfree, size=len(data))


def build(path, records, sig=b"RESLIB\0", esize=14, reserved=bytes(7), trans=0, free=(),
          gap=b""):
    """A library written by hand: records (key, data, version, long) one after
    another, an optional gap listed as free space before them."""
    area = bytearray(gap)
    index = bytearray()
    for key, data, version, is_long in records:
        pos = 25 + len(area)
        head = struct.pack("<HBBI", len(data) & 0xFFFF, 1 if is_long else 0, version, 0x5A2B6C3D)
        if is_long:
            head += struct.pack("<H", len(data) >> 16)
        area += head + data
        if esize == 14:
            name, kind = key
            index += struct.pack("<I9sB", pos, name.encode("cp866"), kind)
        else:
            index += struct.pack("<Ih", pos, key)
    header = HEADER.pack(sig, 25 + len(area), len(records), esize, len(free), trans, reserved)
    tail = b"".join(struct.pack("<II", *f) for f in free)
    with open(path, "wb") as f:
        f.write(header + area + mask(index) + tail)
    return header, bytes(index), tail


def text_group(items, links=b""):
    texts = scramble([t for _, _, t in items])
    body = struct.pack("<h", len(items))
    for (v1, v2, _), t in zip(items, texts):
        body += struct.pack("<hhh", v1, v2, len(t)) + t
    return body + struct.pack("<h", len(links) // 6) + links


def dos_time(t):
    """The DOS date and time of a local time as zipfile writes them."""
    info = zipfile.ZipInfo("x", date_time=time.localtime(t)[:6])
    info.CRC = info.compress_size = info.file_size = 0
    dostime, dosdate = struct.unpack("<HH", info.FileHeader()[10:14])
    return dosdate << 16 | dostime


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = self.file("t.lbr")

    def tearDown(self):
        self.dir.cleanup()

    def file(self, name, data=None):
        path = os.path.join(self.dir.name, name)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return path

    def ok(self, *args):
        r = run(*args)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        return r.stdout.decode()

    def fails(self, code, *args):
        r = run(*args)
        self.assertEqual((r.returncode, r.stderr.decode().strip()), (1, TEXTS[code]), args)

    def fails_unchanged(self, code, *args):
        before = sha256(self.lib)
        self.fails(code, *args)
        self.assertEqual(sha256(self.lib), before, args)

    def add(self, name, kind, data, *options):
        self.ok("add", self.lib, name, kind, self.file("in", data), *options)


class Acceptance(Case):
    def test_new_user_round(self):
        sh = ('"$R" create "$L" && stat -c %s "$L" && head -c 100 /dev/urandom >"$B" && '
              '"$R" add "$L" foo 8 "$B" && "$R" list "$L" && "$R" del "$L" FOO 8 && '
              'stat -c %s "$L"')
        env = dict(os.environ, R=RESLIB, L=self.lib, B=self.file("b"))
        out = subprocess.run(["bash", "-c", sh], env=env, capture_output=True, check=True)
        self.assertEqual(out.stdout.decode(), "25\nFOO 8 100 0\n25\n")


class Layout(Case):
    def test_libraries_take_the_umask_like_data_files(self):
        for umask, mode in ((0o022, 0o644), (0o002, 0o664), (0o077, 0o600)):
            with self.subTest(umask=oct(umask)):
                path = self.file("u%o.lbr" % umask)
                out = subprocess.run(["sh", "-c", 'umask %o && "$R" create "$L" && '
                                      '"$R" add "$L" J 8 "$B" --journal' % umask],
                                     env=dict(os.environ, R=RESLIB, L=path, B=self.file("b", b"j")),
                                     capture_output=True)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertEqual(os.stat(path).st_mode & 0o777, mode)

    def test_created_libraries(self):
        for options, sig, esize in (([], b"RESLIB\0", 14), (["--help"], b"HLPLIB\0", 6)):
            self.ok("create", self.lib, *options)
            lib = parse(self.lib)
            self.assertEqual((lib["sig"], lib["area"], lib["count"], lib["esize"], lib["free"],
                              lib["trans"], lib["reserved"], lib["size"]),
                             (sig, 25, 0, esize, [], 0, bytes(7), 25))

    def test_records_written_by_the_tool(self):
        self.ok("create", self.lib)
        before = time.time()
        self.add("panel1", 8, b"first body")
        self.add("Меню", 15, b"")
        self.add("bigone", 9, b"x" * 65535)
        self.add("reserved", 11, b"abc", "--max", "65535")
        after = time.time()
        lib = parse(self.lib)
        self.assertEqual([e[1:] for e in lib["entries"]],
                         [("PANEL1", 8), ("МЕНЮ", 15), ("BIGONE", 9), ("RESERVED", 11)])
        recs = lib["records"]
        self.assertEqual([(recs[k]["hsize"], recs[k]["version"], len(recs[k]["data"]))
                          for k in [("PANEL1", 8), ("МЕНЮ", 15), ("BIGONE", 9), ("RESERVED", 11)]],
                         [(8, 0, 10), (8, 0, 0), (8, 0, 65535), (10, 0, 3)])
        self.assertEqual(recs[("PANEL1", 8)]["data"], b"first body")
        self.assertEqual(recs[("PANEL1", 8)]["pos"], 25)
        times = {dos_time(t) for t in range(int(before) - 1, int(after) + 2)}
        for rec in recs.values():
            self.assertIn(rec["time"], times)
        self.assertEqual(lib["size"], lib["end"])
        self.assertEqual(self.ok("list", self.lib),
                         "PANEL1 8 10 0\nМЕНЮ 15 0 0\nBIGONE 9 65535 0\nRESERVED 11 3 0\n")

    def test_library_written_by_hand(self):
        body = os.urandom(70000)
        build(self.lib, [(("ALPHA", 8), b"one", 0, False), (("ALPHA", 9), b"two", 4, False),
                         (("LONGNAME", 12), body, 1, True)],
              reserved=b"\x01\x02\x03\x04\x05\x06\x07")
        self.assertEqual(self.ok("list", self.lib),
                         "ALPHA 8 3 0\nALPHA 9 3 4\nLONGNAME 12 70000 1\n")
        cat = lambda *key: run("cat", self.lib, *key).stdout
        self.assertEqual(cat("alpha", 9), b"two")
        self.assertEqual(cat("ALPHA", 0), b"one")
        self.assertEqual(cat("Alpha", 8), b"one")
        self.assertEqual(cat("longnamexyz", 12), body)
        self.fails(9, "cat", self.lib, "ALPH", 8)
        self.add("gamma", 8, b"g")
        self.assertEqual(parse(self.lib)["reserved"], b"\x01\x02\x03\x04\x05\x06\x07")
        self.assertEqual(cat("LONGNAME", 12), body)

    def test_look_alike_signature(self):
        build(self.lib, [(("X", 8), b"x", 0, False)], sig=LOOK_ALIKE)
        self.assertEqual(self.ok("list", self.lib), "X 8 1 0\n")
        self.add("y", 8, b"yy")
        self.assertEqual(parse(self.lib)["sig"], LOOK_ALIKE)


class Space(Case):
    def setUp(self):
        super().setUp()
        self.ok("create", self.lib)
        for name, size in (("A", 10), ("B", 20), ("C", 30)):
            self.add(name, 8, bytes([65]) * size)

    def test_neighbours_merge_and_the_area_shrinks(self):
        self.ok("del", self.lib, "B", 8)
        self.assertEqual(parse(self.lib)["free"], [(43, 28)])
        self.ok("del", self.lib, "A", 8)
        self.assertEqual(parse(self.lib)["free"], [(25, 46)])
        self.ok("del", self.lib, "C", 8)
        lib = parse(self.lib)
        self.assertEqual((lib["free"], lib["area"], lib["size"]), ([], 25, 25))

    def test_deleting_the_last_record_truncates(self):
        self.ok("del", self.lib, "C", 8)
        lib = parse(self.lib)
        self.assertEqual((lib["area"], lib["free"], lib["size"]), (71, [], 71 + 2 * 14))

    def test_first_fit_takes_a_whole_block_or_its_tail(self):
        self.ok("del", self.lib, "B", 8)
        self.add("D", 8, b"d" * 20, "--max", 20)
        lib = parse(self.lib)
        self.assertEqual((lib["free"], lib["records"][("D", 8)]["pos"]), ([], 43))
        self.ok("del", self.lib, "D", 8)
        self.add("E", 8, b"e" * 5, "--max", 5)
        lib = parse(self.lib)
        self.assertEqual((lib["free"], lib["records"][("E", 8)]["pos"]), ([(43, 15)], 58))
        self.assertEqual(run("cat", self.lib, "C", 8).stdout, b"A" * 30)

    def test_sizes_over_the_limits_add_nothing(self):
        self.ok("del", self.lib, "B", 8)
        self.fails_unchanged(15, "add", self.lib, "big", 8, self.file("in", b"z" * 65536))
        self.fails_unchanged(15, "add", self.lib, "over", 8, self.file("in", b"z" * 21),
                             "--max", 20)
        self.fails_unchanged(15, "add", self.lib, "over", 8, self.file("in", b"z" * 100),
                             "--max", 10)
        self.fails_unchanged(15, "add", self.lib, "v0", 8, self.file("in", b"z" * 65536),
                             "--version", 0)
        self.fails_unchanged(15, "add", self.lib, "v2", 8, self.file("in", b"z" * 11),
                             "--version", 2, "--max", 10)
        self.assertEqual(run("cat", self.lib, "C", 8).stdout, b"A" * 30)

    def test_failures_that_change_nothing(self):
        self.fails_unchanged(10, "add", self.lib, "a", 8, self.file("in", b"again"))
        self.fails_unchanged(9, "del", self.lib, "Z", 8)
        self.fails_unchanged(10, "ren", self.lib, "A", 8, "B")
        self.fails_unchanged(9, "ren", self.lib, "Z", 8, "Y")
        self.fails_unchanged(2, "list", self.file("missing.lbr"))
        self.fails_unchanged(2, "add", self.file("x" * 250 + ".lbr"), "a", 8, self.file("in", b""))

    def test_names_the_index_would_cut_are_refused(self):
        # LONGNAME12 would become LONGNAME and could take another record's place.
        self.add("LONGNAME", 8, b"kept")
        cases = [
            ("add", self.lib, "LONGNAME12", 8, self.file("in", b"x")),
            ("add", self.lib, "LONGNAME12", 8, self.file("in", b"x"), "--version", 1),
            ("del", self.lib, "LONGNAME12", 8),
            ("ren", self.lib, "A", 8, "NINECHARS"),
            ("ren", self.lib, "LONGNAME12", 8, "Z"),
        ]
        for args in cases:
            with self.subTest(args=args):
                before = sha256(self.lib)
                r = run(*args)
                self.assertEqual(r.returncode, 1)
                self.assertIn("is longer than 8 characters", r.stderr.decode())
                self.assertEqual(sha256(self.lib), before)
        self.assertEqual(run("cat", self.lib, "LONGNAME", 8).stdout, b"kept")
        self.add("EIGHTCHR", 8, b"fits")
        self.assertIn("EIGHTCHR 8 4 0", self.ok("list", self.lib))

    def test_rename_keeps_kind_and_data(self):
        self.ok("ren", self.lib, "b", 8, "bee")
        self.assertEqual(self.ok("list", self.lib), "A 8 10 0\nBEE 8 20 0\nC 8 30 0\n")
        self.assertEqual(run("cat", self.lib, "BEE", 8).stdout, b"A" * 20)

    def test_streams_carry_their_version(self):
        body = os.urandom(70000)
        self.add("S1", 9, body, "--version", 3)
        self.add("S2", 9, b"short", "--version", 5, "--max", 5)
        self.assertEqual(self.ok("list", self.lib).splitlines()[3:],
                         ["S1 9 70000 3", "S2 9 5 5"])
        recs = parse(self.lib)["records"]
        self.assertEqual((recs[("S1", 9)]["hsize"], recs[("S2", 9)]["hsize"]), (10, 8))
        self.assertEqual(run("cat", self.lib, "S1", 9).stdout, body)

    def test_a_writer_holds_the_file(self):
        with open(self.lib, "rb+") as f:
            fcntl.fcntl(f, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, 0, 0, 0))
            self.fails_unchanged(19, "add", self.lib, "Q", 8, self.file("in", b"q"))
            self.assertEqual(self.ok("list", self.lib), "A 8 10 0\nB 8 20 0\nC 8 30 0\n")

    def test_journaled_changes_leave_no_journal(self):
        self.add("J", 8, b"journaled", "--journal")
        self.assertFalse(os.path.exists(self.file("t.ltr")))
        self.fails_unchanged(10, "add", self.lib, "J", 8, self.file("in", b"x"), "--journal")
        self.assertFalse(os.path.exists(self.file("t.ltr")))
        lib = parse(self.lib)
        self.assertEqual((lib["trans"], lib["count"]), (0, 4))


class Journal(Case):
    """An unfinished change: the header's flag set, the catalogue as it was in
    the journal, the file's catalogue already changed."""

    def setUp(self):
        super().setUp()
        header, index, tail = build(self.lib, [(("OLD", 8), b"old body", 0, False)])
        self.journal = self.file("t.ltr", header + index + tail)
        build(self.lib, [(("OLD", 8), b"old body", 0, False), (("NEW", 8), b"new", 0, False)],
              trans=1)

    def test_a_reader_takes_the_journal_and_writes_nothing(self):
        lib, journal = sha256(self.lib), sha256(self.journal)
        self.assertEqual(self.ok("list", self.lib), "OLD 8 8 0\n")
        self.assertEqual(run("cat", self.lib, "OLD", 8).stdout, b"old body")
        self.fails(9, "cat", self.lib, "NEW", 8)
        self.assertEqual((sha256(self.lib), sha256(self.journal)), (lib, journal))

    def test_a_writer_rolls_back(self):
        self.add("third", 8, b"3")
        self.assertFalse(os.path.exists(self.journal))
        lib = parse(self.lib)
        self.assertEqual((lib["trans"], [e[1] for e in lib["entries"]]), (0, ["OLD", "THIRD"]))

    def test_a_flag_without_journal_stays(self):
        os.unlink(self.journal)
        self.assertEqual(self.ok("list", self.lib), "OLD 8 8 0\nNEW 8 3 0\n")
        self.add("third", 8, b"3")
        self.assertEqual(parse(self.lib)["trans"], 1)

    def test_a_journal_that_cannot_be_read(self):
        self.file("t.ltr", b"RESLIB\0short")
        self.fails_unchanged(18, "list", self.lib)
        self.fails_unchanged(18, "add", self.lib, "third", 8, self.file("in", b"3"))


class Help(Case):
    def test_the_help_option_on_either_side_of_the_name(self):
        for options in (("--help", self.lib), (self.lib, "--help")):
            with self.subTest(options=options):
                if os.path.exists(self.lib):
                    os.remove(self.lib)
                self.ok("create", *options)
                self.assertEqual(parse(self.lib)["sig"], b"HLPLIB\0")

    def test_topics_round_trip(self):
        self.ok("create", self.lib, "--help")
        lines = "1\t2\tПервая строка\n-3\t4\t\n5\t-6\tsecond line\n"
        self.ok("addtopic", self.lib, 7, self.file("topic.txt", lines.encode()))
        self.assertEqual(self.ok("topic", self.lib, 7), lines)
        lib = parse(self.lib)
        self.assertEqual((lib["sig"], lib["esize"], lib["entries"][0][1]), (b"HLPLIB\0", 6, 7))
        self.assertEqual(self.ok("list", self.lib), "7 %d\n" % len(lib["records"][(7,)]["data"]))
        texts = ["Первая строка".encode("cp866"), b"", b"second line"]
        expected = text_group([(1, 2, texts[0]), (-3, 4, b""), (5, -6, texts[2])])
        self.assertEqual(lib["records"][(7,)]["data"], expected)

    def test_topic_written_by_hand(self):
        body = text_group([(10, 20, b"abcdefghij"), (0, 0, b""), (1, 1, b"klm")], b"L" * 12)
        build(self.lib, [(3, body, 0, False)], sig=b"HLPLIB\0", esize=6)
        self.assertEqual(self.ok("topic", self.lib, 3), "10\t20\tabcdefghij\n0\t0\t\n1\t1\tklm\n")
        self.fails(9, "topic", self.lib, 4)


class KilledWrites(Case):
    """reslib add killed with SIGKILL while it writes a large record, no
    journal: the library still reads, with every record it had, and a later
    add works on it."""

    def test_kill_loop(self):
        self.ok("create", self.lib)
        kept = {"K%d" % i: os.urandom(1000 + i) for i in range(8)}
        for name, data in kept.items():
            self.add(name, 8, data)
        body = self.file("big", os.urandom(24 << 20))
        for n in range(10):
            with self.subTest(kill=n):
                start = os.stat(self.lib).st_size
                # Killed once the file has grown by a share of the body: the
                # record's bytes are being written.
                mark = start + (n + 1) * (2 << 20)
                args = ["add", self.lib, "BIG%d" % n, 8, body, "--version", 1,
                        "--max", 24 << 20]
                proc = subprocess.Popen([RESLIB, *map(str, args)], stderr=subprocess.DEVNULL)
                while proc.poll() is None and os.stat(self.lib).st_size < mark:
                    pass
                proc.kill()
                proc.wait()
                listed = self.ok("list", self.lib)
                for name, data in kept.items():
                    self.assertIn("%s 8 %d 0" % (name, len(data)), listed)
                    self.assertEqual(run("cat", self.lib, name, 8).stdout, data)
                later = "L%d" % n
                self.add(later, 8, b"later")
                kept[later] = b"later"
                if "BIG%d " % n in listed:
                    self.assertEqual(run("cat", self.lib, "BIG%d" % n, 8).stdout, read(body))
                    self.ok("del", self.lib, "BIG%d" % n, 8)


class BadInput(Case):
    def setUp(self):
        super().setUp()
        build(self.lib, [(("A", 8), b"alpha", 0, False), (("B", 8), b"beta", 0, False)])

    def test_damaged_files_give_codes(self):
        raw = read(self.lib)
        entry_b = parse(self.lib)["area"] + 14
        cases = [
            ("other signature", raw.replace(b"RESLIB", b"RESLIX", 1), 3, ["list"]),
            ("entry size", raw[:13] + struct.pack("<H", 13) + raw[15:], 3, ["list"]),
            ("truncated header", raw[:10], 6, ["list"]),
            ("truncated index", raw[:-3], 6, ["list"]),
            ("count beyond the file", raw[:11] + struct.pack("<H", 60000) + raw[13:], 6, ["list"]),
            ("free list beyond the file", raw[:15] + struct.pack("<H", 9) + raw[17:], 6,
             ["add", "X", 8, self.file("in", b"x")]),
            ("area end beyond the file", raw[:7] + struct.pack("<I", 1 << 30) + raw[11:], 6,
             ["list"]),
            ("record beyond the area", raw[:25] + struct.pack("<H", 9999) + raw[27:], 13,
             ["cat", "A", 8]),
            ("entry beyond the area", raw[:entry_b] + mask(struct.pack("<I", 200)) + raw[entry_b + 4:], 13,
             ["cat", "B", 8]),
            # A writer takes no catalogue that names space outside the area.
            ("entry beyond the area, written", raw[:entry_b] + mask(struct.pack("<I", 200)) +
             raw[entry_b + 4:], 6, ["add", "X", 8, self.file("in", b"x")]),
        ]
        for name, data, code, cmd in cases:
            with self.subTest(name):
                self.file("t.lbr", data)
                self.fails_unchanged(code, cmd[0], self.lib, *cmd[1:])

    def test_damaged_text_groups(self):
        cases = [
            ("negative count", struct.pack("<h", -1)),
            ("count beyond the data", struct.pack("<h", 500) + b"\0" * 10),
            ("length beyond the data", struct.pack("<hhhh", 1, 0, 0, 300) + b"abc"),
            ("negative length", struct.pack("<hhhh", 1, 0, 0, -2) + b"abc" + struct.pack("<h", 0)),
            ("links beyond the data", struct.pack("<hh", 0, 40) + b"L" * 6),
            ("no link count", struct.pack("<hhhh", 1, 0, 0, 1) + b"a"),
        ]
        for name, body in cases:
            with self.subTest(name):
                build(self.lib, [(1, body, 0, False)], sig=b"HLPLIB\0", esize=6)
                self.fails_unchanged(13, "topic", self.lib, 1)


if __name__ == "__main__":
    unittest.main()
