#!/usr/bin/env python3
"""Writes the tools resource library "tools.lbr" through reslib from the
panel bodies below: usage toolslbr.py RESLIB OUT.

SHOWREG (kind 11): the list of the registered users, a list body of
content version 0 whose six display-only columns are, in this order, the
user number, the date and time of the registration, the MAC text, the
program's part and the marker of the own row, all texts the list makes
for each row.  Texts are CP866."""
import os
import struct
import subprocess
import sys
import tempfile

KIND_BROWSER = 11
FT_STRING = 7
SHOWN = 2
NO_FIELD = 255


def raw(text):
    return text.encode("cp866") + b"\0" if text else b""


def counted(text):
    data = raw(text)
    return bytes([len(data)]) + data


def list_body(status, title, rect, rows, row_at, columns):
    """columns: (title, x, width, type, length), x within the row."""
    x1, _y1, x2, _y2 = rect
    row_x, row_y = row_at
    row_width = x2 - x1 - 2
    labels = b""
    label_bytes = 0
    for caption, x, _width, _type, _length in columns:
        data = raw(caption)
        labels += struct.pack("<HbbBB", 0x1E, row_x + x, row_y - 1, 0, len(data)) + data
        label_bytes += len(data)
    fields = b""
    for _caption, x, width, vtype, length in columns:
        fields += struct.pack("<BHBhbbbbBBBBhBB", SHOWN, 0, vtype, length, x, 0, width, 1,
                              NO_FIELD, NO_FIELD, NO_FIELD, NO_FIELD, 0, 1, 0)
    text_size = len(raw(status)) + len(raw(title)) + label_bytes
    header = struct.pack("<HBBBBbbbbhBhbbbbh", 0x0102, len(columns), len(columns), 0,
                         len(columns), *rect, 0, NO_FIELD, rows, row_x, row_y, row_width, 1,
                         text_size)
    return header + counted(status) + counted(title) + labels + fields


RECORDS = [
    ("SHOWREG", KIND_BROWSER, list_body(
        " ~Esc~ Выход ", " Зарегистрированные пользователи ", (1, 2, 78, 22), 16, (1, 3), [
            ("Номер", 0, 5, FT_STRING, 8),
            ("Дата", 6, 10, FT_STRING, 16),
            ("Время", 17, 8, FT_STRING, 16),
            ("MAC-адрес", 26, 12, FT_STRING, 18),
            ("Программа", 39, 30, FT_STRING, 118),
            ("", 70, 3, FT_STRING, 8),
        ])),
]


def main():
    reslib, out = sys.argv[1], sys.argv[2]
    partial = out + ".new"
    if os.path.exists(partial):
        os.remove(partial)
    subprocess.run([reslib, "create", partial], check=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, kind, body in RECORDS:
            source = os.path.join(tmp, name)
            with open(source, "wb") as f:
                f.write(body)
            subprocess.run([reslib, "add", partial, name, str(kind), source], check=True)
    os.replace(partial, out)


if __name__ == "__main__":
    main()
