#!/usr/bin/env python3
"""The record procedures of scripts beside record-access loops on one table.

For each size N: a table acct (CODE INTEGER key, NAME STRING 20, AMOUNT
MONEY) filled by a script insert loop and by BtInsert; then the scan
WHILE (Next(f)) s = s + f.AMOUNT; END; over a FILE variable and over a
TBFile's record, beside BtFetchNext/BtGetField.  Each side is one process
(start, database open and the loop), timed with perf_counter; the best of
--repeat runs is kept.  Run it pinned:

  taskset -c 1 bench/ktl/records/run.py --build build --sizes 100000
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

DICT = ("struct acct\nfield CODE 1 4\nfield NAME STRING 20\nfield AMOUNT 6 8\n"
        "segment CODE INTEGER\nversion 1\n")

INSERT = """FILE f (acct) NORMAL; Create(f);
VAR i = 1; WHILE (i <= {n}) f.CODE = i; f.NAME = "Client " + i; f.AMOUNT = Money(Mod(i, 100000)) / 4;
Insert(f); i = i + 1; END;
"""
SCAN_FILE = """FILE f (acct); VAR s = 0; VAR n = 0;
WHILE (Next(f)) s = s + f.AMOUNT; n = n + 1; END; PrintLn(n, " ", s);
"""
SCAN_TBFILE = """VAR b = TBFile("acct"); VAR r = b.rec; VAR s = 0; VAR n = 0;
WHILE (b.Next()) s = s + r.AMOUNT; n = n + 1; END; PrintLn(n, " ", s);
"""


def timed(argv, env):
    start = time.perf_counter()
    out = subprocess.run(argv, env=env, check=True, capture_output=True, text=True).stdout
    return time.perf_counter() - start, out.strip()


def best(argv, env, repeat, before=None):
    times, out = [], ""
    for _ in range(repeat):
        if before:
            before()
        t, out = timed(argv, env)
        times.append(t)
    return min(times), out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--sizes", default="100000")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    ktlrun = os.path.join(a.build, "tests", "ktlrun")
    bench = os.path.join(a.build, "bench", "records_bench")
    mkdict = os.path.join(a.build, "tests", "mkdict")
    env = dict(os.environ, KT_BTRV_REQUESTER=os.path.abspath(os.path.join(a.build, "bin",
                                                                          "libktbtrv.so")))
    print("| N | loop | script ms | record-access ms | ratio |")
    print("| --- | --- | --- | --- | --- |")
    for n in [int(x) for x in a.sizes.split(",")]:
        with tempfile.TemporaryDirectory() as d:
            dict_path = os.path.join(d, "bank.dbt")
            subprocess.run([mkdict, dict_path], input=DICT, text=True, check=True)
            table = os.path.join(d, "acct.dbt")
            run = [ktlrun, "--set", "1=bank", "--set", "2=" + d]

            def drop():
                for suffix in ("", "-wal", "-shm", "-lock"):
                    if os.path.exists(table + suffix):
                        os.remove(table + suffix)

            def script(name, text):
                path = os.path.join(d, name)
                with open(path, "w") as f:
                    f.write(text)
                return run + [path]

            bt_fill, _ = best([bench, "fill", dict_path, d, str(n)], env, a.repeat, drop)
            ktl_fill, _ = best(script("ins.mac", INSERT.format(n=n)), env, a.repeat, drop)
            bt_scan, bt_out = best([bench, "scan", dict_path, d], env, a.repeat)
            ktl_scan, ktl_out = best(script("scan.mac", SCAN_FILE), env, a.repeat)
            obj_scan, obj_out = best(script("obj.mac", SCAN_TBFILE), env, a.repeat)
            count = bt_out.split()[0]
            if not (ktl_out.startswith(count + " ") and obj_out.startswith(count + " ")):
                sys.exit("the loops disagree: %s / %s / %s" % (bt_out, ktl_out, obj_out))
            for loop, ktl, bt in (("insert", ktl_fill, bt_fill), ("Next over FILE", ktl_scan, bt_scan),
                                  ("Next over TBFile", obj_scan, bt_scan)):
                print("| %d | %s | %.0f | %.0f | %.2f |" % (n, loop, ktl * 1000, bt * 1000, ktl / bt))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
