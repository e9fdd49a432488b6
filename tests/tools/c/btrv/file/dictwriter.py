# Writes a structure dictionary straight through LIB's BTRCALL: FILE is
# created with the dictionary's three keys and gets the 87-byte 'f', 'd' and
# 'k' records of the JSON description in argv[3] (texts UTF-8, stored as
# CP866).  Prints "ok", or the failing operation and status.
#   dictwriter.py LIB FILE JSON
import ctypes, json, struct, sys

lib = ctypes.CDLL(sys.argv[1])
lib.BTRCALL.argtypes = [ctypes.c_uint16, ctypes.c_void_p, ctypes.c_void_p,
                        ctypes.POINTER(ctypes.c_uint32), ctypes.c_void_p, ctypes.c_uint8, ctypes.c_int8]
name = sys.argv[2].encode() + b"\0"
desc = json.loads(sys.argv[3])
pos = ctypes.create_string_buffer(128)

def call(op, data, key, keynum):
    buf = ctypes.create_string_buffer(data, len(data))
    n = ctypes.c_uint32(len(data))
    k = ctypes.create_string_buffer(key, max(len(key), 1))
    status = lib.BTRCALL(op, pos, buf, ctypes.byref(n), k, len(key), keynum)
    if status != 0:
        print("op", op, "status", status)
        sys.exit(1)

def text(value, size):
    raw = value.encode("cp866")
    assert len(raw) <= size
    return raw.ljust(size, b"\0")

def seg(position, length, flags, keytype):
    return struct.pack("<HHHIBB4s", position, length, flags | 0x100, 0, keytype, 0, b"")

DUP, MORE = 0x1, 0x10
layout = struct.pack("<HHHIHHH", 87, 512, 3, 0, 0, 0, 0)
layout += seg(1, 4, 0, 1)
layout += seg(5, 1, DUP | MORE, 0) + seg(6, 13, DUP, 0)
layout += seg(6, 4, DUP | MORE, 1) + seg(5, 1, DUP | MORE, 0) + seg(10, 2, DUP, 1)
call(14, layout, name, 0)
call(0, b"", name, 0)

for f in desc:
    rec = struct.pack("<ic13s9sH33sHH6sH4sHB", f["id"], b"f", text(f["name"], 13),
                      text(f.get("owner", ""), 9), f.get("typeOwner", 0),
                      text(f.get("comment", ""), 33), f.get("recLen", 0), f.get("pageSize", 0),
                      b"", f.get("flags", 0), b"", f.get("maxVarLen", 0), f.get("useBlob", 0))
    call(2, rec.ljust(87, b"\0"), b"\0" * 14, 0)
    for d in f.get("fields", []):
        rec = struct.pack("<ici H24sBHHH37s2s2sBB2s", d["id"], b"d", f["id"], d["number"],
                          text(d["name"], 24), d["type"], d.get("point", 0), d.get("width", 0),
                          d["size"], text(d.get("comment", ""), 37), d.get("scrol", "Y").encode(),
                          b"Y", 0, d.get("scale", 0), b"")
        call(2, rec, b"\0" * 14, 0)
    for k in f.get("keys", []):
        rec = struct.pack("<iciHiH22s2sHH4sBB4sB", k["id"], b"k", f["id"], k["number"], k["field"],
                          k.get("offset", 0), text(k.get("comment", ""), 22), b"", k["size"],
                          k["flags"], b"", k.get("type", 0), k.get("null", 0), b"", k.get("primary", 0))
        call(2, rec.ljust(87, b"\0"), b"\0" * 14, 0)
call(1, b"", b"", 0)
print("ok")
