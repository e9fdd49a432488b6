# A keyed cursor of the plain function table, as a new user drives one from
# Python's ctypes: GetKtIntf of libdbclient.so, a cursor of location 1 and
# type 3 over a table, page size 10, moved to the end and one step back.
#   python3 keyed_ctypes.py BINDIR CONNSTRING TABLE
# Prints the key of every row ktIntfNext reaches, one a line, then what the
# move after the last row did and the key ktIntfPrev comes back to.
import ctypes as C
import sys

import ktintf

bin_dir, conn_string, table_name = sys.argv[1], sys.argv[2], sys.argv[3]
kt = ktintf.Table(bin_dir)

CLIENT, KEYED = 1, 3
cursor = kt.create(table_name.encode(), None, conn_string.encode(), 0, 10, KEYED, CLIENT)
if not cursor or kt.open_cursor(cursor) != 1:
    sys.exit("the cursor did not open")


def key():
    value, length = C.c_int32(), C.c_int32()
    if kt.field_value(cursor, 0, 0, C.byref(value), 4, C.byref(length), 0) != 0:
        sys.exit("the key could not be read")
    return value.value


def move(step):
    moved = C.c_bool()
    if step(cursor, C.byref(moved)) != 0:
        sys.exit("the move failed: " + kt.error_text(cursor))
    return moved.value


for _ in range(65):
    if not move(kt.move_next):
        sys.exit("fewer rows than 65")
    print(key())
print("next after the last row moved:", move(kt.move_next))
print("prev:", key() if move(kt.move_prev) else "nothing")
kt.free_cursor(cursor)
