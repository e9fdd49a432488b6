#!/usr/bin/env python3
"""The script interpreter against Lua 5.4, as build/bench/ktl_bench measures them.

    bench/ktl/compare.py [--runs R] [--pin CPU] [BUILD_DIR]

Runs ktl_bench R times (default 5), the programs taking turns: in each round
every program runs once in the interpreter and once in Lua, at N and at 2N,
before the next program starts.  Prints one Markdown row per program: the
median times at N, the interpreter's time over Lua's, and the growth from N
to 2N of each (2.0 is linear).  With --pin the benchmark runs under
`taskset -c CPU`.  Without the Lua rows (lua5.4 missing at build time) the
Lua columns stay empty.
"""
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def main(argv):
    runs, pin, build = 5, None, os.path.join(ROOT, "build")
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--runs" and args:
            runs = int(args.pop(0))
        elif a == "--pin" and args:
            pin = args.pop(0)
        elif a.startswith("-"):
            raise SystemExit(__doc__)
        else:
            build = a
    bench = os.path.join(build, "bench", "ktl_bench")
    if not os.access(bench, os.X_OK):
        raise SystemExit("compare.py: %s is missing (build the tree first)" % bench)
    prefix = ["taskset", "-c", pin] if pin else []

    listed = subprocess.run(prefix + [bench, "--benchmark_list_tests"], check=True,
                            capture_output=True, text=True).stdout.split()
    programs = []
    for name in listed:
        program = name.split("_", 1)[1].split("/")[0]
        if program not in programs:
            programs.append(program)

    times = {}  # (language, program, n) -> [ms]
    for _ in range(runs):
        for program in programs:
            out = subprocess.run(
                prefix + [bench, "--benchmark_format=json",
                          "--benchmark_filter=^(KTL|Lua)_%s/" % program],
                check=True, capture_output=True, text=True).stdout
            for row in json.loads(out)["benchmarks"]:
                if row.get("error_occurred"):
                    raise SystemExit("compare.py: %s: %s" % (row["name"], row["error_message"]))
                language, rest = row["name"].split("_", 1)
                n = int(rest.split("/")[1])
                scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[row["time_unit"]]
                times.setdefault((language, program, n), []).append(row["real_time"] * scale)

    print("| program | N | interpreter ms | Lua 5.4 ms | ratio | interpreter 2N/N | Lua 2N/N |")
    print("|---|---|---|---|---|---|---|")
    for program in programs:
        sizes = sorted({n for (lang, p, n) in times if p == program})
        n, n2 = sizes[0], sizes[-1]
        med = {k: statistics.median(v) for k, v in times.items() if k[1] == program}
        k1, k2 = med.get(("KTL", program, n)), med.get(("KTL", program, n2))
        l1, l2 = med.get(("Lua", program, n)), med.get(("Lua", program, n2))
        cell = lambda v, f="%.2f": f % v if v is not None else ""
        print("| %s | %d | %s | %s | %s | %s | %s |" % (
            program, n, cell(k1), cell(l1), cell(k1 / l1 if k1 and l1 else None, "%.1f"),
            cell(k2 / k1 if k1 and k2 else None), cell(l2 / l1 if l1 and l2 else None)))


if __name__ == "__main__":
    main(sys.argv[1:])
