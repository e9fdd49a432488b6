# A child process for the transaction tests, over LIB (libktbtrv.so):
#   fill FILE LIMIT   with the file-size limit at LIMIT bytes, one
#                     transaction inserts 60,000-byte records until one
#                     fails, then three more, then ends; prints the status
#                     that failed, the three, the end's and how many went in
#   pairs A B START   transactions of one record (key START, START+1, ...)
#                     into A and into B each, printing "end" before each
#                     end and the key once it answered 0, until killed
#   hold A            a concurrent transaction that updates the record of
#                     key 1 and waits, having printed "held" and its
#                     process id, until killed
#   change A B        one transaction over A and B, each holding keys 1, 2
#                     and 3: key 1 becomes 11, key 3 is deleted; prints
#                     "end" before its end and the end's status
import ctypes, resource, signal, struct, sys
b = ctypes.CDLL(sys.argv[1])
b.BTRCALL.argtypes = [ctypes.c_uint16, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32), ctypes.c_void_p, ctypes.c_uint8, ctypes.c_int8]
key, n = ctypes.create_string_buffer(255), ctypes.c_uint32(0)

def call(op, pos=None, data=None, length=0, keynum=0):
    n.value = length
    return b.BTRCALL(op, pos if pos is not None else ctypes.create_string_buffer(128), data, ctypes.byref(n), key, 255, keynum)

def open_file(path):
    pos, name = ctypes.create_string_buffer(128), path.encode() + b"\0"
    n.value = 0
    st = b.BTRCALL(0, pos, None, ctypes.byref(n), ctypes.create_string_buffer(name, len(name)), len(name), 0)
    if st: sys.exit("open %s: %d" % (path, st))
    return pos

def insert(pos, k, tail=b""):
    rec = struct.pack("<i", k) + b"data" + tail
    return call(2, pos, ctypes.create_string_buffer(rec, len(rec)), len(rec))

if sys.argv[2] == "fill":
    pos = open_file(sys.argv[3])
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (int(sys.argv[4]), resource.RLIM_INFINITY))
    call(19)
    count, failed = 0, 0
    for k in range(10, 2000):
        st = insert(pos, k, b"t" * 60000)
        if st: failed = st; break
        count += 1
    after = [insert(pos, 5000 + i) for i in range(3)]
    print(failed, *after, call(20), count)
elif sys.argv[2] == "pairs":
    a, bb = open_file(sys.argv[3]), open_file(sys.argv[4])
    for k in range(int(sys.argv[5]), 1 << 30):
        if call(19) or insert(a, k) or insert(bb, k): sys.exit("write %d" % k)
        print("end", flush=True)
        if call(20) == 0: print(k, flush=True)
elif sys.argv[2] == "change":
    files = [open_file(sys.argv[3]), open_file(sys.argv[4])]
    if call(19): sys.exit("begin")
    rec = ctypes.create_string_buffer(8)
    for pos in files:
        for k, then in ((1, 3), (3, 4)):
            key.raw = struct.pack("<i", k) + b"\0" * 251
            if call(5, pos, rec, 8): sys.exit("get %d" % k)
            if then == 3:
                rec.raw = struct.pack("<i", 11) + rec.raw[4:]
                st = call(3, pos, rec, 8)
            else:
                st = call(4, pos)
            if st: sys.exit("write %d: %d" % (k, st))
    print("end", flush=True)
    print(call(20), flush=True)
elif sys.argv[2] == "hold":
    import os
    pos = open_file(sys.argv[3])
    rec = ctypes.create_string_buffer(8)
    key.raw = struct.pack("<i", 1) + b"\0" * 251
    if call(1019) or call(5, pos, rec, 8): sys.exit("get")
    if call(3, pos, rec, 8): sys.exit("update")
    print("held", os.getpid(), flush=True)
    signal.pause()
