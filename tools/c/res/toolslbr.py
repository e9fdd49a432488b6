#!/usr/bin/env python3
"""Writes the tools resource library "tools.lbr" through reslib from the
panel bodies below: usage toolslbr.py RESLIB OUT.

SHOWREG (kind 11): the list of the registered users, a list body of
content version 0 whose six display-only columns are, in this order, the
user number, the date and time of the registration, the MAC text, the
program's part and the marker of the own row, all texts the list makes
for each row.

L_TYPEAC (kind 11): the type lists, letter and name, texts the lists make
for each row.  L_MON2 (kind 12): the subsystem monitor, an array list of
type records whose one column is the record's name.  S_SEQNS (kind 11):
the escape sequences, code, name and sequence, editable columns over the
record.  L_NMALG (kind 11): the algorithm pick list, the name column.
L_BNKMSG (kind 11): the user messages of a message file, number and
text, texts the list makes for each row.  S_FHIST (kind 11): the file
chooser's history, one column of the file name as wide as the row.
L_ITEM (kind 11): the operator items, number and name.  L_MENUOP (kind
11): an operator's menu entries, entry number and name.
Texts are CP866."""
import os
import struct
import subprocess
import sys
import tempfile

KIND_BROWSER = 11
KIND_ARRAY_LIST = 12
FT_STRING = 7
EDITED = 1
SHOWN = 2
NO_FIELD = 255


def raw(text):
    return text.encode("cp866") + b"\0" if text else b""


def counted(text):
    data = raw(text)
    return bytes([len(data)]) + data


def list_body(status, title, rect, rows, row_at, columns):
    """columns: (title, x, width, type, length[, kind]), x within the row;
    the kind is SHOWN unless given."""
    x1, _y1, x2, _y2 = rect
    row_x, row_y = row_at
    row_width = x2 - x1 - 2
    labels = b""
    label_bytes = 0
    for caption, x, *_rest in columns:
        data = raw(caption)
        labels += struct.pack("<HbbBB", 0x1E, row_x + x, row_y - 1, 0, len(data)) + data
        label_bytes += len(data)
    fields = b""
    for _caption, x, width, vtype, length, *kind in columns:
        fields += struct.pack("<BHBhbbbbBBBBhBB", kind[0] if kind else SHOWN, 0, vtype, length,
                              x, 0, width, 1,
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
    ("L_TYPEAC", KIND_BROWSER, list_body(
        " ~F1~ Помощь ~Enter~ Выбор ~Esc~ Выход", " Типы ", (20, 4, 69, 17), 10, (1, 3), [
            ("Тип", 0, 3, FT_STRING, 2),
            ("Наименование", 4, 42, FT_STRING, 80),
        ])),
    ("L_MON2", KIND_ARRAY_LIST, list_body(
        " ~F1~ Помощь ~Enter~ Выбор ~Esc~ Выход", " Монитор выбора подсистем ", (20, 4, 69, 16),
        10, (1, 2), [
            ("Подсистема", 0, 46, FT_STRING, 79),
        ])),
    ("S_SEQNS", KIND_BROWSER, list_body(
        " ~F1~ Помощь ~F9~ Новая ~F8~ Удалить ~Esc~ Выход", " Управляющие последовательности ",
        (1, 2, 78, 21), 15, (1, 3), [
            ("Код", 0, 14, FT_STRING, 15, EDITED),
            ("Наименование", 15, 25, FT_STRING, 60, EDITED),
            ("Последовательность", 41, 34, FT_STRING, 160, EDITED),
        ])),
    ("L_NMALG", KIND_BROWSER, list_body(
        " ~F1~ Помощь ~Enter~ Выбор ~Esc~ Выход", " Алгоритмы ", (25, 6, 68, 18), 9, (1, 3), [
            ("Алгоритм", 0, 40, FT_STRING, 41),
        ])),
    ("L_BNKMSG", KIND_BROWSER, list_body(
        " ~F1~ Помощь ~Enter~ Выбор ~Esc~ Выход", " Сообщения ", (2, 3, 77, 20), 14, (1, 3), [
            ("Номер", 0, 6, FT_STRING, 8),
            ("Текст", 7, 66, FT_STRING, 256),
        ])),
    ("L_ITEM", KIND_BROWSER, list_body(
        " ~Enter~ Выбор ~Esc~ Выход", " Пункты меню ", (10, 4, 69, 18), 10, (1, 3), [
            ("Номер", 0, 6, FT_STRING, 8),
            ("Наименование", 7, 49, FT_STRING, 62),
        ])),
    ("L_MENUOP", KIND_BROWSER, list_body(
        " ~Enter~ Выбор ~Esc~ Выход", " Меню операциониста ", (10, 4, 69, 18), 10, (1, 3), [
            ("Номер", 0, 6, FT_STRING, 8),
            ("Наименование", 7, 49, FT_STRING, 82),
        ])),
    ("S_FHIST", KIND_BROWSER, list_body(
        " ~Enter~ Выбор ~Esc~ Выход", " Последние файлы ", (4, 5, 75, 17), 11, (1, 1), [
            ("", 0, 69, FT_STRING, 260),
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
