# A keyed cursor of the plain function table, as a new user drives one from
# Python's ctypes: GetKtIntf of libdbclient.so, a cursor of location 1 and
# type 3 over a table, page size 10, moved to the end and one step back.
#   python3 keyed_ctypes.py BINDIR CONNSTRING TABLE
# Prints the key of every row ktIntfNext reaches, one a line, then what the
# move after the last row did and the key ktIntfPrev comes back to.
import ctypes as C
import os
import sys

bin_dir, conn_string, table_name = sys.argv[1], sys.argv[2], sys.argv[3]
lib = C.CDLL(os.path.join(bin_dir, "libdbclient.so"))
lib.GetKtIntf.restype = C.POINTER(C.c_void_p * 46)
table = lib.GetKtIntf().contents


def entry(slot, result, *args):
    return C.CFUNCTYPE(result, *args)(table[slot])


create = entry(1, C.c_void_p, C.c_char_p, C.c_void_p, C.c_char_p, C.c_int32, C.c_int32,
               C.c_int32, C.c_int32)
open_cursor = entry(2, C.c_int32, C.c_void_p)
free_cursor = entry(3, C.c_int32, C.c_void_p)
field_value = entry(10, C.c_int32, C.c_void_p, C.c_int32, C.c_int32, C.c_void_p, C.c_int32,
                    C.POINTER(C.c_int32), C.c_int32)
move_next = entry(13, C.c_int32, C.c_void_p, C.POINTER(C.c_bool))
move_prev = entry(14, C.c_int32, C.c_void_p, C.POINTER(C.c_bool))
last_error = entry(31, C.c_int32, C.c_void_p, C.POINTER(C.c_char_p))

CLIENT, KEYED = 1, 3
cursor = create(table_name.encode(), None, conn_string.encode(), 0, 10, KEYED, CLIENT)
if not cursor or open_cursor(cursor) != 1:
    sys.exit("the cursor did not open")


def key():
    value, length = C.c_int32(), C.c_int32()
    if field_value(cursor, 0, 0, C.byref(value), 4, C.byref(length), 0) != 0:
        sys.exit("the key could not be read")
    return value.value


def move(step):
    moved = C.c_bool()
    if step(cursor, C.byref(moved)) != 0:
        text = C.c_char_p()
        last_error(cursor, C.byref(text))
        sys.exit("the move failed: " + (text.value or b"").decode())
    return moved.value


for _ in range(65):
    if not move(move_next):
        sys.exit("fewer rows than 65")
    print(key())
print("next after the last row moved:", move(move_next))
print("prev:", key() if move(move_prev) else "nothing")
free_cursor(cursor)
