#!/usr/bin/env python3
"""Stats a record-manager file straight through libktbtrv.so and prints its
file flags and the key number (byte 14) of each key segment."""
import ctypes
import struct
import sys

lib = ctypes.CDLL(sys.argv[1])
lib.BTRCALL.restype = ctypes.c_short
lib.BTRCALL.argtypes = [ctypes.c_ushort, ctypes.c_void_p, ctypes.c_void_p,
                        ctypes.POINTER(ctypes.c_uint), ctypes.c_void_p, ctypes.c_ubyte,
                        ctypes.c_int8]


def call(op, pos, data, key, key_num):
    length = ctypes.c_uint(len(data) if data is not None else 0)
    buf = ctypes.create_string_buffer(data, len(data)) if data is not None else None
    kbuf = ctypes.create_string_buffer(key, max(len(key), 1))
    status = lib.BTRCALL(op, pos, buf, ctypes.byref(length), kbuf, len(key), key_num)
    return status, (buf.raw[:length.value] if buf is not None else b"")


pos = ctypes.create_string_buffer(128)
status, _ = call(0, pos, None, sys.argv[2].encode() + b"\0", -2)
if status:
    sys.exit("open: %d" % status)
status, stat = call(15, pos, b"\0" * 2185, b"\0" * 255, 0)
if status:
    sys.exit("stat: %d" % status)
call(1, pos, None, b"", 0)
keys = struct.unpack_from("<H", stat, 4)[0]
flags = struct.unpack_from("<H", stat, 10)[0]
numbers = []
at = 16
for _ in range(keys):
    while True:
        numbers.append(stat[at + 14])
        more = struct.unpack_from("<H", stat, at + 4)[0] & 0x10
        at += 16
        if not more:
            break
print("flags 0x%x" % flags)
print("keys " + " ".join(str(n) for n in numbers))
