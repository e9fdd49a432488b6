# A host program of the plain function table, as a new user writes one with
# Python's ctypes: GetKtIntf of libdbclient.so over a query of a SQLite
# file, the first row read, then deleted through ktIntfDeleteRecord.
#   python3 ktintf_ctypes.py BINDIR DATABASE
# Prints the first row and the delete's result.
import ctypes as C
import sys

import ktintf

bin_dir, database = sys.argv[1], sys.argv[2]
kt = ktintf.Table(bin_dir)


class Value(C.Structure):
    _fields_ = [("reserved", C.c_int32), ("type", C.c_uint32), ("length", C.c_int32),
                ("value", C.c_void_p), ("lengthWord", C.POINTER(C.c_int32))]


KTDLONG, KTDLPSTR, STATIC, CLIENT = 0x40, 0x200, 1, 1
cursor = kt.create(b"select id, name from accts", None,
                   ("Driver=SQLite3;Database=" + database).encode(), 0, 10, STATIC, CLIENT)
if not cursor or kt.open_cursor(cursor) != 1:
    sys.exit("the cursor did not open")
moved = C.c_bool()
if kt.move_next(cursor, C.byref(moved)) != 0 or not moved.value:
    sys.exit("no first row")
ident, name = C.c_int32(), C.create_string_buffer(21)
lengths = (C.c_int32 * 2)(4, 21)
values = (Value * 2)()
for i, (kind, size, buffer) in enumerate([(KTDLONG, 4, ident), (KTDLPSTR, 21, name)]):
    values[i].type, values[i].length, values[i].value = kind, size, C.addressof(buffer)
    values[i].lengthWord = C.cast(C.addressof(lengths) + 4 * i, C.POINTER(C.c_int32))
if kt.get_record(cursor, values) != 0:
    sys.exit("the row could not be read")
print("first row:", ident.value, name.value.decode())
result = kt.delete_record(cursor, values)
print("delete:", result, kt.error_text(cursor))
kt.free_cursor(cursor)
