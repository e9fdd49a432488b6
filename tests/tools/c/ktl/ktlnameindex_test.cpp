// The global name index: the hash and its buckets against Python, the
// class and ExtClass rules of a find, suspended modules, removal through
// the symbol's own link and the index of a new state.
#include "ktl/ktlnameindex.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>

#include "ktl/ktlstate.h"
#include "ktltest.h"
#include "kttest.h"

namespace {

// Gives each test a fresh index and keeps the symbols that are linked into it. TearDown runs
// before the members are destroyed, so the index is freed while its symbols still exist.
class NameIndex : public testing::Test {
 protected:
  void SetUp() override { index = ktlNameIndexNew(); }
  void TearDown() override { ktlNameIndexFree(index); }

  // Makes a symbol without indexing it, so a test picks the order of ktlNameIndexAdd calls itself.
  ScriptSymbol* symbol(const char* name, int kind, ScriptSymbol* owner) {
    ScriptSymbol& s = symbols.emplace_back();
    s.name = s.displayName = name;
    s.kind = uint8_t(kind);
    s.owner = owner;
    return &s;
  }

  GlobalNameIndex* index = nullptr;
  // A deque, because emplace_back leaves earlier elements where they are. A vector could move
  // symbols whose addresses the index and the tests still hold.
  std::deque<ScriptSymbol> symbols;
  // Stand as owners of the symbols. They start zeroed, so neither is suspended until a test sets
  // the flag.
  ScriptSymbol moduleA{}, moduleB{};
};

TEST_F(NameIndex, HashAndBucketsAgreeWithPython) {
  // The bytes from 0x80 up show whether characters are hashed as unsigned, as Python does, and the
  // 52-letter name makes the 32-bit hash wrap.
  const char* names[] = {"",
                         "A",
                         "X",
                         "MACRO",
                         "SUM_TOTAL",
                         "\x80\x81\x82",
                         "{SPECIAL NAME}",
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ"};
  std::ostringstream lines;
  for (const char* n : names)
    lines << std::string(n).size() << ' ' << ktlNameHash(n) << ' ' << n << '\n';
  kttest::TempDir dir;
  kttest::writeFile(dir.file("names.txt"), lines.str());
  // Recomputes each hash as x * 33 + c modulo 2^32, so "A" gives 65. Splitting at the first two
  // spaces only keeps the space inside "{SPECIAL NAME}". Only mismatches are printed.
  kttest::writeFile(dir.file("judge.py"), R"PY(
import sys
def h(b):
    x = 0
    for c in b: x = (x * 33 + c) & 0xFFFFFFFF
    return x
for line in open(sys.argv[1], "rb"):
    size, got, name = line.rstrip(b"\n").split(b" ", 2)
    if h(name[:int(size)]) != int(got): print(line)
)PY");
  std::string out;
  // The exit code is checked too, since a script that failed early could also leave the output
  // empty.
  EXPECT_EQ(kttest::runProgram({KT_PYTHON, dir.file("judge.py"), dir.file("names.txt")}, &out), 0);
  EXPECT_EQ(out, "");
}

// Python finds two three-letter names of one bucket.
TEST_F(NameIndex, CollidingNamesAreToldApart) {
  kttest::TempDir dir;
  // The search stops at AAA and APR: P is 15 letters after A and R is 17, so the hashes differ by
  // 15 * 33 + 17 = 512 and share a bucket.
  kttest::writeFile(dir.file("pair.py"), R"PY(
import itertools, string
def h(b):
    x = 0
    for c in b.encode(): x = (x * 33 + c) & 0xFFFFFFFF
    return x
seen = {}
for a, b, c in itertools.product(string.ascii_uppercase, repeat=3):
    n = a + b + c
    k = h(n) % 512
    if k in seen: print(seen[k], n); break
    seen[k] = n
)PY");
  std::string out;
  ASSERT_EQ(kttest::runProgram({KT_PYTHON, dir.file("pair.py")}, &out), 0);
  std::istringstream in(out);
  std::string first, second;
  in >> first >> second;
  // Ties the 512 written in the script to kNameIndexBuckets. Without a shared bucket the finds
  // below would not test name comparison.
  ASSERT_EQ(ktlNameHash(first.c_str()) % kNameIndexBuckets,
            ktlNameHash(second.c_str()) % kNameIndexBuckets);
  ScriptSymbol* a = symbol(first.c_str(), kSymProcedure, &moduleA);
  ScriptSymbol* b = symbol(second.c_str(), kSymGlobalVar, &moduleA);
  ktlNameIndexAdd(index, a);
  ktlNameIndexAdd(index, b);
  EXPECT_EQ(ktlNameIndexFind(index, first.c_str(), false), a);
  EXPECT_EQ(ktlNameIndexFind(index, second.c_str(), false), b);
  EXPECT_EQ(ktlNameIndexFind(index, "NOSUCH", false), nullptr);
}

TEST_F(NameIndex, ClassesAndExtClasses) {
  // Both insertion orders must give the same answers: a plain find prefers the procedure to the
  // ExtClass, while a class find passes over the procedure.
  for (const bool extFirst : {false, true}) {
    ktlNameIndexFree(index);
    index = ktlNameIndexNew();
    ScriptSymbol* proc = symbol("X", kSymProcedure, &moduleA);
    ScriptSymbol* ext = symbol("X", kSymExtClass, &moduleB);
    ktlNameIndexAdd(index, extFirst ? ext : proc);
    ktlNameIndexAdd(index, extFirst ? proc : ext);
    EXPECT_EQ(ktlNameIndexFind(index, "X", false), proc) << extFirst;
    EXPECT_EQ(ktlNameIndexFind(index, "X", true), ext) << extFirst;
  }
  ScriptSymbol* onlyExt = symbol("Y", kSymExtClass, &moduleA);
  ScriptSymbol* laterExt = symbol("Y", kSymExtClass, &moduleB);
  ktlNameIndexAdd(index, onlyExt);
  EXPECT_EQ(ktlNameIndexFind(index, "Y", false), onlyExt);
  ktlNameIndexAdd(index, laterExt);
  // With only ExtClasses under a name, a plain find walks on and returns the last one added,
  // whereas a class find stops at the first.
  EXPECT_EQ(ktlNameIndexFind(index, "Y", false), laterExt) << "the last ExtClass is remembered";
  EXPECT_EQ(ktlNameIndexFind(index, "Y", true), onlyExt) << "the first class";
  ScriptSymbol* cls = symbol("Z", kSymClass, &moduleA);
  ktlNameIndexAdd(index, symbol("Z", kSymGlobalVar, &moduleA));
  ktlNameIndexAdd(index, cls);
  EXPECT_EQ(ktlNameIndexFind(index, "Z", true), cls);
}

TEST_F(NameIndex, ASuspendedModulesSymbolAnswersNull) {
  // The flag is set on the owning module, not on the symbol, and a find reads it at call time.
  // Clearing it therefore brings the symbol back without adding it again.
  moduleA.flags = kSymSuspended;
  ktlNameIndexAdd(index, symbol("X", kSymProcedure, &moduleA));
  ktlNameIndexAdd(index, symbol("X", kSymProcedure, &moduleB));
  EXPECT_EQ(ktlNameIndexFind(index, "X", false), nullptr) << "the walk is not resumed";
  moduleA.flags = 0;
  EXPECT_EQ(ktlNameIndexFind(index, "X", false), &symbols[0]);
}

TEST_F(NameIndex, SymbolsLeaveThroughTheirOwnLinkAndANullIndexIsHarmless) {
  ScriptSymbol* a = symbol("A", kSymProcedure, &moduleA);
  ScriptSymbol* b = symbol("A", kSymGlobalVar, &moduleB);
  ktlNameIndexAdd(index, a);
  ktlNameIndexAdd(index, b);
  // Unlinking needs only the symbol's link, not the index, and clears the link's owner. The other
  // "A" stays findable.
  ringUnlinkSelf(&a->indexLink);
  EXPECT_EQ(a->indexLink.owner, nullptr);
  EXPECT_EQ(ktlNameIndexFind(index, "A", false), b);
  ktlNameIndexAdd(nullptr, a);
  EXPECT_EQ(ktlNameIndexFind(nullptr, "A", false), nullptr);
  ktlNameIndexFree(nullptr);
  ktlNameIndexFree(index);
  // Keeps TearDown from freeing the same index twice; it then passes null, which ktlNameIndexFree
  // accepts.
  index = nullptr;
  EXPECT_EQ(b->indexLink.owner, nullptr) << "freeing the index empties its buckets";
}

TEST(NameIndexOfState, ANewStateHasAnEmptyIndex) {
  ScriptThreadState* st = ktlStateCreate(nullptr);
  ASSERT_NE(st, nullptr);
  auto* index = static_cast<GlobalNameIndex*>(st->globalNames);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->bucketCount, kNameIndexBuckets);
  EXPECT_EQ(ktlNameIndexFind(index, "X", false), nullptr);
  ktlStateDestroy(st);
}

TEST(SymbolKinds, TextsAsListed) {
  EXPECT_STREQ(ktlSymKindText(kSymProcedure), "Procudure");
  EXPECT_STREQ(ktlSymKindText(kSymTxtFile), "Txt File");
  EXPECT_STREQ(ktlSymKindText(kSymDbfFile), "DBF File");
  // Kinds 0 and 16 have no text and give an empty string, not null, which EXPECT_STREQ would tell
  // apart.
  EXPECT_STREQ(ktlSymKindText(0), "");
  EXPECT_STREQ(ktlSymKindText(16), "");
}

}  // namespace
