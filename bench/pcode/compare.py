#!/usr/bin/env python3
"""Reading a compiled module against compiling it, as build/bench/pcode_bench measures.

    bench/pcode/compare.py [--runs R] [--pin CPU] [BUILD_DIR]

Runs pcode_bench R times (default 5), the rows taking turns within each
round (compile and read at N, then at 2N).  Prints the median times, the
read time over the compile time at each size and the growth from N to 2N
of each (2.0 is linear).  Exits 1 unless reading is faster than compiling
at both sizes and reading 2N lines takes at most 2.3 times N.
"""
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ROWS = ["Compile/10000", "Read/10000", "Compile/20000", "Read/20000"]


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
    bench = os.path.join(build, "bench", "pcode_bench")
    if not os.access(bench, os.X_OK):
        raise SystemExit("compare.py: %s is missing (build the tree first)" % bench)
    prefix = ["taskset", "-c", pin] if pin else []
    times = {row: [] for row in ROWS}
    for _ in range(runs):
        for row in ROWS:
            out = subprocess.run(prefix + [bench, "--benchmark_format=json",
                                           "--benchmark_filter=^%s$" % row],
                                 check=True, capture_output=True, text=True).stdout
            for r in json.loads(out)["benchmarks"]:
                if r.get("error_occurred"):
                    raise SystemExit("compare.py: %s: %s" % (r["name"], r["error_message"]))
                times[r["name"]].append(r["real_time"])
    med = {row: statistics.median(v) for row, v in times.items()}
    print("| lines | compile ms | read ms | read / compile |")
    print("|---|---|---|---|")
    for n in (10000, 20000):
        c, r = med["Compile/%d" % n], med["Read/%d" % n]
        print("| %d | %.2f | %.2f | %.2f |" % (n, c, r, r / c))
    grow_c = med["Compile/20000"] / med["Compile/10000"]
    grow_r = med["Read/20000"] / med["Read/10000"]
    print("\ngrowth 2N/N: compile %.2f, read %.2f (%d runs%s)" %
          (grow_c, grow_r, runs, ", pinned to CPU %s" % pin if pin else ""))
    ok = all(med["Read/%d" % n] < med["Compile/%d" % n] for n in (10000, 20000)) and grow_r <= 2.3
    if not ok:
        print("compare.py: reading must be faster than compiling and grow at most 2.3x")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
