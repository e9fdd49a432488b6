#!/usr/bin/env python3
"""Walks a compiled module file (".ktm", format KTLT) from its layout alone.

    ktmcheck.py FILE...

Reads every section in file order with struct, follows the body's record
tree by its codes and counts, and checks the header against what it found:
the offsets of the sections, the body size and record count, the string
area's size and entries, the string constant total, the reference count
(the symbol records plus the external references) and every string and
reference index.  Prints "FILE: ok" or "FILE: <what is wrong>"; exits 1
when a file is wrong.
"""
import struct
import sys

SIZES = [19, 19, 20, 19, 22, 20, 18, 21, 5, 5, 9, 4, 11, 3, 7, 4,
         13, 15, 30, 24, 12, 17, 26, 27, 15, 12, 17, 20, 17, 24, 18, 18]
# Symbol record code -> symbol kind.
KINDS = {16: 1, 17: 2, 18: 3, 19: 4, 20: 7, 21: 8, 22: 10, 23: 12, 24: 13,
         25: 14, 26: 15, 27: 5, 28: 6}
LITERALS = {1, 2, 3, 6, 27, 28, 29}
STRING, NUMERIC = 6, 28


class Bad(Exception):
    pass


class Walker:
    def __init__(self, body, strings):
        self.b = body
        self.pos = 0
        self.records = 0
        self.symbols = 0
        self.string_total = 0
        self.strings = strings
        self.string_refs = []
        self.refs = []

    def take(self, n):
        if self.pos + n > len(self.b):
            raise Bad("a record crosses the body's end at %d" % self.pos)
        r = self.b[self.pos:self.pos + n]
        self.pos += n
        return r

    def record(self, allowed):
        if self.pos >= len(self.b):
            raise Bad("the body ends where a record is due")
        code = self.b[self.pos]
        if code not in allowed:
            raise Bad("record %d at %d where %s belong" % (code, self.pos, sorted(allowed)))
        self.records += 1
        return code, self.take(SIZES[code])

    def i16(self, r, at):
        return struct.unpack_from("<h", r, at)[0]

    def s(self, r, at):
        self.string_refs.append(self.i16(r, at))

    def ref(self, r, at):
        self.refs.append(self.i16(r, at))

    def symbol(self, allowed):
        code, r = self.record(allowed)
        self.symbols += 1
        if r[3] != KINDS[code]:
            raise Bad("symbol record %d holds kind %d" % (code, r[3]))
        self.s(r, 1)
        self.ref(r, 8)
        if code in (16, 17, 24):
            self.ref(r, 11)
        if code in (21, 26, 27, 28):
            self.s(r, 15)
        if code in (26,):
            self.s(r, 13)
        if code in (27, 28):
            self.s(r, 10)
        if code == 25:
            self.ref(r, 10)
        if code in (18, 19, 22, 23):
            self.scope(code, r)
        return code, r

    def cell(self):
        c = self.take(11)
        self.records += 1
        if c[0] not in LITERALS:
            raise Bad("a value cell of type %d" % c[0])
        if c[0] == STRING:
            self.s(c, 1)
            index = self.i16(c, 1)
            text = self.strings[index][0] if 0 <= index < len(self.strings) else b""
            self.string_total += len(text) + 5
        if c[0] == NUMERIC:
            if c[1:] != b"7878787878":
                raise Bad("a NUMERIC cell without its marker")
            self.take(16)

    def scope(self, code, r):
        locals_, members = self.i16(r, 10), self.i16(r, 12)
        body, errors = self.i16(r, 17), self.i16(r, 21)
        self.ref(r, 15)
        self.ref(r, 19)
        if code == 22:
            self.ref(r, 24)
        if code == 18:
            self.s(r, 28)
            for _ in range(self.i16(r, 24)):
                self.symbol({16})
                self.cell()
            for _ in range(self.i16(r, 26)):
                self.symbol(set(KINDS) - {17, 18, 23, 24, 25})
        for _ in range(members):
            self.symbol(set(KINDS) - {18})
        for _ in range(locals_):
            self.symbol(set(KINDS) - {18})
        for _ in range(body + errors):
            self.statement()

    def statement(self, allowed=None):
        code, r = self.record(allowed or (set(range(8)) | {29, 30, 31}))
        self.ref(r, 4)
        if code in (0, 3) and r[18]:
            self.tree()
        elif code == 1 and r[18]:
            self.statement({7})
        elif code == 2:
            for _ in range(self.i16(r, 18)):
                self.statement({7})
        elif code == 4:
            for _ in range(self.i16(r, 18)):
                _, t = self.record({13})
                self.s(t, 1)
            for _ in range(self.i16(r, 20)):
                _, a = self.record({14})
                if a[1]:
                    self.tree()
        elif code == 5:
            for _ in range(self.i16(r, 18)):
                _, item = self.record({15})
                self.ref(item, 2)
                if item[1]:
                    self.tree()
        elif code == 7:
            if r[18]:
                self.tree()
            for _ in range(self.i16(r, 19)):
                self.statement()
        elif code == 29:
            for k in range(4):
                if r[18 + k]:
                    self.tree()
            for _ in range(self.i16(r, 22)):
                self.statement()

    def tree(self):
        code, r = self.record({8, 9, 10})
        if r[2] != code - 8:
            raise Bad("node record %d holds node kind %d" % (code, r[2]))
        if code == 8:
            self.tree()
            self.tree()
        elif code == 9:
            self.tree()
        else:
            self.ref(r, 5)
            for _ in range(self.i16(r, 7)):
                sc, sel = self.record({11, 12})
                if sc == 11:
                    self.s(sel, 2)
                elif sel[3]:
                    self.tree()


def name_record(data, at):
    (n,) = struct.unpack_from("<h", data, at)
    if n < 1 or n > 260 or at + 2 + n > len(data) or data[at + 1 + n] != 0:
        raise Bad("a bad name record at %d" % at)
    return at + 2 + n


def check(data):
    if len(data) < 46:
        raise Bad("shorter than the header")
    (sig, major, minor, records, refs, nstrings, string_size, imports, nexts,
     body_size, string_total, strings_at, imports_at, exts_at, body_at) = struct.unpack_from(
        "<4sBBIhhIhhIIIIII", data, 0)
    if sig != b"KTLT" or (major, minor) != (1, 4):
        raise Bad("signature or version %r %d.%d" % (sig, major, minor))
    at = name_record(data, 46)
    if imports_at != at:
        raise Bad("imports at %d, header says %d" % (at, imports_at))
    for _ in range(imports):
        at = name_record(data, at) + 4
    if body_at != at:
        raise Bad("body at %d, header says %d" % (at, body_at))
    body = data[at:at + body_size]
    at += body_size
    if strings_at != at:
        raise Bad("strings at %d, header says %d" % (at, strings_at))
    area = data[at:at + string_size]
    parts = area.split(b"\0")
    if len(area) != string_size or parts[-1] != b"" or len(parts) - 1 != 2 * nstrings:
        raise Bad("the string area is not %d text and spelling pairs" % nstrings)
    strings = [(parts[2 * i], parts[2 * i + 1]) for i in range(nstrings)]
    if len(set(t for t, _ in strings)) != nstrings or any(not t for t, _ in strings):
        raise Bad("a string entry is empty or repeated")
    at += string_size
    if exts_at != at or len(data) != at + 7 * nexts:
        raise Bad("external references at %d (%d bytes left), header says %d" %
                  (at, len(data) - at, exts_at))
    w = Walker(body, strings)
    w.symbol({18})
    if w.pos != len(body):
        raise Bad("%d bytes after the module record" % (len(body) - w.pos))
    if w.records != records:
        raise Bad("%d records, header says %d" % (w.records, records))
    if w.string_total != string_total:
        raise Bad("string constants total %d, header says %d" % (w.string_total, string_total))
    if w.symbols + nexts != refs:
        raise Bad("%d symbols and %d external references, header says %d references" %
                  (w.symbols, nexts, refs))
    for k in range(nexts):
        index, kind, name, cls = struct.unpack_from("<hBhh", data, at + 7 * k)
        if not w.symbols <= index < refs or kind not in (1, 2, 3) or (kind == 2) != (cls != -1):
            raise Bad("external reference %d: index %d kind %d class %d" % (k, index, kind, cls))
        w.string_refs += [name, cls]
    for i in w.string_refs:
        if not -1 <= i < nstrings:
            raise Bad("string index %d of %d" % (i, nstrings))
    for i in w.refs:
        if not -1 <= i < refs:
            raise Bad("reference index %d of %d" % (i, refs))


def main(paths):
    status = 0
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        try:
            check(data)
            print("%s: ok" % path)
        except (Bad, struct.error, IndexError) as e:
            print("%s: %s" % (path, e))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]) if len(sys.argv) > 1 else 2)
