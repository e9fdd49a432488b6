#!/usr/bin/env python3
"""Writes, straight through libktbtrv.so, a record-access dictionary DIR/bank.dbt
holding the structure "acct" (Num LONG 4, Name STRING 20, Opened DATE 4; key 0
on Num) with a VERSION record, and its data file DIR/acct.dbt with two records.
    mkbank.py LIBKTBTRV DIR"""
import ctypes
import struct
import sys

lib = ctypes.CDLL(sys.argv[1])
lib.BTRCALL.restype = ctypes.c_int16
lib.BTRCALL.argtypes = [ctypes.c_uint16, ctypes.c_void_p, ctypes.c_void_p,
                        ctypes.POINTER(ctypes.c_uint32), ctypes.c_void_p, ctypes.c_uint8,
                        ctypes.c_int8]


def call(op, pos, data, key, key_num=0):
    buf = ctypes.create_string_buffer(data, max(len(data), 1))
    length = ctypes.c_uint32(len(data))
    kbuf = ctypes.create_string_buffer(key, max(len(key), 1))
    status = lib.BTRCALL(op, pos, buf, ctypes.byref(length), kbuf, len(key), key_num)
    if status:
        sys.exit("operation %d: status %d" % (op, status))


def seg(pos, length, flags, key_type, number=0):
    return struct.pack("<HHHIBBHBB", pos, length, flags, 0, key_type, 0, 0, number, 0)


def make(path, file_def, records):
    pos = ctypes.create_string_buffer(128)
    name = path.encode() + b"\0"
    call(14, pos, file_def, name)
    call(0, pos, b"", name)
    for rec in records:
        call(2, pos, rec, b"\0" * 255)
    call(1, pos, b"", b"")


def field_rec(ident, number, name, ftype, size):
    r = bytearray(87)
    struct.pack_into("<iciH", r, 0, ident, b"d", 1, number)
    r[11:11 + len(name)] = name
    r[35] = ftype
    struct.pack_into("<HH", r, 38, 10, size)
    r[79] = ord("Y")
    return bytes(r)


directory = sys.argv[2]
dict_def = (struct.pack("<HHHIHHH", 87, 1024, 3, 0, 0, 0, 0)
             + seg(1, 4, 0x100, 1)
             + seg(5, 1, 0x113, 0) + seg(6, 13, 0x103, 0)
             + seg(6, 4, 0x113, 1) + seg(5, 1, 0x113, 0) + seg(10, 2, 0x103, 1))
f = bytearray(87)
struct.pack_into("<ic", f, 0, 1, b"f")
f[5:9] = b"acct"
struct.pack_into("<HH", f, 62, 28, 1024)
k = bytearray(87)
struct.pack_into("<iciHi", k, 0, 50, b"k", 1, 0, 11)
struct.pack_into("<HH", k, 41, 4, 0x100)
k[49] = 1
version = bytearray(87)
struct.pack_into("<i", version, 0, 99)
version[5:12] = b"VERSION"
struct.pack_into("<i", version, 18, 1)
make(directory + "/bank.dbt", dict_def,
     [bytes(f), field_rec(11, 0, b"Num", 1, 4), field_rec(12, 1, b"Name", 7, 20),
      field_rec(13, 2, b"Opened", 9, 4), bytes(k), bytes(version)])


def acct(num, name, day, month, year):
    text = name.encode("cp866")
    return struct.pack("<i20sBBH", num, text, day, month, year)


make(directory + "/acct.dbt",
     struct.pack("<HHHIHHH", 28, 1024, 1, 0, 0, 0, 0) + seg(1, 4, 0x100, 1),
     [acct(12, "Иванов", 5, 3, 2010), acct(7, "Петров-Водкин", 31, 12, 1999)])
