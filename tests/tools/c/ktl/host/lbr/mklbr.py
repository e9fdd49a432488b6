"""Panel libraries for the script host's tests.

mklbr.py RESLIB LIST DIR: every "LIB NAME" of the structure list (the
format of the test host's --lbr list) becomes DIR/NAME.lbr, each "STRUCT"
a panel resource (kind 8, content version 1) of one text label,
"Форма", and input fields without
values of their own that carry the type and length of the "FIELD NAME
TYPE LEN [DEC]" lines (a numeric field's length word holds DEC) and the
name as the field's text ("+" in a name stands for a space); a last word
"kind=K" gives the field's kind byte.  "BAR X Y W H" lines add items of
kind 255 (the areas of scrolls) after the fields.  "MENU NAME"
lines make a menu resource (kind 15, content version 0) of one pull-down,
"POPUP TEXT", with the commands of the "COMMAND TEXT NUMBER" lines."""

import os
import struct
import subprocess
import sys


def raw(s):
    return s.encode("cp866") + b"\0" if s else b""


def text(s):
    data = raw(s)
    return bytes([len(data)]) + data


def panel(fields, bars=()):
    status, title = "Статус", "Панель"
    label = raw("Форма")
    items = struct.pack("<HbbBB", 0x1F, 30, 1, 0, len(label)) + label
    texts = len(raw(status)) + len(raw(title)) + len(label)
    for i, (name, vtype, length, dec, kind) in enumerate(fields):
        value = raw(name.replace("+", " "))
        word = dec if vtype == 25 and dec is not None else length
        items += struct.pack("<BHBhbbbbBBBBhBBBBIH", kind, 0x1F, vtype, word, 2, 1 + i, 20, 1,
                             255, 255, 255, 255, 0, 1, len(value), 0, 0, 0, 0) + value
        texts += len(value)
    for x, y, w, h in bars:
        items += struct.pack("<BHBhbbbbBBBBhBBBBIH", 255, 0x1F, 0, 0, x, y, w, h,
                             255, 255, 255, 255, 0, 1, 0, 0, 0, 0, 0)
    # Style 0x100000: the value texts are read although the fields have none.
    count = len(fields) + len(bars)
    head = struct.pack("<HBBBBbbbbhBhbbbbhI", 0x0102, count, 1, 0, 1, 5, 3, 60, 6 + count,
                       0, 0, 0, 0, 0, 0, 0, texts, 0x100000)
    return text(" ") + head + text(status) + text("") + text(title) + items


def counted(data):
    return struct.pack("<h", len(data)) + data


def menu(popup_text, commands):
    items = b""
    texts = [popup_text]
    for text_, number in commands:
        items += struct.pack("<HH", 1, 0) + counted(text_.encode("cp866")) + counted(b"")
        items += struct.pack("<H", number)
        texts.append(text_)
    pull = struct.pack("<HH", 2, 0) + counted(popup_text.encode("cp866")) + counted(b"")
    pull += struct.pack("<H", len(commands)) + items
    size = sum(len(t.encode("cp866")) + 1 for t in texts)
    return struct.pack("<B", 0) + struct.pack("<HHH", 1 + len(commands), size, 1) + pull


def main(reslib, listing, folder):
    libs = []
    menus = []
    for line in open(listing, encoding="utf-8"):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "LIB":
            libs.append((words[1], []))
            menus.append([])
        elif words[0] == "MENU":
            menus[-1].append((words[1], "", []))
        elif words[0] == "POPUP":
            name, _, commands = menus[-1][-1]
            menus[-1][-1] = (name, words[1].replace("+", " "), commands)
        elif words[0] == "COMMAND":
            menus[-1][-1][2].append((words[1].replace("+", " "), int(words[2])))
        elif words[0] == "STRUCT":
            libs[-1][1].append((words[1], [], []))
        elif words[0] == "FIELD":
            kind = 1
            if words[-1].startswith("kind="):
                kind = int(words.pop()[5:])
            dec = int(words[4]) if len(words) > 4 else None
            libs[-1][1][-1][1].append((words[1], int(words[2]), int(words[3]), dec, kind))
        elif words[0] == "BAR":
            libs[-1][1][-1][2].append(tuple(int(w) for w in words[1:5]))
    for (name, structs), lib_menus in zip(libs, menus):
        lib = os.path.join(folder, name + ".lbr")
        subprocess.run([reslib, "create", lib], check=True, stdout=subprocess.DEVNULL)
        for sname, fields, bars in structs:
            body = os.path.join(folder, sname + ".body")
            with open(body, "wb") as f:
                f.write(panel(fields, bars))
            subprocess.run([reslib, "add", lib, sname, "8", body, "--version", "1"], check=True,
                           stdout=subprocess.DEVNULL)
            os.remove(body)
        for mname, popup_text, commands in lib_menus:
            body = os.path.join(folder, mname + ".body")
            with open(body, "wb") as f:
                f.write(menu(popup_text, commands))
            subprocess.run([reslib, "add", lib, mname, "15", body, "--version", "0"], check=True,
                           stdout=subprocess.DEVNULL)
            os.remove(body)


if __name__ == "__main__":
    main(*sys.argv[1:4])
