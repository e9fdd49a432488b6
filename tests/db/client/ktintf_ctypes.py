# A host program of the plain function table, as a new user writes one with
# Python's ctypes: GetKtIntf of libdbclient.so over a query of a SQLite
# file, the first row read, then deleted through ktIntfDeleteRecord.
#   python3 ktintf_ctypes.py BINDIR DATABASE
# Prints the first row and the delete's result.
import ctypes as C
import os
import sys

bin_dir, database = sys.argv[1], sys.argv[2]
lib = C.CDLL(os.path.join(bin_dir, "libdbclient.so"))
lib.GetKtIntf.restype = C.POINTER(C.c_void_p * 46)
table = lib.GetKtIntf().contents


def entry(slot, result, *args):
    return C.CFUNCTYPE(result, *args)(table[slot])


create = entry(1, C.c_void_p, C.c_char_p, C.c_void_p, C.c_char_p, C.c_int32, C.c_int32,
               C.c_int32, C.c_int32)
open_cursor = entry(2, C.c_int32, C.c_void_p)
free_cursor = entry(3, C.c_int32, C.c_void_p)
move_next = entry(13, C.c_int32, C.c_void_p, C.POINTER(C.c_bool))
last_error = entry(31, C.c_int32, C.c_void_p, C.POINTER(C.c_char_p))
get_record = entry(32, C.c_int32, C.c_void_p, C.c_void_p)
delete_record = entry(34, C.c_int32, C.c_void_p, C.c_void_p)


class Value(C.Structure):
    _fields_ = [("reserved", C.c_int32), ("type", C.c_uint32), ("length", C.c_int32),
                ("value", C.c_void_p), ("lengthWord", C.POINTER(C.c_int32))]


KTDLONG, KTDLPSTR, STATIC, CLIENT = 0x40, 0x200, 1, 1
cursor = create(b"select id, name from accts", None,
                ("Driver=SQLite3;Database=" + database).encode(), 0, 10, STATIC, CLIENT)
if not cursor or open_cursor(cursor) != 1:
    sys.exit("the cursor did not open")
moved = C.c_bool()
if move_next(cursor, C.byref(moved)) != 0 or not moved.value:
    sys.exit("no first row")
ident, name = C.c_int32(), C.create_string_buffer(21)
lengths = (C.c_int32 * 2)(4, 21)
values = (Value * 2)()
for i, (kind, size, buffer) in enumerate([(KTDLONG, 4, ident), (KTDLPSTR, 21, name)]):
    values[i].type, values[i].length, values[i].value = kind, size, C.addressof(buffer)
    values[i].lengthWord = C.cast(C.addressof(lengths) + 4 * i, C.POINTER(C.c_int32))
if get_record(cursor, values) != 0:
    sys.exit("the row could not be read")
print("first row:", ident.value, name.value.decode())
result = delete_record(cursor, values)
text = C.c_char_p()
last_error(cursor, C.byref(text))
print("delete:", result, (text.value or b"").decode())
free_cursor(cursor)
