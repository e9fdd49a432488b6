# A second process for lock tests: opens FILE through LIB and runs each
# "op:keynum[:length[:position]]" on one 4096-byte data buffer (length: the
# data length passed, 4096 by default; position: put into the first 4
# bytes), printing the statuses on one line.  "create:keynum:hex" creates
# FILE from the layout in hex instead; "-" as the first command skips the
# open.
import ctypes, struct, sys
b = ctypes.CDLL(sys.argv[1]); name = sys.argv[2].encode() + b"\0"
b.BTRCALL.argtypes = [ctypes.c_uint16, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32), ctypes.c_void_p, ctypes.c_uint8, ctypes.c_int8]
pos, key, n = ctypes.create_string_buffer(128), ctypes.create_string_buffer(255), ctypes.c_uint32(0)
data = ctypes.create_string_buffer(4096)
cmds = sys.argv[3:]
out = []
if cmds[:1] == ["-"]: cmds = cmds[1:]
else: out.append(b.BTRCALL(0, pos, None, ctypes.byref(n), ctypes.create_string_buffer(name, len(name)), len(name), 0))
for cmd in cmds:
    if cmd.startswith("create:"):
        _, keynum, layout = cmd.split(":")
        layout = ctypes.create_string_buffer(bytes.fromhex(layout)); n.value = len(layout) - 1
        out.append(b.BTRCALL(14, ctypes.create_string_buffer(128), layout, ctypes.byref(n), ctypes.create_string_buffer(name, len(name)), len(name), int(keynum)))
        continue
    parts = [int(p) for p in cmd.split(":")]
    if len(parts) > 3: data[0:4] = struct.pack("<I", parts[3])
    n.value = parts[2] if len(parts) > 2 else 4096
    out.append(b.BTRCALL(parts[0], pos, data, ctypes.byref(n), key, 255, parts[1]))
print(" ".join(map(str, out)))
