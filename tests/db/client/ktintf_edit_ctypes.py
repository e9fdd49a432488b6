# A host program of the plain function table, as a new user writes one with
# Python's ctypes: GetKtIntf of libdbclient.so over a SQLite file.  A client
# cache on "select id, name from accts" renames its second row through
# ktIntfEdit, ktIntfSetFieldValue and ktIntfUpdate; then a keyed cursor
# (location 1, type 3) over the table, on its second row too, adds a row
# through ktIntfAddNew.
#   python3 ktintf_edit_ctypes.py BINDIR DATABASE
# Prints each entry's result.
import ctypes as C
import sys

import ktintf

bin_dir, database = sys.argv[1], sys.argv[2]
kt = ktintf.Table(bin_dir)
connection = ("Driver=SQLite3;Database=" + database).encode()
KTDLONG, KTDLPSTR, STATIC, KEYED, CLIENT = 0x40, 0x200, 1, 3, 1


def opened(text, cursor_type):
    cursor = kt.create(text, None, connection, 0, 10, cursor_type, CLIENT)
    if not cursor or kt.open_cursor(cursor) != 1:
        sys.exit("the cursor did not open")
    return cursor


def report(cursor, name, result):
    print(name + ":", result, kt.error_text(cursor) if result else "")


def second_row(cursor):
    moved = C.c_bool()
    for _ in range(2):
        if kt.move_next(cursor, C.byref(moved)) != 0 or not moved.value:
            sys.exit("no second row")


cache = opened(b"select id, name from accts", STATIC)
second_row(cache)
report(cache, "edit", kt.edit(cache))
report(cache, "name", kt.set_field_value(cache, 1, KTDLPSTR, b"Sidorov", 0))
report(cache, "update", kt.update(cache))
kt.free_cursor(cache)

keyed = opened(b"accts", KEYED)
second_row(keyed)
ident = C.c_int32(9)
report(keyed, "add", kt.add_new(keyed))
report(keyed, "id", kt.set_field_value(keyed, 0, KTDLONG, C.addressof(ident), 0))
report(keyed, "name", kt.set_field_value(keyed, 1, KTDLPSTR, b"Kuznetsov", 0))
report(keyed, "update", kt.update(keyed))
kt.free_cursor(keyed)
