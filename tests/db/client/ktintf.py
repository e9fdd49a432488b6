# The plain function table of libdbclient.so as Python's ctypes sees it:
# GetKtIntf's 46 slots, and the entries the scripts beside this one call,
# declared once with their C signatures.
import ctypes as C
import os


class Table:
    def __init__(self, bin_dir):
        lib = C.CDLL(os.path.join(bin_dir, "libdbclient.so"))
        lib.GetKtIntf.restype = C.POINTER(C.c_void_p * 46)
        slots = lib.GetKtIntf().contents

        def entry(slot, result, *args):
            return C.CFUNCTYPE(result, *args)(slots[slot])

        self.create = entry(1, C.c_void_p, C.c_char_p, C.c_void_p, C.c_char_p, C.c_int32,
                            C.c_int32, C.c_int32, C.c_int32)
        self.open_cursor = entry(2, C.c_int32, C.c_void_p)
        self.free_cursor = entry(3, C.c_int32, C.c_void_p)
        self.field_value = entry(10, C.c_int32, C.c_void_p, C.c_int32, C.c_int32, C.c_void_p,
                                 C.c_int32, C.POINTER(C.c_int32), C.c_int32)
        self.move_next = entry(13, C.c_int32, C.c_void_p, C.POINTER(C.c_bool))
        self.move_prev = entry(14, C.c_int32, C.c_void_p, C.POINTER(C.c_bool))
        self.set_field_value = entry(21, C.c_int32, C.c_void_p, C.c_int32, C.c_uint32, C.c_void_p,
                                     C.c_int32)
        self.add_new = entry(23, C.c_int32, C.c_void_p)
        self.edit = entry(25, C.c_int32, C.c_void_p)
        self.update = entry(27, C.c_int32, C.c_void_p)
        self.last_error = entry(31, C.c_int32, C.c_void_p, C.POINTER(C.c_char_p))
        self.get_record = entry(32, C.c_int32, C.c_void_p, C.c_void_p)
        self.delete_record = entry(34, C.c_int32, C.c_void_p, C.c_void_p)

    def error_text(self, cursor):
        text = C.c_char_p()
        self.last_error(cursor, C.byref(text))
        return (text.value or b"").decode()
