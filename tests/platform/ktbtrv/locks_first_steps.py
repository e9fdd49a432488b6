# Two clients and a second process meet one record lock.  Usage:
# locks_first_steps.py LIB FILE (FILE: a record-manager file with a record at
# position 1).  Prints the statuses of B's read while A holds the lock, the
# second process's read then, and B's read after A's end.
import ctypes, subprocess, sys
b = ctypes.CDLL(sys.argv[1]); f = sys.argv[2].encode() + b"\0"
b.BTRCALLID.argtypes = [ctypes.c_uint16, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32), ctypes.c_void_p, ctypes.c_uint8, ctypes.c_int8, ctypes.c_char_p]
def client(cid):
    pos, n = ctypes.create_string_buffer(128), ctypes.c_uint32(0)
    def call(op, keynum=0):
        data = ctypes.create_string_buffer(b"\1\0\0\0", 4096); n.value = 4096
        name = ctypes.create_string_buffer(f, len(f))
        return b.BTRCALLID(op, pos, data, ctypes.byref(n), name, len(f), keynum, cid)
    return call
a, bb = client(bytes(12) + b"bb\0\0"), client(bytes(12) + b"bb\1\0")
assert a(0) == 0 and bb(0) == 0 and a(1019) == 0 and a(223) == 0
during = bb(223)
peer = [sys.executable, "-c", "import ctypes,sys; b=ctypes.CDLL(sys.argv[1]); f=sys.argv[2].encode()+b'\\0'; "
        "p=ctypes.create_string_buffer(128); n=ctypes.c_uint32(0); d=ctypes.create_string_buffer(b'\\1\\0\\0\\0',4096); "
        "b.BTRCALL(0,p,None,ctypes.byref(n),ctypes.create_string_buffer(f,len(f)),len(f),0); n.value=4096; "
        "print(b.BTRCALL(223,p,d,ctypes.byref(n),None,0,-1))", sys.argv[1], sys.argv[2]]
other = subprocess.run(peer, capture_output=True, text=True).stdout.strip()
assert a(20) == 0
print(during, other, bb(223))
