#!/usr/bin/python3
"""python3-dbfread summing AMT over a table of the benchmark's layout.

Usage: taskset -c 2 /usr/bin/python3 bench/dbf/dbfread_sum.py [--ktlrun PATH] [RECORDS...]

Writes a dBASE III table of NAME C 20, AMT N 12.2, DAY D with the given
numbers of records (10^5 and 10^6 by default) to TMPDIR with struct, then
times dbfread.DBF(...) iterating every record and summing AMT (the best of
three runs), the baseline for a script's WHILE (Next(d)) s = s + d.AMT; END;.
With --ktlrun the script runs too (the whole process: start, open and the
loop; best of three) and the ratio script / dbfread is printed.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

import dbfread


def write_table(path, n):
    fields = [(b"NAME", b"C", 20, 0), (b"AMT", b"N", 12, 2), (b"DAY", b"D", 8, 0)]
    rec_len = 1 + sum(f[2] for f in fields)
    hdr_len = 32 * (len(fields) + 1) + 2
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 3, 124, 1, 1, n, hdr_len, rec_len))
        for name, kind, length, dec in fields:
            f.write(struct.pack("<11sc4xBB14x", name, kind, length, dec))
        f.write(b"\r\0")
        chunk = []
        for i in range(n):
            name = ("Client %d" % i).encode().ljust(20)
            amt = ("%.2f" % ((i % 100000) / 4.0)).encode().rjust(12)
            day = b"2024%02d%02d" % (i % 12 + 1, i % 28 + 1)
            chunk.append(b" " + name + amt + day)
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk) + b"\x1a")


def script_loop(ktlrun, path):
    """The best of three ktlrun runs of the script loop over the table."""
    folder, name = os.path.split(path)
    script = os.path.join(folder, name + ".mac")
    with open(script, "w") as f:
        f.write('FILE d ("%s") DBF; VAR s = 0;\nWHILE (Next(d)) s = s + d.AMT; END;\n'
                'PrintLn(s);\n' % name[:-4])
    best, out = None, ""
    for _ in range(3):
        start = time.perf_counter()
        out = subprocess.run([ktlrun, script], cwd=folder, check=True, capture_output=True,
                             text=True).stdout.strip()
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    os.unlink(script)
    return best, out


def main():
    args = sys.argv[1:]
    ktlrun = None
    if args[:1] == ["--ktlrun"]:
        ktlrun, args = args[1], args[2:]
    sizes = [int(a) for a in args] or [100000, 1000000]
    for n in sizes:
        path = os.path.join(tempfile.gettempdir(), "dbfread_sum_%d_%d.dbf" % (n, os.getpid()))
        write_table(path, n)
        best = None
        total = 0.0
        for _ in range(3):
            start = time.perf_counter()
            total = sum(r["AMT"] for r in dbfread.DBF(path))
            took = time.perf_counter() - start
            best = took if best is None else min(best, took)
        line = "%d records: %.1f ms (sum %.2f)" % (n, best * 1000, total)
        if ktlrun:
            took, out = script_loop(ktlrun, path)
            line += "; script %.1f ms (sum %s), %.2f of dbfread" % (took * 1000, out, took / best)
        os.unlink(path)
        print(line)


if __name__ == "__main__":
    main()
