# Every export of libisamgate.so called from outside through ctypes with
# null handles, then null pointers and missing names beside live handles
# of the dictionary "bank" in DATA-DIRECTORY (structure "acct"): each
# answers its failure value and nothing ends the process.  Prints one line
# per mismatch and "checked N"; exits 1 on a mismatch.
#   python3 nullhandles.py LIBRARY DATA-DIRECTORY
import ctypes
import sys

P, I, T = ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p
N = None
SOME = object()  # any answer but null


def cases(data):
    """(function, result type, arguments, expected answer)"""
    return [
        ("BtOpenDataBaseSimple", P, (b"nosuch", data, 0, N), N),
        ("BtOpenDataBaseSimpleClntID", P, (b"nosuch", data, 0, N, -1, N), N),
        ("BtOpenDataBaseEx2", P, (b"nosuch", data, N, N, N, N, 0, 0, N, 0), N),
        ("BtOpenDataBaseEx3", P, (b"nosuch", data, N, N, N, N, 0, 0, N, -1, N), N),
        ("BtCloseDataBase", N, (N,), N),
        ("BtGetErrorInfo", P, (N, N), N),
        ("BtGetLastError", I, (N,), 0),
        ("BtErrorDialog", I, (N, 4, 0), 0),
        ("BtSetAltColProc", P, (N, N, 0), N),
        ("BtSetBlobType", I, (N, 1), -1),
        ("BtSetCnvMode", I, (N, 1), 0),
        ("BtSetBlobBuffSize", P, (N, 1), N),
        ("BtSetLockFlag", P, (N, 1), N),
        ("BtSetNoCurChangeFlag", P, (N, 1), N),
        ("BtBeginTransaction", I, (N, 0), -1),
        ("BtEndTransaction", I, (N,), -1),
        ("BtAbortTransaction", I, (N,), -1),
        ("BtLoopTables", I, (N, N, 0), -1),
        ("BtCreateTable", I, (N, b"acct", N), -1),
        ("BtCreateTableEx", I, (N, N, N, 0), -1),
        ("BtOpenTable", P, (N, b"acct", 0, 0, N), N),
        ("BtCloseTable", N, (N,), N),
        ("BtFetchNext", I, (N,), -1),
        ("BtFetchPrev", I, (N,), -1),
        ("BtGetEQ", I, (N,), -1),
        ("BtGetGE", I, (N,), -1),
        ("BtGetLE", I, (N,), -1),
        ("BtGetGT", I, (N,), -1),
        ("BtGetLT", I, (N,), -1),
        ("BtUpdate", I, (N,), -1),
        ("BtInsert", I, (N,), -1),
        ("BtDelete", I, (N,), -1),
        ("BtGetPos", I, (N, N), -1),
        ("BtGetDirect", I, (N, 1), -1),
        ("BtUnlock", I, (N, -1, 1), -1),
        ("BtReset", N, (N,), N),
        ("BtReleasePos", I, (N, 0), 0),
        ("BtChangeKeyPath", I, (N, 1), 0),
        ("BtClearRecordBuff", N, (N,), N),
        ("BtGetRecBuffer", P, (N, N), N),
        ("BtGetVarlenInfo", P, (N, N), N),
        ("BtGetVarlenSize", I, (N,), 0),
        ("BtSetVarlenSize", P, (N, 1), N),
        ("BtBindField", P, (N, N, N, 1, 4), N),
        ("BtUnbindField", I, (N, N), 0),
        ("BtUnbindAll", I, (N,), 0),
        ("BtGetFieldID", I, (N, N), -2),
        ("BtGetField", I, (N, 0, N, 1, 4), -2),
        ("BtPutField", I, (N, 0, N, 1), -2),
        ("BtOpenBlob", I, (N, 0), -1),
        ("BtCloseBlob", I, (N,), 0),
        ("BtReadBlob", I, (N, N, 4), 0),
        ("BtWriteBlob", I, (N, N, 4), 0),
        ("BtPosBlob", I, (N, 0), -1),
        ("BtGetBlobSize", I, (N, N), -1),
        ("BtTruncateBlob", I, (N,), -1),
        ("BtGetStructure", P, (N, b"acct"), N),
        ("BtFreeStructure", P, (N,), N),
        ("BtStrGetFieldName", T, (N, 0), N),
        ("BtStrGetComment", T, (N, 0), b""),
        ("BtStrGetKeyComment", T, (N, 0), b""),
        ("BtStrGetFileComment", T, (N,), b""),
        ("BtStopClient", I, (0,), 0),
        ("BtErrorText", T, (0,), None),
    ]


def live_cases(data, info, db, t):
    """The same beside a live database and table of "acct"."""
    return [
        ("BtOpenDataBaseSimple", P, (b"bank", N, 0, info), N),
        ("BtOpenDataBaseSimple", P, (b"bank", data + b"/absent", 0, info), N),
        ("BtCreateTable", I, (db, N, N), -1),
        ("BtCreateTableEx", I, (db, data + b"/x.dbt", N, 16), -1),
        ("BtOpenTable", P, (db, N, 0, 0, N), N),
        ("BtOpenTable", P, (db, b"absent", 0, 0, N), N),
        ("BtGetStructure", P, (db, N), N),
        ("BtGetErrorInfo", P, (db, N), SOME),
        ("BtBindField", P, (t, N, N, 1, 4), N),
        ("BtGetFieldID", I, (t, N), -1),
        ("BtGetField", I, (t, 0, N, 1, 4), -1),
        ("BtPutField", I, (t, 0, N, 1), -1),
        ("BtGetRecBuffer", P, (t, N), SOME),
        ("BtGetPos", I, (t, N), 8),
        ("BtReadBlob", I, (t, N, 4), 0),
        ("BtGetBlobSize", I, (t, N), -1),
        ("BtUnbindField", I, (t, N), 0),
    ]


def check(lib, table):
    bad = 0
    for name, restype, args, expected in table:
        f = getattr(lib, name)
        f.restype = restype
        answer = f(*args)
        if name == "BtErrorText" or expected is SOME:
            ok = bool(answer)
        else:
            ok = answer == expected
        if not ok:
            print(f"{name}{args}: {answer!r}, expected {expected!r}")
            bad += 1
    return bad


def open_acct(lib, data):
    lib.BtOpenDataBaseSimple.restype = P
    lib.BtOpenTable.restype = P
    db = P(lib.BtOpenDataBaseSimple(b"bank", data, 0, N))
    if not db or lib.BtCreateTable(db, b"acct", N) != 0:
        return db, P()
    return db, P(lib.BtOpenTable(db, b"acct", 0, 0, N))


def main():
    lib = ctypes.CDLL(sys.argv[1])
    data = sys.argv[2].encode()
    bad = check(lib, cases(data))
    db, t = open_acct(lib, data)
    if not t:
        print("the table acct does not open")
        return 1
    info = ctypes.create_string_buffer(93)
    live = live_cases(data, info, db, t)
    bad += check(lib, live)
    if info.raw[4:8] != (2).to_bytes(4, "little"):
        print(f"error information after a missing data folder: {info.raw!r}")
        bad += 1
    lib.BtCloseTable(t)
    lib.BtCloseDataBase(db)
    print(f"checked {len(cases(data)) + len(live)}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
