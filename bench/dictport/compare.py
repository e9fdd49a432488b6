#!/usr/bin/env python3
"""dictport against its script peer (peer.py), as a user runs both.

    bench/dictport/compare.py [--runs R] [--postgres] [BUILD_DIR] [N ...]

For each size N (default 200 2000 20000) a dictionary of N tables (30 fields
and 3 keys of 2 segments each, Cyrillic comments, one UTF-8 file per table)
is loaded into an SQLite file, then each job runs R times (default 3), the
tools taking turns:

- export: `dictport -d` (validating every file it writes, the default),
  `dictport -d /n` and `peer.py export`, each into an empty directory;
- import: `dictport /id` (validating every file) and `peer.py import`, each
  into an empty dictionary.

Wall-clock seconds (min / median / max), the median CPU seconds (user and
system) and the peak resident memory of each process are printed as Markdown
rows; the ratios are the medians against the peer's, of wall-clock and of CPU
time.  Everything is made in one temporary directory, removed at the end.

With --postgres the job is the import into PostgreSQL instead, on the server
KT_TEST_PG names (an ODBC connection string, as for the tests): `dictport
/id` and `peer.py import-pg` (psycopg2), each into the emptied dictionary
of a database made for the run and dropped at the end.
"""
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
NS = "http://dictport.ktsuite.example.org/fmt"


def table_xml(t):
    x = ['<?xml version="1.0" encoding="UTF-8"?>',
         '<TableList xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"',
         '    xsi:schemaLocation="%s dictport.xsd"' % NS, '    xmlns="%s">' % NS,
         '  <Table T_NAME="tbl%d" T_OWNER="bank" T_CACHESIZE="20" T_PKIDX="0" '
         'T_BLOBTYPE="BT_BLOB_NO" T_BLOBLEN="0" TF_TEMPORARY="false" TF_STRUCT="false" '
         'T_COMMENT="Таблица проводок по счетам">' % t]
    for f in range(30):
        x.append('    <Field T_NAME="fld%d" T_TYPE="FT_STRING" T_SIZE="20" T_OUTLEN="20" '
                 'T_DECPOINT="0" T_HIDDEN="false" T_COMMENT="Поле номер %d"/>' % (f, f))
    for k in range(3):
        x.append('    <Key T_KEYNUM="%d" TF_DUPLICATES="false" TF_MODIFIABLE="true" '
                 'TF_BINARY="false" TF_NULLVAL="false" TF_SUPPLEMENT="false" '
                 'TF_EXTENDED="false" TF_MANUAL="false">' % k)
        for s in range(2):
            x.append('      <Segment T_FIELD="fld%d" TF_ALTERNATE="false" TF_DESCENDING="false" '
                     'TF_LOCAL="false" T_TYPE="Estring" T_NULLVAL="0" T_ISREAL="true" '
                     'T_COMMENT=""/>' % (k * 2 + s))
        x.append('    </Key>')
    x += ['  </Table>', '</TableList>', '']
    return "\r\n".join(x)


def empty_dictionary(path):
    con = sqlite3.connect(path)
    with open(os.path.join(ROOT, "db/dictport/sql/fmt_sqlite.sql")) as ddl:
        con.executescript(ddl.read())
    con.close()


def run(argv, cwd):
    """Runs a program; returns (seconds, peak resident kB, CPU seconds)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit("%s failed with %d" % (" ".join(argv), child.returncode))
    return seconds, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def write_tables(n, src):
    for t in range(n):
        with open(os.path.join(src, "tbl%d.xml" % t), "w", encoding="utf-8-sig",
                  newline="") as f:
            f.write(table_xml(t))


class Postgres:
    """A database of its own on KT_TEST_PG's server with the dictionary's
    tables, dropped at the end."""

    def __init__(self):
        import psycopg2
        self.psycopg2 = psycopg2
        odbc = os.environ.get("KT_TEST_PG", "")
        if not odbc:
            raise SystemExit("--postgres needs KT_TEST_PG")
        pairs = dict(p.split("=", 1) for p in odbc.split(";") if "=" in p)
        keys = {k.lower(): k for k in pairs}
        libpq = {"servername": "host", "port": "port", "uid": "user", "pwd": "password"}
        self.server = " ".join("%s=%s" % (libpq[k], pairs[keys[k]]) for k in libpq if k in keys)
        self.home = pairs.get(keys.get("database", ""), "postgres")
        self.name = "ktdictcmp_%d" % os.getpid()
        pairs[keys.get("database", "Database")] = self.name
        self.odbc = ";".join("%s=%s" % kv for kv in pairs.items())
        self.dsn = self.server + " dbname=" + self.name
        admin = psycopg2.connect(self.server + " dbname=" + self.home)
        admin.autocommit = True
        admin.cursor().execute("CREATE DATABASE " + self.name)
        admin.close()
        con = self.connect()
        with con, open(os.path.join(ROOT, "db/dictport/sql/fmt_postgresql.sql")) as ddl:
            con.cursor().execute(ddl.read())
        con.close()

    def connect(self):
        return self.psycopg2.connect(self.dsn)

    def empty(self):
        con = self.connect()
        with con:
            con.cursor().execute("TRUNCATE fmt_names, fmt_fields, fmt_keys")
        con.close()

    def drop(self):
        admin = self.psycopg2.connect(self.server + " dbname=" + self.home)
        admin.autocommit = True
        admin.cursor().execute("DROP DATABASE IF EXISTS " + self.name)
        admin.close()


def compare_postgres(build, n, runs, tmp, pg):
    dictport = os.path.join(build, "bin", "dictport")
    peer = [sys.executable, os.path.join(HERE, "peer.py")]
    src = fresh_dir(os.path.join(tmp, "src"))
    write_tables(n, src)

    def into_empty():
        pg.empty()
        return pg

    jobs = [
        ("import-pg", "dictport /id", lambda: [dictport, "/id", "-cs:" + into_empty().odbc, src]),
        ("import-pg", "peer.py import-pg", lambda: peer + ["import-pg", src, into_empty().dsn]),
    ]
    return measure(jobs, runs, tmp, n)


def compare(build, n, runs, tmp):
    dictport = os.path.join(build, "bin", "dictport")
    peer = [sys.executable, os.path.join(HERE, "peer.py")]
    src = fresh_dir(os.path.join(tmp, "src"))
    write_tables(n, src)
    empty = os.path.join(tmp, "empty.db")
    empty_dictionary(empty)
    full = os.path.join(tmp, "full.db")
    shutil.copy(empty, full)
    run([dictport, "/id", "-cs:Driver=SQLite3;Database=" + full, src], tmp)

    def into_empty():
        target = os.path.join(tmp, "target.db")
        shutil.copy(empty, target)
        return target

    out = os.path.join(tmp, "out")
    jobs = [
        ("export", "dictport -d", lambda: [dictport, "-d", "-cs:Driver=SQLite3;Database=" + full,
                                           fresh_dir(out)]),
        ("export", "dictport -d /n", lambda: [dictport, "-d", "/n",
                                              "-cs:Driver=SQLite3;Database=" + full,
                                              fresh_dir(out)]),
        ("export", "peer.py export", lambda: peer + ["export", full, fresh_dir(out)]),
        ("import", "dictport /id", lambda: [dictport, "/id",
                                            "-cs:Driver=SQLite3;Database=" + into_empty(), src]),
        ("import", "peer.py import", lambda: peer + ["import", src, into_empty()]),
    ]
    return measure(jobs, runs, tmp, n)


def measure(jobs, runs, tmp, n):
    results = {name: [] for _, name, _ in jobs}
    for r in range(runs):
        order = jobs if r % 2 == 0 else list(reversed(jobs))
        for _, name, argv in order:
            results[name].append(run(argv(), tmp))
    rows = []
    for job, name, _ in jobs:
        times = sorted(s for s, _, _ in results[name])
        cpu = statistics.median(c for _, _, c in results[name])
        peak = max(k for _, k, _ in results[name]) / 1024
        peer = results["peer.py " + job]
        base = statistics.median(s for s, _, _ in peer)
        base_cpu = statistics.median(c for _, _, c in peer)
        rows.append("| %s | %s | %s | %.2f / %.2f / %.2f | %.2f | %.0f | %.2f / %.2f |" % (
            job, "{:,}".format(n), name, times[0], statistics.median(times), times[-1], cpu,
            peak, statistics.median(times) / base, cpu / base_cpu))
    return rows


def main():
    args = sys.argv[1:]
    runs, postgres = 3, False
    while args[:1] in (["--runs"], ["--postgres"]):
        if args[0] == "--runs":
            runs, args = int(args[1]), args[2:]
        else:
            postgres, args = True, args[1:]
    build = os.path.abspath(args[0]) if args else os.path.join(ROOT, "build")
    sizes = [int(a) for a in args[1:]] or [200, 2000, 20000]
    print("| job | N | program | seconds min / median / max | CPU s | peak MB "
          "| against the peer (wall / CPU) |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    pg = Postgres() if postgres else None
    try:
        for n in sizes:
            tmp = tempfile.mkdtemp(prefix="ktdictcmp-")
            try:
                rows = (compare_postgres(build, n, runs, tmp, pg) if pg else
                        compare(build, n, runs, tmp))
                for row in rows:
                    print(row, flush=True)
            finally:
                shutil.rmtree(tmp)
    finally:
        if pg:
            pg.drop()


if __name__ == "__main__":
    main()
