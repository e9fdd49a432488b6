# A new user's first steps with libktbtrv.so through ctypes: one INTEGER key,
# four records, a get-equal and a walk.  Usage: first_steps.py LIB FILE
import ctypes, struct, sys
b = ctypes.CDLL(sys.argv[1]); f = sys.argv[2].encode() + b"\0"
b.BTRCALL.argtypes = [ctypes.c_uint16, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32), ctypes.c_void_p, ctypes.c_uint8, ctypes.c_int8]
pos, key, n = ctypes.create_string_buffer(128), ctypes.create_string_buffer(4), ctypes.c_uint32()
def call(op, data, keybuf, keynum):
    n.value = len(data); return b.BTRCALL(op, pos, data, ctypes.byref(n), keybuf, len(keybuf), keynum)
layout = struct.pack("<HHHIHHH", 4, 1024, 1, 0, 0, 0, 0) + struct.pack("<HHHIBBI", 1, 4, 0x100, 0, 1, 0, 0)
assert call(14, ctypes.create_string_buffer(layout, len(layout)), ctypes.create_string_buffer(f, len(f)), 0) == 0
assert call(0, ctypes.create_string_buffer(0), ctypes.create_string_buffer(f, len(f)), 0) == 0
for v in (5, -3, 300, 70000): assert call(2, ctypes.create_string_buffer(struct.pack("<i", v), 4), key, 0) == 0
rec = ctypes.create_string_buffer(4); key.raw = struct.pack("<i", 5)
assert call(5, rec, key, 0) == 0 and struct.unpack("<i", rec.raw)[0] == 5
walk, st = [], call(12, rec, key, 0)
while st == 0: walk.append(struct.unpack("<i", rec.raw)[0]); st = call(6, rec, key, 0)
assert st == 9 and walk == [-3, 5, 300, 70000], (st, walk)
assert call(1, rec, key, 0) == 0
print(" ".join(map(str, walk)))
