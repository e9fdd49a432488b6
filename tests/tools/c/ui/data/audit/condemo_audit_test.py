"""Audit journals through condemo as programs write them: the chain that
condemo's dump shows is recomputed here with zlib and struct, one-byte
damage is found where it is, and parallel writer processes, outside and
inside transactions, leave a whole chain of exactly the records written."""
import os
import struct
import subprocess
import tempfile
import threading
import unittest
import zlib

CONDEMO = os.environ.get("CONDEMO", "condemo")
HEAD = struct.Struct("<IIH4x6sHH13sH12xIIHH")
CRC_AT = 51


def condemo(*args, cwd=None):
    done = subprocess.run([CONDEMO, *args], capture_output=True, text=True, check=False, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


def dump(path):
    """Records in physical order: (position, bytes)."""
    code, out, err = condemo("dump", path)
    assert code == 0, err
    rows = []
    for line in out.splitlines():
        pos, _, hexbytes = line.partition(" ")
        rows.append((int(pos), bytes.fromhex(hexbytes)))
    return rows


class Record:
    def __init__(self, pos, raw):
        self.pos, self.raw = pos, raw
        (self.date, self.time, self.word1, self.mac, self.kind, self.word3, self.name,
         self.word2, self.crc, self.seq, self.len1, self.len2) = HEAD.unpack_from(raw)
        self.first = raw[63:63 + self.len1]
        self.second = raw[63 + self.len1:63 + self.len1 + self.len2]


def records(path):
    return [Record(pos, raw) for pos, raw in dump(path)]


def chain_errors(recs):
    """Recomputes the chain in sequence order; the sequence numbers of the
    records that do not match, and whether the numbers run 1..N."""
    recs = sorted(recs, key=lambda r: r.seq)
    broken, previous = [], 0
    for r in recs:
        zeroed = r.raw[:CRC_AT] + struct.pack("<I", previous) + r.raw[CRC_AT + 4:]
        if zlib.crc32(zeroed) != r.crc:
            broken.append(r.seq)
        previous = zlib.crc32(r.raw)
    return broken, [r.seq for r in recs] == list(range(1, len(recs) + 1))


class AuditJournal(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.journal = os.path.join(self.dir, "j.dbt")
        self.assertEqual(condemo("audit-create", self.journal)[0], 0)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, *args):
        code, out, err = condemo("audit-write", self.journal, *args, cwd=self.dir)
        self.assertEqual((code, out), (0, ""), err)

    def test_every_mode_is_laid_out_and_chained(self):
        demo = os.path.join(self.dir, "d")
        self.assertEqual(condemo("mkdemo", demo, "3")[0], 0)
        affected = os.path.join(demo, "demo.dbt")
        first_record = dump(affected)[0][1]
        cases = [  # kind, text, with the affected file, first part, second part
            ("2", "x", True, first_record, b""),
            ("4", "x", True, first_record, b""),
            ("3", "changed", True, first_record, b"changed"),
            ("1000", "Вход", False, "Вход".encode("cp866") + b"\0", b""),
            ("1007", "operator 12 station 3", False, b"operator 12 station 3\0", b""),
            ("1000", "", False, b"\0", b""),
        ]
        for kind, text, with_file, *_ in cases:
            self.write(kind, text, *(["--file", affected] if with_file else []))
        recs = sorted(records(self.journal), key=lambda r: r.seq)
        self.assertEqual(len(recs), len(cases))
        for r, (kind, _, with_file, first, second) in zip(recs, cases):
            with self.subTest(kind=kind):
                self.assertEqual(r.kind, int(kind))
                self.assertEqual((r.first, r.second), (first, second))
                self.assertEqual(len(r.raw), 63 + len(first) + len(second))
                self.assertEqual(r.name, (b"demo.dbt" if with_file else b"").ljust(13, b"\0"))
                self.assertEqual(r.mac, bytes(6), "no station hook: no MAC")
                self.assertEqual((r.word1, r.word2, r.word3), (0, 0, 0))
        self.assertEqual(chain_errors(recs), ([], True))
        self.assertEqual(condemo("audit-check", self.journal)[:2], (0, "whole\n"))

    def test_a_long_affected_name_fills_its_field_without_terminator(self):
        demo = os.path.join(self.dir, "d")
        self.assertEqual(condemo("mkdemo", demo, "1")[0], 0)
        longer = os.path.join(demo, "accounts-2024.dbt")
        os.rename(os.path.join(demo, "demo.dbt"), longer)
        self.write("2", "x", "--file", longer)
        self.assertEqual(records(self.journal)[0].name, b"accounts-2024")

    def test_one_changed_byte_is_found_where_the_chain_shows_it(self):
        for i in range(5):
            self.write("1002", f"step {i + 1}")
        self.assertEqual(chain_errors(records(self.journal)), ([], True))
        with open(self.journal, "rb") as f:
            pristine = f.read()
        # seq patched, offset, where the check stops: the first record is
        # never verified itself, so its damage shows at the next one.
        cases = [(1, 64, 2), (3, 64, 3), (3, 24, 3), (3, CRC_AT, 3), (5, 0, 5), (5, 66, 5)]
        for seq, offset, at in cases:
            with self.subTest(seq=seq, offset=offset):
                with open(self.journal, "wb") as f:
                    f.write(pristine)
                for suffix in ("-wal", "-shm"):
                    if os.path.exists(self.journal + suffix):
                        os.remove(self.journal + suffix)
                pos = {r.seq: r.pos for r in records(self.journal)}[seq]
                self.assertEqual(condemo("rec-patch", self.journal, str(pos), str(offset),
                                         "0x41")[0], 0)
                self.assertEqual(condemo("audit-check", self.journal)[:2],
                                 (1, f"broken at {at}\n"))
                self.assertIn(at, chain_errors(records(self.journal))[0])

    def test_parallel_writers_leave_one_whole_chain(self):
        with open(os.path.join(self.dir, "ktreq.ini"), "w", encoding="ascii") as f:
            f.write("REPCOUNT=100000\nSLEEPTIME=1\n")
        count = 200
        for writers, transaction in [(2, False), (4, False), (2, True), (4, True)]:
            with self.subTest(writers=writers, transaction=transaction):
                os.remove(self.journal)
                self.assertEqual(condemo("audit-create", self.journal)[0], 0)
                failures = []

                def writer(n):
                    for i in range(count):
                        got = condemo("audit-write", self.journal, "1002", f"w{n} {i}",
                                      *(["--trn"] if transaction else []), cwd=self.dir)
                        if got[0] != 0:
                            failures.append(got)

                threads = [threading.Thread(target=writer, args=(n,)) for n in range(writers)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                self.assertEqual(failures, [])
                recs = records(self.journal)
                self.assertEqual(len(recs), writers * count)
                self.assertEqual(chain_errors(recs), ([], True))
                texts = sorted(r.first for r in recs)
                self.assertEqual(texts, sorted(f"w{n} {i}\0".encode() for n in range(writers)
                                               for i in range(count)))
                self.assertEqual(condemo("audit-check", self.journal)[:2], (0, "whole\n"))
                self.assertEqual(condemo("count", self.journal)[:2],
                                 (0, f"{writers * count}\n"))

    def test_bad_requests_write_nothing(self):
        self.write("1000", "kept")
        cases = [  # arguments, output
            (["77", "x"], "status 1\n"),
            (["1000", "x" * 16384], "status 22\n"),
            (["3", "y" * 16385], "status 22\n"),
        ]
        for args, out in cases:
            with self.subTest(args=args[0]):
                code, got, err = condemo("audit-write", self.journal, *args, cwd=self.dir)
                self.assertEqual((code, got), (1, out), err)
        self.assertEqual(len(records(self.journal)), 1)
        code, out, _ = condemo("audit-write", os.path.join(self.dir, "none.dbt"), "1000", "x")
        self.assertEqual((code, out), (1, "status 12\n"))

    def test_the_longest_text_is_stored_whole(self):
        self.write("1000", "z" * 16383)
        (r,) = records(self.journal)
        self.assertEqual((r.len1, r.first), (16384, b"z" * 16383 + b"\0"))


if __name__ == "__main__":
    unittest.main()
