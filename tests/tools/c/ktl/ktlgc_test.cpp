// Marks, the collection of reference cycles and the reference report,
// through the GCollect and PrintRefs built-ins.
#include "ktl/ktlgc.h"

#include "ktlbitest.h"

namespace {

using Collect = ktltest::BuiltinTest;

struct GcCase {
  const char* script;
  const char* printed;
};

TEST_F(Collect, CyclesOfArraysAndOfInstancesAreBrokenAndCountedOnce) {
  const GcCase rows[] = {
      // Arrays and instances that went last to first, from the middle, the
      // first and the last made leave the lists whole: only the cycles
      // made after them are found.
      {"CLASS N\n  VAR nxt;\nEND;\nVAR h = TArray(), c = TArray(), d, o, p, r, cnt;\n"
       "FOR (VAR i, 0, 9) h[i] = TArray(); c[i] = N(); END;\n"
       "FOR (VAR j, 9, 0, -1) h[j] = null; END;\n"
       "c[4] = null; c[0] = null; c[9] = null; c[5] = null;\n"
       "d = TArray(); o = N(); p = N();\n"
       "o.nxt = d; d[0] = o; p.nxt = p;\no = null; d = null; p = null;\n"
       "cnt = GCollect(r);\nPrintLn(cnt, \" \", r, \" \", GCollect());\n"
       "FOR (VAR k, 0, 9) c[k] = null; END;\nPrintLn(GCollect());\n",
       "3 0 0\r\n0\r\n"},
      {"VAR a = TArray(), b = TArray(), r, cnt;\na[0] = b; b[0] = a;\na = null; b = null;\n"
       "cnt = GCollect(r);\nPrintLn(cnt, \" \", r);\nPrintLn(GCollect());\n",
       "2 0\r\n0\r\n"},
      // A self-holding array kept by a local variable survives.
      {"MACRO P()\n  VAR a = TArray();\n  a[0] = a; a[1] = 7;\n  PrintLn(GCollect());\n"
       "  PrintLn(a[1], \" \", ValType(a[0]));\nEND;\nP();\n",
       "0\r\n7 19\r\n"},
      {"CLASS N\n  VAR nxt, tag = 1;\nEND;\nVAR x = N(), y = N(), z = N(), r, cnt;\n"
       "x.nxt = y; y.nxt = z; z.nxt = x;\nx = null; y = null; z = null;\n"
       "cnt = GCollect(r);\nPrintLn(cnt, \" \", r);\n",
       "3 0\r\n"},
      // Instances and arrays in one cycle; what a global holds stays whole.
      {"CLASS N\n  VAR nxt;\nEND;\nVAR keep = TArray(), o = N(), a = TArray();\n"
       "keep[0] = keep; o.nxt = a; a[0] = o;\no = null; a = null;\n"
       "PrintLn(GCollect());\nPrintLn(ValType(keep[0]));\n",
       "2\r\n19\r\n"},
  };
  for (const GcCase& row : rows) {
    // What an earlier script left behind goes first.
    ktlCollectCycles(st, nullptr, false);
    EXPECT_EQ(run(row.script), row.printed) << row.script;
  }
}

// Objects holding each other in a chain far longer than the native stack
// could follow call by call are marked and freed all the same; the
// destructors of a freed chain run from its head on.
TEST_F(Collect, ALongChainIsMarkedAndFreedWhole) {
  const GcCase rows[] = {
      {"MACRO Go() VAR h = TArray(), t = h, n;\n"
       "FOR (VAR i, 1, 300000) n = TArray(); t[0] = n; t = n; END;\n"
       "t = null; n = null;\nPrintLn(GCollect());\nh = null;\nPrintLn(\"freed\");\nEND;\nGo();\n",
       "0\r\nfreed\r\n"},
      {"VAR cnt = 0, last = -1, inOrder = TRUE;\n"
       "CLASS Node(k)\n  VAR nxt, key = k;\n"
       "  MACRO Destructor()\n    IF (key != last + 1) inOrder = FALSE; END;\n"
       "    last = key; cnt = cnt + 1;\n  END;\n"
       "END;\nMACRO Go() VAR h = Node(0), t = h, n;\n"
       "FOR (VAR i, 1, 99999) n = Node(i); t.nxt = n; t = n; END;\n"
       "t = null; n = null;\nPrintLn(GCollect());\nh = null;\nEND;\nGo();\n"
       "PrintLn(cnt, \" \", inOrder);\n",
       "0\r\n100000 True\r\n"},
  };
  for (const GcCase& row : rows) EXPECT_EQ(run(row.script), row.printed) << row.script;
}

TEST_F(Collect, AnArrayWalkedByAnEnumeratorIsKeptAliveByIt) {
  EXPECT_EQ(run("VAR a = TArray();\na[0] = 5; a[1] = a;\nVAR e = a.createEnum();\na = null;\n"
                "PrintLn(GCollect());\ne.next();\nPrintLn(e.item);\n"),
            "0\r\n5\r\n");
}

TEST_F(Collect, TheMarkAfter65535IsOne) {
  st->objectMark = 65534;
  EXPECT_EQ(ktlNextMark(st), 65535);
  EXPECT_EQ(ktlNextMark(st), 1);
  st->objectMark = 65535;
  EXPECT_EQ(run("VAR a = TArray(), b = TArray();\na[0] = b; b[0] = a;\na = null; b = null;\n"
                "PrintLn(GCollect());\n"),
            "2\r\n");
  EXPECT_EQ(st->objectMark, 1);
}

TEST_F(Collect, TheReportNamesEveryHolderAndStopsAtCycles) {
  EXPECT_EQ(run("VAR a = TArray();\na[0] = a;\nPrintRefs(a);\n"),
            "References to object Object TArray:\r\n"
            "-- Global var A in module T\r\n"
            "-- TArray elem ind == 0\r\n"
            "   -- cyclic reference found!\r\n"
            "RefCounter: 2, RefReported: 2\r\n");
  EXPECT_EQ(run("MACRO P(x)\n  VAR loc = TArray(), h = TArray();\n  h[3] = loc;\n"
                "  PrintRefs(loc);\nEND;\nP(1);\n"),
            "References to object Object TArray:\r\n"
            "-- Local var LOC in proc P in module T\r\n"
            "-- TArray elem ind == 3\r\n"
            "   -- Local var H in proc P in module T\r\n"
            "RefCounter: 2, RefReported: 2\r\n");
  EXPECT_EQ(run("CLASS N\n  VAR nxt;\nEND;\nVAR o = N(), q = N();\no.nxt = q;\nPrintRefs(q);\n"),
            "References to object Object N:\r\n"
            "-- Global var Q in module T\r\n"
            "-- Property NXT in object Object N in module T\r\n"
            "-- Global var O in module T\r\n"
            "RefCounter: 2, RefReported: 2\r\n");
  EXPECT_EQ(run("PrintRefs(3);\n"), "");
}

}  // namespace
