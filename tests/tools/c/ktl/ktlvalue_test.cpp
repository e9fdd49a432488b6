// Value cells: the type table, names by money mode, ownership of strings,
// NUMERIC blocks and objects through copy, move and clear, comparison and
// the native set and get forms.
#include "ktl/ktlvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "ktl/ktlobject.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"

namespace {

using ktltest::intCell;
using ktltest::moneyCell;
using ktltest::numericCell;
using ktltest::stringCell;

// Tests that need a thread state use this fixture; the type table is read without one and is
// tested with plain TEST.
class Values : public ktltest::StateTest {};

// The code is also the index. Money mode 2 has a weight column of its own because NUMERIC changes
// rank there: with 2 it stands below the money types and DOUBLE, with 8 it stands above them.
// METHODREF and SPECVAL weigh 0 like UNDEFINED.
TEST(TypeTable, EveryEntryHasItsCodeNameOldNameAndWeights) {
  struct Row {
    int code;
    const char* name;
    const char* old;
    int weight, weight2;
  };
  const Row rows[] = {
      {0, "UNDEFINED", nullptr, 0, 0},      {1, "INTEGER", nullptr, 1, 1},
      {2, "MONEY", "OLDMON", 5, 4},         {3, "DOUBLE", nullptr, 7, 7},
      {4, "MONEYL", "OLDMONL", 4, 3},       {5, "DOUBLEL", nullptr, 6, 6},
      {6, "STRING", nullptr, 90, 90},       {7, "BOOL", nullptr, 100, 100},
      {8, "!!!!", nullptr, 8, 8},           {9, "DATE", nullptr, 9, 9},
      {10, "TIME", nullptr, 10, 10},        {11, "BTFILEREF", nullptr, 11, 11},
      {12, "BTFILEINST", nullptr, 12, 12},  {13, "STRUCREF", nullptr, 13, 13},
      {14, "STRUCINST", nullptr, 14, 14},   {15, "ARRAYREF", nullptr, 15, 15},
      {16, "ARRAYINST", nullptr, 16, 16},   {17, "TXTFILEREF", nullptr, 17, 17},
      {18, "TXTFILEINST", nullptr, 18, 18}, {19, "OBJECT", nullptr, 19, 19},
      {20, "PROCREF", nullptr, 20, 20},     {21, "DBFFILEREF", nullptr, 21, 21},
      {22, "DBFFILEINST", nullptr, 22, 22}, {23, "DATETIME", nullptr, 23, 23},
      {24, "MEMADDR", nullptr, 24, 24},     {25, "METHODREF", nullptr, 0, 0},
      {26, "SPECVAL", nullptr, 0, 0},       {27, "DECIMAL", "OLDDEC", 3, 2},
      {28, "NUMERIC", nullptr, 2, 8},       {29, "BIGINT", nullptr, 25, 25},
  };
  // A new type code stops the test here until it has a row of its own.
  ASSERT_EQ(std::size(rows), size_t(kValTypeCount));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ScriptTypeInfo* t = ktlTypeInfoOf(r.code);
    EXPECT_EQ(t->code, r.code);
    EXPECT_STREQ(t->name, r.name);
    if (r.old)
      EXPECT_STREQ(t->oldName, r.old);
    else
      EXPECT_EQ(t->oldName, nullptr);
    EXPECT_EQ(t->weight, r.weight);
    EXPECT_EQ(t->weightMode2, r.weight2);
    EXPECT_EQ(t->flag, r.code == kValDecimal ? 1 : 0);
    // Cell operations go through these handlers, so even a type with nothing to own or free must
    // fill them all.
    ASSERT_TRUE(t->init && t->copy && t->clear && t->compare && t->toText && t->set && t->get);
  }
}

TEST(TypeTable, PlainTypesAreExactlyThoseCopiedByBytesAndClearedByType) {
  // The in-line copy and clear take a type as plain without asking its
  // table: the mask must name exactly the types INTEGER's copy and clear
  // serve.
  const ScriptTypeInfo* integer = ktlTypeInfoOf(kValInteger);
  for (int code = 0; code < kValTypeCount; ++code) {
    const ScriptTypeInfo* t = ktlTypeInfoOf(code);
    EXPECT_EQ(ktlValIsPlain(code), t->copy == integer->copy && t->clear == integer->clear)
        << t->name;
  }
  // Codes without a table entry must answer false. -1, 32 and 255 are not even valid shift counts
  // for a 32-bit mask, so the range has to be settled apart from the mask itself.
  for (int code : {-1, kValTypeCount, 31, 32, 255}) EXPECT_FALSE(ktlValIsPlain(code)) << code;
}

// In mode 2 the usual money names all lead to NUMERIC (28), and the old names are what reaches the
// former types: OLDMON gives 2, OLDMONL 4 and OLDDEC 27. In the other modes the old names are
// unknown. An unknown name gives 0, the same answer as UNDEFINED, so a caller cannot tell the two
// apart. Case counts, and DOUBLEL gives DOUBLE.
TEST_F(Values, TypeNamesFollowTheMoneyMode) {
  struct Row {
    int mode;
    const char* name;
    int code;
  };
  const Row rows[] = {
      {0, "MONEY", 2},     {0, "OLDMON", 0},   {0, "DOUBLEL", 3}, {0, "money", 0},
      {0, "UNDEFINED", 0}, {0, "!!!!", 8},     {0, "BIGINT", 29}, {0, "", 0},
      {1, "OLDMONL", 0},   {1, "DECIMAL", 27}, {1, "MONEYL", 4},  {1, "OLDDEC", 0},
      {2, "MONEY", 28},    {2, "DECIMAL", 28}, {2, "MONEYL", 28}, {2, "OLDMON", 2},
      {2, "OLDMONL", 4},   {2, "OLDDEC", 27},  {2, "DOUBLEL", 3}, {2, "NUMERIC", 28},
      {2, "INTEGER", 1},
  };
  for (const Row& r : rows) {
    st->moneyMode = uint8_t(r.mode);
    EXPECT_EQ(ktlTypeByName(r.name), r.code) << r.name << " in mode " << r.mode;
  }
  EXPECT_EQ(ktlTypeByName(nullptr), 0);
}

TEST_F(Values, CopiesShareOneStringBlockFreedAtTheLastClear) {
  ScriptValue a = stringCell("shared"), b, c;
  // A copy first drops what its target holds, so the target must be a valid cell. Without the
  // init, leftover bytes could be taken for a string to release.
  ktlValInit(&b);
  ktlValInit(&c);
  ktlValCopy(&a, &b);
  ktlValCopy(&a, &c);
  EXPECT_EQ(b.s, a.s);
  EXPECT_EQ(c.s, a.s);
  EXPECT_EQ(ktlStrRefCount(a.s), 3);
  ktlValClear(&a);
  EXPECT_EQ(a.type, kValUndefined);
  EXPECT_EQ(ktlStrRefCount(b.s), 2);
  ktlValClear(&b);
  EXPECT_EQ(ktlStrRefCount(c.s), 1);
  EXPECT_STREQ(c.s, "shared");
  ktlValClear(&c);  // the block goes here; the sanitizer build sees a second free or a leak
}

// Two cells share the old block, and overwriting one of them leaves a count of 1. The new block
// then has two owners. Copying a cell onto itself must leave that count at 2: releasing the target
// first would drop the very reference about to be copied.
TEST_F(Values, CopyOverAStringDropsTheTargetsReferenceAndCopyOntoItselfKeepsTheCell) {
  ScriptValue a = stringCell("new"), old = stringCell("old"), keep;
  ktlValInit(&keep);
  ktlValCopy(&old, &keep);
  ktlValCopy(&a, &old);
  EXPECT_STREQ(old.s, "new");
  EXPECT_EQ(ktlStrRefCount(keep.s), 1);
  ktlValCopy(&a, &a);
  EXPECT_EQ(a.type, kValString);
  EXPECT_STREQ(a.s, "new");
  EXPECT_EQ(ktlStrRefCount(a.s), 2);
  for (ScriptValue* c : {&a, &old, &keep}) ktlValClear(c);
}

// A move passes the reference on without counting: the block stays at 1 and the source becomes
// UNDEFINED. The plain move first clears its target, which frees the other text.
TEST_F(Values, MovesHandTheOwnershipOver) {
  ScriptValue a = stringCell("moved"), b = stringCell("dropped"), raw;
  ktlValMove(&a, &b);
  EXPECT_EQ(a.type, kValUndefined);
  EXPECT_STREQ(b.s, "moved");
  EXPECT_EQ(ktlStrRefCount(b.s), 1);
  // The raw move does not look at its target, so an uninitialised cell may receive the value. On a
  // cell that owns something it would lose the reference.
  ktlValMoveRaw(&b, &raw);
  EXPECT_EQ(b.type, kValUndefined);
  EXPECT_EQ(b.s, nullptr);  // the init handler zeroed the source
  EXPECT_STREQ(raw.s, "moved");
  ktlValClear(&raw);
}

// A STRING cell that was only initialised has no block at all. It prints as an empty text, here
// padded to 3 spaces, but it does not compare equal to a real empty string, from either side.
// Setting a null text allocates an empty block, so after a set the pointer can be used.
TEST_F(Values, ANullTextIsClearedComparedAndPrintedButSetMakesAnEmptyOne) {
  ScriptValue none, other;
  ktlValInitAs(&none, kValString);
  ktlValInitAs(&other, kValString);
  EXPECT_EQ(none.s, nullptr);
  EXPECT_EQ(ktlValCompare(&none, &other), 0);
  ScriptValue empty;
  ktlValInit(&empty);
  ktlValSet(&empty, kValString, nullptr);
  ASSERT_NE(empty.s, nullptr);
  EXPECT_STREQ(empty.s, "");
  EXPECT_NE(ktlValCompare(&none, &empty), 0);
  EXPECT_NE(ktlValCompare(&empty, &none), 0);
  EXPECT_EQ(text(&none, 3), "   ");
  for (ScriptValue* c : {&none, &other, &empty}) ktlValClear(c);
  EXPECT_EQ(none.type, kValUndefined);
}

TEST_F(Values, NumericCellsOwnTheirBlocksAndGiveThemBackToThePool) {
  ScriptValue a = numericCell("12.345"), b;
  ktlValInit(&b);
  ktlValCopy(&a, &b);
  ASSERT_EQ(b.type, kValNumeric);
  // Unlike strings, NUMERIC blocks are not shared: a copy gets a block of its own, and changing
  // one amount leaves the other alone.
  EXPECT_NE(b.n, a.n);
  EXPECT_TRUE(numericEqual(a.n, b.n));
  Numeric96_t* first = a.n;
  ktlValClear(&a);
  // Clearing puts the block at the head of the thread's free list instead of freeing it, so a
  // pointer kept from before the clear may soon belong to another cell.
  EXPECT_EQ(st->numericFree, first);
  ScriptValue c = numericCell("7");
  EXPECT_EQ(c.n, first) << "a recycled block is taken first";
  // The list held just that one block. The block of b is still in use, so it cannot be here yet.
  EXPECT_EQ(st->numericFree, nullptr);
  Numeric96_t out;
  ktlValGet(&c, &out);
  EXPECT_EQ(numericToString(&out), "7");
  ktlValNumericRelease(&b);
  EXPECT_EQ(b.type, kValUndefined);
  ktlValClear(&c);
  // Both blocks wait in the pool; destroying the state frees them.
}

// A missing block is a state that readers must accept: compare and text take it as zero, and a
// copy allocates a real zero for its target. ktlValNumeric is the way to get a block for writing;
// it allocates on the first call and returns the same one on the second.
TEST_F(Values, ANumericCellWithoutItsBlockReadsAsZero) {
  ScriptValue bare, copy, zero = numericCell("0");
  ktlValInitAs(&bare, kValNumeric);
  ktlValInit(&copy);
  EXPECT_EQ(bare.n, nullptr);
  EXPECT_EQ(ktlValCompare(&bare, &zero), 0);
  EXPECT_EQ(text(&bare, 0, 2), "0.00");
  ktlValCopy(&bare, &copy);
  ASSERT_NE(copy.n, nullptr);
  EXPECT_TRUE(numericEqual(copy.n, zero.n));
  Numeric96_t* block = ktlValNumeric(&bare);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(bare.n, block);
  EXPECT_EQ(ktlValNumeric(&bare), block) << "a NUMERIC cell keeps its block";
  for (ScriptValue* c : {&bare, &copy, &zero}) ktlValClear(c);
  // Turning a STRING cell into a NUMERIC one must release the string first, or its reference would
  // be lost when the pointer is overwritten.
  ScriptValue text = stringCell("was a string");
  ASSERT_NE(ktlValNumeric(&text), nullptr);
  EXPECT_EQ(text.type, kValNumeric) << "another type is cleared first";
  ktlValClear(&text);
}

// A counted object with the full table; counts every add and release.
struct FakeObject {
  // The table pointer has to be the first word, since an object cell holds a plain address and
  // finds the routines through it.
  const ExtObjTable* table;
  int adds = 0, releases = 0;
};
// These count calls and keep no balance, so a test can tell no calls at all from an add matched by
// a release.
int32_t fakeAdd(void* o) { return ++static_cast<FakeObject*>(o)->adds; }
int32_t fakeRelease(void* o) { return ++static_cast<FakeObject*>(o)->releases; }
const char* fakeName(void*) { return "TFake"; }
ExtObjTable makeTable(uint32_t size) {
  ExtObjTable t{};
  t.size = size;
  t.addRef = fakeAdd;
  t.release = fakeRelease;
  t.className = fakeName;
  return t;
}
const ExtObjTable fullTable = makeTable(kExtObjTableSize);
// The size covers the size word alone. The routines behind it are filled in on purpose: if the
// size were ignored they would be called and counted.
const ExtObjTable sizeOnlyTable = makeTable(4);

// Setting an object takes over the caller's reference, so nothing is added. A copy adds one
// reference, and clearing that copy releases one.
TEST_F(Values, ObjectCellsAddOnCopyReleaseOnClearAndSetHandsTheReferenceOver) {
  FakeObject obj{&fullTable};
  ScriptValue a, b;
  ktlValInit(&a);
  ktlValInit(&b);
  ktlValSet(&a, kValObject, &obj);
  EXPECT_EQ(obj.adds, 0);
  ktlValCopy(&a, &b);
  EXPECT_EQ(obj.adds, 1);
  ktlValClear(&b);
  EXPECT_EQ(obj.releases, 1);
  EXPECT_EQ(b.type, kValUndefined);

  // With releasing off a clear forgets the object and leaves its count alone, so whoever switches
  // it off must give the reference back some other way.
  ktlSetObjRelease(false);
  EXPECT_FALSE(ktlObjReleaseOn());
  ktlValClear(&a);
  EXPECT_EQ(obj.releases, 1) << "the plain clear only marks the cell";
  EXPECT_EQ(a.type, kValUndefined);
  ktlSetObjRelease(true);

  // A null object is a valid value of the type; there is no table to look at, so copy and clear
  // must test the pointer first.
  ScriptValue none;
  ktlValInit(&none);
  ktlValSet(&none, kValObject, nullptr);
  ktlValClear(&none);
  EXPECT_EQ(none.type, kValUndefined);

  FakeObject bare{&sizeOnlyTable};
  ktlValSet(&a, kValObject, &bare);
  ktlValCopy(&a, &b);
  ktlValClear(&b);
  ktlValClear(&a);
  EXPECT_EQ(bare.adds + bare.releases, 0) << "slots past the size word are absent";
}

// The switch belongs to the thread. It is off here, yet the new thread starts with it on and its
// clear releases the object. That thread needs a state of its own for its cells and destroys it
// before it ends. The counter is read after the join, so the two threads do not race for it.
TEST_F(Values, OneThreadsPlainObjectClearLeavesAnotherThreadReleasing) {
  ktlSetObjRelease(false);
  FakeObject obj{&fullTable};
  std::thread other([&] {
    ktltest::Recorder otherHost;
    ScriptThreadState* mine = ktltest::makeState(&otherHost);
    ScriptValue cell;
    ktlValInit(&cell);
    ktlValSet(&cell, kValObject, &obj);
    EXPECT_TRUE(ktlObjReleaseOn());
    ktlValClear(&cell);
    ktlStateDestroy(mine);
  });
  other.join();
  EXPECT_EQ(obj.releases, 1);
  EXPECT_FALSE(ktlObjReleaseOn());
}

// The answer serves to tell equal from different, not to sort. INTEGER 1 comes out above 256,
// because the bytes 01 00 are compared with 00 01 from the lowest up, and MONEY 6 against 5 gives
// -1. Positive and negative zero differ in their sign byte, so as DOUBLEs they are unequal.
// NUMERIC goes by value, so 1.50 equals 1.5, and two STRUCREF cells are equal whatever they refer
// to.
TEST_F(Values, CompareTellsTypesApartAndComparesEachTypeItsWay) {
  FakeObject o1{&fullTable}, o2{&fullTable};
  using ktltest::cellOf;
  auto objectCell = [](void* p) { return cellOf(kValObject, p); };
  auto refCell = [](int type, void* symbol) {
    const KtlRefPair pair{symbol, nullptr};
    return cellOf(type, &pair);
  };
  auto methodCell = [](void* object, int32_t member) {
    const KtlMethodRef ref{object, member};
    return cellOf(kValMethodRef, &ref);
  };
  auto boolCell = [](uint8_t v) { return cellOf(kValBool, &v); };
  int s1 = 0, s2 = 0;
  struct Row {
    const char* what;
    ScriptValue a, b;
    int sign;  // expected sign of the answer; 2: any nonzero
  };
  Row rows[] = {
      {"INTEGER and DOUBLE", intCell(1), ktltest::doubleCell(1.0), 1},
      {"equal INTEGERs", intCell(1), intCell(1), 0},
      {"INTEGER bytes, low byte first", intCell(1), intCell(256), 1},
      {"INTEGER bytes are unsigned", intCell(-1), intCell(1), 1},
      {"DOUBLE zeros by bytes", ktltest::doubleCell(0.0), ktltest::doubleCell(-0.0), -1},
      {"STRING bytes are unsigned", stringCell("a"), stringCell("\xE0"), -1},
      {"equal STRINGs", stringCell("x"), stringCell("x"), 0},
      {"equal MONEY", moneyCell(kValMoney, 5), moneyCell(kValMoney, 5), 0},
      {"different MONEY", moneyCell(kValMoney, 6), moneyCell(kValMoney, 5), -1},
      {"NUMERIC by value", numericCell("1.50"), numericCell("1.5"), 0},
      {"different NUMERIC", numericCell("2"), numericCell("1.5"), -1},
      {"BOOL bytes", boolCell(1), boolCell(2), 2},
      {"OBJECT identity", objectCell(&o1), objectCell(&o1), 0},
      {"different OBJECTs", objectCell(&o1), objectCell(&o2), 1},
      {"METHODREF member", methodCell(&o1, 1), methodCell(&o1, 2), -1},
      {"METHODREF same", methodCell(&o1, 3), methodCell(&o1, 3), 0},
      {"STRUCREF always equal", refCell(kValStrucRef, &s1), refCell(kValStrucRef, &s2), 0},
      {"BTFILEREF by symbol", refCell(kValBtFileRef, &s1), refCell(kValBtFileRef, &s2), 2},
      {"UNDEFINED", ScriptValue{}, ScriptValue{}, 0},
  };
  for (Row& r : rows) {
    const int got = ktlValCompare(&r.a, &r.b);
    // Rows with 2 leave the direction open. For BTFILEREF it could depend on where the two symbols
    // lie in memory.
    if (r.sign == 2)
      EXPECT_NE(got, 0) << r.what;
    else if (r.sign == 0)
      EXPECT_EQ(got, 0) << r.what;
    else
      EXPECT_EQ(got > 0 ? 1 : -1, r.sign) << r.what << ": " << got;
    ktlSetObjRelease(false);  // the fake objects were never added to
    ktlValClear(&r.a);
    ktlValClear(&r.b);
    ktlSetObjRelease(true);
  }
}

// The money mode decides what is stored. In modes 0 and 1 a MONEYL amount becomes MONEY and
// DECIMAL stays itself in mode 1; in mode 2 the three types all become NUMERIC. The input has the
// same scale throughout: 123400 ten-thousandths are 12.34, and the NUMERIC keeps the four decimals
// as 12.3400.
TEST_F(Values, MoneyAmountsSetByModeAndTypeAndReadBackAsEightBytes) {
  struct Row {
    int mode, type, expect;
  };
  const Row rows[] = {
      {1, kValMoney, kValMoney},     {1, kValMoneyL, kValMoney},  {1, kValDecimal, kValDecimal},
      {0, kValMoneyL, kValMoney},    {2, kValMoney, kValNumeric}, {2, kValMoneyL, kValNumeric},
      {2, kValDecimal, kValNumeric},
  };
  for (const Row& r : rows) {
    st->moneyMode = uint8_t(r.mode);
    ScriptValue c = moneyCell(r.type, 123400);  // 12.34
    EXPECT_EQ(c.type, r.expect) << "type " << r.type << " in mode " << r.mode;
    // The stored type has to be asked before reading: for NUMERIC, ktlValGet writes a whole
    // Numeric96_t, which the eight-byte variable below is not meant to take.
    if (c.type == kValNumeric) {
      EXPECT_EQ(numericToString(c.n), "12.3400");
    } else {
      int64_t raw = 0;
      ktlValGet(&c, &raw);
      EXPECT_EQ(raw, 123400);
    }
    ktlValClear(&c);
  }
}

// One cell passes through several types, as each set replaces the value before it. Numbers, dates
// and reference pairs are given by address, while STRING and MEMADDR take the pointer itself.
TEST_F(Values, NativeFormsRoundTrip) {
  ScriptValue c;
  ktlValInit(&c);

  const int64_t big = -5000000000LL;
  ktlValSet(&c, kValBigInt, &big);
  int64_t big2 = 0;
  ktlValGet(&c, &big2);
  EXPECT_EQ(big2, big);

  Ext80 e, e2{};
  ext80FromDouble(2.5, &e);
  ktlValSet(&c, kValDoubleL, &e);
  ktlValGet(&c, &e2);
  // The extended value comes back bit for bit, so setting it does not narrow it to a DOUBLE.
  EXPECT_EQ(std::memcmp(&e, &e2, sizeof e), 0);

  // The year is in the upper half (0x07E8 is 2024), then come the month, 02, and the day, 01, in
  // the lowest byte.
  const uint32_t date = 0x07E80201;  // 1.2.2024
  ktlValSet(&c, kValDate, &date);
  uint32_t date2 = 0;
  ktlValGet(&c, &date2);
  EXPECT_EQ(date2, date);

  int symbol = 0, instance = 0;
  KtlRefPair pair{&symbol, &instance}, pair2{};
  ktlValSet(&c, kValTxtFileRef, &pair);
  ktlValGet(&c, &pair2);
  EXPECT_EQ(pair2.symbol, &symbol);
  EXPECT_EQ(pair2.instance, &instance);

  ktlValSet(&c, kValMemAddr, &symbol);
  void* addr = nullptr;
  ktlValGet(&c, &addr);
  EXPECT_EQ(addr, &symbol);

  const char* view = nullptr;
  ktlValSet(&c, kValString, "text");
  ktlValGet(&c, &view);
  // No copy is made and no reference added, so the view is good only as long as the cell keeps its
  // text.
  EXPECT_EQ(view, c.s) << "get gives the text itself";
  ktlValClear(&c);

  ktlValInitAs(&c, kValDateTime);
  for (uint8_t b : c.bytes) EXPECT_EQ(b, 0);
}

// The second member says whether the cell must free the buffer. A copy points to the same buffer
// without that duty, so it must not be used after the original is cleared; here the copy goes
// first.
TEST_F(Values, ARecordBindingFreesOnlyTheBufferItOwns) {
  KtlStrucBinding owned{ktlAlloc(32), 1};
  ScriptValue a, b;
  ktlValInit(&a);
  ktlValInit(&b);
  ktlValSet(&a, kValStrucInst, &owned);
  ktlValCopy(&a, &b);
  EXPECT_EQ(b.p, owned.buffer);
  ktlValClear(&b);  // the copy does not own it
  ktlValClear(&a);  // the original frees it; the sanitizer build sees a double free or a leak
  char lent[8];
  // The buffer is on the stack, so with the mark at 0 the clear must leave it alone.
  KtlStrucBinding notOwned{lent, 0};
  ktlValSet(&a, kValStrucInst, &notOwned);
  ktlValClear(&a);
}

// The operations are plain function pointers and can capture nothing, so their counters have to
// live outside the test.
int shares = 0, releases = 0;
const KtlBindingOps countingOps{[](ScriptValue*) { ++shares; }, [](ScriptValue*) { ++releases; },
                                [](const ScriptValue*) { return "acct.dbt"; }};

// Initialising the cell calls no operation. The copy shares once and both clears release, which
// makes one share and two releases: the first holder's own reference is given back too, although
// no share was counted for it.
TEST_F(Values, BindingInstancesShareAndReleaseThroughTheirOperations) {
  ktlSetBindingOps(kValArrayInst, &countingOps);
  ScriptValue a, b;
  ktlValInit(&a);
  ktlValInit(&b);
  ktlValInitAs(&a, kValArrayInst);
  ktlValCopy(&a, &b);
  ktlValClear(&a);
  ktlValClear(&b);
  EXPECT_EQ(shares, 1);
  EXPECT_EQ(releases, 2);
  ktlSetBindingOps(kValArrayInst, nullptr);
}

}  // namespace
