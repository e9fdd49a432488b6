// Records and currency: where a handle stands after every kind of call, and
// the rules of duplicates, null values, modifiable keys, AUTOINC and short
// buffers.
#include <sstream>

#include "btrtest.h"

namespace {

using namespace btrtest;

const uint16_t X = 0x100, DUP = 0x1, MOD = 0x2;

// Records: a tag byte, an INTEGER key 0 (bytes 2-5, unique), a one-byte
// STRING key 1 (byte 6, duplicates), a filler byte.
std::string rec(char tag, int32_t k0, char k1) { return tag + le32(uint32_t(k0)) + k1 + '.'; }

class Currency : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("cur.btr");
    ASSERT_EQ(create(path, layout(7, 2, {{2, 4, X | MOD, 1}, {6, 1, X | DUP | MOD, 0}})), 0);
    ASSERT_EQ(f.open(path), 0);
    for (auto r : {rec('A', 10, 'x'), rec('B', 20, 'y'), rec('C', 30, 'x'), rec('D', 40, 'y'),
                   rec('E', 50, 'x')})
      ASSERT_EQ(f.insert(r), 0);
  }

  // One step of a script: the call, its status and, for 0, the record's tag.
  struct Step {
    const char* what;
    uint16_t op;
    int8_t keyNum;
    std::string value;  // key value, or the record for inserts and updates
    int16_t status;
    char tag = 0;
  };
  void run(const std::vector<Step>& steps) {
    for (const auto& s : steps) {
      int16_t st;
      if (s.op == 2 || s.op == 3) {
        st = s.op == 2 ? f.insert(s.value, s.keyNum) : f.update(s.value, s.keyNum);
      } else if (s.op == 4) {
        st = f.call(4, s.keyNum);
      } else {
        f.data.assign(64, '\0');
        f.key.assign(255, '\0');
        f.key.replace(0, s.value.size(), s.value);
        st = f.call(s.op, s.keyNum, 64);
      }
      ASSERT_EQ(st, s.status) << s.what;
      if (s.tag) {
        EXPECT_EQ(f.data.at(0), s.tag) << s.what;
      }
    }
  }
  std::string k0(int32_t v) { return le32(uint32_t(v)); }

  kttest::TempDir dir;
  std::string path;
  File f;
};

TEST_F(Currency, GetsFollowTheirKeyAndReportWhereTheyCannot) {
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(f.open(path), 0);
  run({
      {"get next without currency", 6, 0, "", 8},
      {"step next without currency", 24, 0, "", 8},
      {"get position without currency", 22, 0, "", 8},
      {"get on a key that does not exist", 12, 2, "", 6},
      {"get on a negative key", 12, -1, "", 6},
      {"get equal", 5, 0, k0(30), 0, 'C'},
      {"get next", 6, 0, "", 0, 'D'},
      {"get next on another key", 6, 1, "", 7},
      {"get previous on another key", 7, 1, "", 7},
      {"get previous", 7, 0, "", 0, 'C'},
      {"get equal of a missing value", 5, 0, k0(35), 4},
      {"get greater", 8, 0, k0(35), 0, 'D'},
      {"get greater or equal", 9, 0, k0(40), 0, 'D'},
      {"get less", 10, 0, k0(35), 0, 'C'},
      {"get less or equal", 11, 0, k0(30), 0, 'C'},
      {"get greater past the end", 8, 0, k0(50), 9},
      {"get less before the start", 10, 0, k0(10), 9},
      {"get last", 13, 0, "", 0, 'E'},
      {"get next at the end", 6, 0, "", 9},
      {"the end keeps the currency", 7, 0, "", 0, 'D'},
      {"get first on the duplicate key", 12, 1, "", 0, 'A'},
      {"duplicates in insertion order", 6, 1, "", 0, 'C'},
      {"", 6, 1, "", 0, 'E'},
      {"", 6, 1, "", 0, 'B'},
      {"", 6, 1, "", 0, 'D'},
      {"", 6, 1, "", 9},
      {"step first", 33, 0, "", 0, 'A'},
      {"step next", 24, 0, "", 0, 'B'},
      {"a step leaves no index currency", 6, 0, "", 8},
      {"step last", 34, 0, "", 0, 'E'},
      {"step previous", 35, 0, "", 0, 'D'},
      {"step next at the end", 24, 0, "", 0, 'E'},
      {"", 24, 0, "", 9},
  });
}

TEST_F(Currency, GetsGiveTheKeyValueBack) {
  ASSERT_EQ(f.get(9, 0, k0(25)), 0);
  EXPECT_EQ(f.key.substr(0, 4), k0(30));
  ASSERT_EQ(f.get(13, 1), 0);
  EXPECT_EQ(f.key.substr(0, 1), "y");
  EXPECT_EQ(f.data, rec('D', 40, 'y'));
}

TEST_F(Currency, DeleteLeavesTheWalksAtItsNeighbours) {
  run({
      {"get equal", 5, 0, k0(30), 0, 'C'},
      {"delete", 4, 0, "", 0},
      {"delete again", 4, 0, "", 8},
      {"update of the deleted record", 3, 0, rec('C', 31, 'x'), 8},
      {"get position of the deleted record", 22, 0, "", 8},
      {"get next after the delete", 6, 0, "", 0, 'D'},
      {"delete that one too", 4, 0, "", 0},
      {"get previous after it", 7, 0, "", 0, 'B'},
      {"delete", 4, 0, "", 0},
      {"step next from the deleted position", 24, 0, "", 0, 'E'},
      {"get first on the duplicate key", 12, 1, "", 0, 'A'},
      {"delete", 4, 0, "", 0},
      {"get next from the deleted first", 6, 1, "", 0, 'E'},
  });
  EXPECT_EQ(f.walk(0), "E");
  EXPECT_EQ(shell(path, "select count(*) from k0; select count(*) from k1"), "1\n1\n");
}

TEST_F(Currency, InsertAndUpdateMakeTheRecordCurrent) {
  run({
      {"insert between B and C", 2, 0, rec('F', 25, 'x'), 0},
      {"get next after the insert", 6, 0, "", 0, 'C'},
      {"get equal B", 5, 0, k0(20), 0, 'B'},
      {"insert without index currency", 2, -1, rec('G', 5, 'z'), 0},
      {"the index currency stays on B", 6, 0, "", 0, 'F'},
      {"get equal A", 5, 0, k0(10), 0, 'A'},
      {"update A to the end", 3, 0, rec('A', 60, 'x'), 0},
      {"next after it is the end", 6, 0, "", 9},
      {"previous is E", 7, 0, "", 0, 'E'},
      {"update on the other key", 3, 1, rec('E', 50, 'y'), 0},
      {"E now follows the y's", 6, 1, "", 0, 'G'},
      {"", 7, 1, "", 0, 'E'},
      {"", 7, 1, "", 0, 'D'},
      {"insert with a key that does not exist", 2, 5, rec('H', 70, 'x'), 6},
  });
  // The physical currency of an insert without index currency.
  ASSERT_EQ(f.get(5, 0, k0(5)), 0);
  uint32_t g = f.position();
  ASSERT_EQ(f.insert(rec('I', 80, 'x'), -1), 0);
  EXPECT_EQ(f.position(), g + 1);
  EXPECT_EQ(f.walk(1), "ACFIBDEG");
}

TEST_F(Currency, AnUpdatedDuplicateGoesToTheEndOfItsEquals) {
  ASSERT_EQ(f.get(5, 0, k0(30)), 0);
  ASSERT_EQ(f.update(rec('C', 30, 'y')), 0);
  EXPECT_EQ(f.walk(1), "AEBDC");
  ASSERT_EQ(f.get(5, 0, k0(30)), 0);
  ASSERT_EQ(f.update(rec('C', 30, 'x')), 0);
  EXPECT_EQ(f.walk(1), "AECBD");
  // An update that keeps the value keeps the place.
  ASSERT_EQ(f.get(5, 0, k0(10)), 0);
  ASSERT_EQ(f.update(rec('a', 10, 'x')), 0);
  EXPECT_EQ(f.walk(1), "aECBD");
}

TEST_F(Currency, GetKeyAndGetDirectSetTheIndexCurrency) {
  ASSERT_EQ(f.get(5, 0, k0(20)), 0);
  uint32_t b = f.position();
  // Get key operations give the key value and move only in the key.
  f.data = "untouched";
  f.key.assign(255, '\0');
  ASSERT_EQ(f.call(62, 0), 0);
  EXPECT_EQ(f.data, "untouched");
  EXPECT_EQ(f.key.substr(0, 4), k0(10));
  EXPECT_EQ(f.position(), b);
  ASSERT_EQ(f.get(6, 0), 0);
  EXPECT_EQ(f.data.at(0), 'B');
  f.key.assign(255, '\0');
  f.key.replace(0, 4, k0(45));
  ASSERT_EQ(f.call(59, 0), 0);
  EXPECT_EQ(f.key.substr(0, 4), k0(50));
  EXPECT_EQ(f.call(63, 1), 0);
  f.key.replace(0, 4, k0(45));
  EXPECT_EQ(f.call(55, 0), 4);
  // Get direct by key 1 places the index currency there.
  ASSERT_EQ(f.get(5, 0, k0(50)), 0);
  uint32_t e = f.position();
  f.data = le32(e);
  ASSERT_EQ(f.call(23, 1, 64), 0);
  EXPECT_EQ(f.data.at(0), 'E');
  EXPECT_EQ(f.key.substr(0, 1), "x");
  ASSERT_EQ(f.get(6, 1), 0);
  EXPECT_EQ(f.data.at(0), 'B');
  // Without a key number it leaves no index currency.
  f.data = le32(e);
  ASSERT_EQ(f.call(23, -1, 64), 0);
  EXPECT_EQ(f.get(6, 1), 8);
  for (uint32_t bad : {0u, 99u, e + 100}) {
    f.data = le32(bad);
    EXPECT_EQ(f.call(23, 0, 64), 43) << bad;
  }
  f.data = "xy";
  EXPECT_EQ(f.call(23, 0), 22);
  f.data = le32(e);
  EXPECT_EQ(f.call(23, 4, 64), 6);
}

TEST_F(Currency, KeyBuffersShorterThanTheKeyGetTwentyOne) {
  uint32_t len = 64;
  std::string data(64, '\0'), key = k0(10);
  EXPECT_EQ(btrCall()(5, f.pos, data.data(), &len, key.data(), 3, 0), 21);
  EXPECT_EQ(btrCall()(5, f.pos, data.data(), &len, nullptr, 4, 0), 22);
  EXPECT_EQ(btrCall()(5, f.pos, data.data(), &len, key.data(), 4, 0), 0);
  std::string r = rec('Z', 99, 'q');
  len = uint32_t(r.size());
  EXPECT_EQ(btrCall()(2, f.pos, r.data(), &len, key.data(), 3, 0), 21);
  EXPECT_EQ(btrCall()(2, f.pos, r.data(), &len, key.data(), 0, -1), 0);
}

TEST(Duplicates, AKeyWithoutThemRefusesASecondValue) {
  kttest::TempDir dir;
  std::string path = dir.file("dup.btr");
  ASSERT_EQ(create(path, layout(5, 2, {{1, 4, X | MOD, 1}, {5, 1, X, 0}})), 0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  ASSERT_EQ(f.insert(le32(1) + "a"), 0);
  ASSERT_EQ(f.insert(le32(2) + "b"), 0);
  EXPECT_EQ(f.insert(le32(1) + "c"), 5);
  EXPECT_EQ(f.insert(le32(3) + "a"), 5);
  EXPECT_EQ(
      shell(path, "select count(*) from rec; select count(*) from k0; select count(*) from k1"),
      "2\n2\n2\n");
  ASSERT_EQ(f.get(5, 0, le32(2)), 0);
  EXPECT_EQ(f.update(le32(1) + "b"), 5);
  // Key 1 may not change.
  EXPECT_EQ(f.update(le32(2) + "z"), 10);
  EXPECT_EQ(shell(path, "select hex(fixed) from rec order by pos"), "0100000061\n0200000062\n");
  EXPECT_EQ(f.update(le32(7) + "b"), 0);
  EXPECT_EQ(shell(path, "select hex(kb) from k0 order by kb"), "80000001\n80000007\n");
}

TEST(NullKeys, RecordsWhoseSegmentsHoldTheNullValueStayOutOfTheKey) {
  // Two segments of two bytes each with the null value ' ': key 0 leaves a
  // record out when all its segments are null, key 1 when any is.
  kttest::TempDir dir;
  std::string path = dir.file("null.btr");
  ASSERT_EQ(create(path, layout(5, 2,
                                {{2, 2, X | DUP | 0x8 | 0x10, 0, ' '},
                                 {4, 2, X | DUP | 0x8, 0, ' '},
                                 {2, 2, X | DUP | 0x200 | 0x10, 0, ' '},
                                 {4, 2, X | DUP | 0x200, 0, ' '}})),
            0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  for (auto r : {"Aaabb", "B    ", "C  bb", "Daa  ", "Eabab"}) ASSERT_EQ(f.insert(r), 0);
  EXPECT_EQ(f.walk(0), "CDAE");
  EXPECT_EQ(f.walk(1), "AE");
  EXPECT_EQ(f.stepWalk(), "ABCDE");
  EXPECT_EQ(shell(path, "select count(*) from k0; select count(*) from k1"), "4\n2\n");
  // Updating a record into and out of a key.
  ASSERT_EQ(f.get(5, 1, "aabb"), 0);
  EXPECT_EQ(f.update("A    "), 10);
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(create(path, layout(5, 1, {{2, 4, X | DUP | MOD | 0x8, 0, ' '}})), 0);
  File g;
  ASSERT_EQ(g.open(path), 0);
  ASSERT_EQ(g.insert("A    "), 0);
  ASSERT_EQ(g.insert("Bxxxx"), 0);
  EXPECT_EQ(g.walk(0), "B");
  ASSERT_EQ(g.get(33, 0), 0);
  ASSERT_EQ(g.update("Azzzz"), 0);
  EXPECT_EQ(g.walk(0), "BA");
  ASSERT_EQ(g.get(5, 0, "xxxx"), 0);
  ASSERT_EQ(g.update("B    "), 0);
  EXPECT_EQ(g.walk(0), "A");
  EXPECT_EQ(copyMismatches(path), "0\n");
  EXPECT_EQ(shell(path, "select count(*) from k0; select count(*) from rec"), "1\n2\n");
}

// The first key's table carries a copy of each record in it, which every
// write keeps equal to the record: walks and reads by that key give what
// the records hold, whichever way they were written.
TEST(Copies, EveryWriteKeepsTheFirstKeysCopyOfTheRecord) {
  kttest::TempDir dir;
  std::string path = dir.file("copy.btr");
  // Variable-length records of 6 fixed bytes: key 0 the first two bytes
  // (modifiable, null when both are blanks), key 1 the next four.
  ASSERT_EQ(create(path, layout(6, 2, {{1, 2, X | MOD | 0x8, 0, ' '}, {3, 4, X | MOD, 1}}, 1)), 0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  auto check = [&](const char* what, const std::string& walk) {
    SCOPED_TRACE(what);
    EXPECT_EQ(copyMismatches(path), "0\n");
    EXPECT_EQ(f.walk(0), walk);
  };
  ASSERT_EQ(f.insert("b0" + le32(1) + "tail one"), 0);
  ASSERT_EQ(f.insert("a0" + le32(2)), 0);
  ASSERT_EQ(f.insert("  " + le32(3) + "out of key 0"), 0);
  check("inserted", "ab");
  // Updates of the record a key 1 value names.
  struct Step {
    uint32_t at;
    std::string record;
    const char *what, *walk;
  } steps[] = {
      {1, "b0" + le32(1) + "a longer tail than before", "the tail changed, key 0 kept", "ab"},
      {1, "b0" + le32(4), "key 1 and the tail changed", "ab"},
      {4, "c0" + le32(4) + "t", "key 0 changed", "ac"},
      {4, "  " + le32(4) + "t", "left key 0", "a"},
      {3, "d0" + le32(3) + "in again", "entered key 0", "ad"},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(f.get(5, 1, le32(step.at)), 0);
    ASSERT_EQ(f.update(step.record), 0);
    check(step.what, step.walk);
  }
  ASSERT_EQ(f.get(5, 0, "a0"), 0);
  EXPECT_EQ(f.data.substr(0, f.dataLen), "a0" + le32(2));
  ASSERT_EQ(f.get(5, 0, "d0"), 0);
  EXPECT_EQ(f.data.substr(0, f.dataLen), "d0" + le32(3) + "in again");
  ASSERT_EQ(f.call(4, 0), 0);
  check("deleted", "a");
  EXPECT_EQ(shell(path, "select count(*) from k0; select count(*) from rec"), "1\n2\n");
}

TEST(Autoinc, ZeroBecomesTheLargestValuePlusOne) {
  for (uint16_t desc : {uint16_t(0), uint16_t(0x40)}) {
    SCOPED_TRACE(desc ? "descending" : "ascending");
    kttest::TempDir dir;
    std::string path = dir.file("auto.btr");
    ASSERT_EQ(create(path, layout(5, 1, {{1, 4, uint16_t(X | desc), 15}})), 0);
    File f;
    ASSERT_EQ(f.open(path), 0);
    auto insertZero = [&f](char tag) {
      EXPECT_EQ(f.insert(le32(0) + tag), 0);
      EXPECT_EQ(f.key.substr(0, 4), f.data.substr(0, 4));
      return le32At(f.data, 0);
    };
    EXPECT_EQ(insertZero('a'), 1u);
    EXPECT_EQ(insertZero('b'), 2u);
    ASSERT_EQ(f.insert(le32(10) + "c"), 0);
    EXPECT_EQ(insertZero('d'), 11u);
    ASSERT_EQ(f.get(5, 0, le32(11)), 0);
    ASSERT_EQ(f.call(4, 0), 0);
    EXPECT_EQ(insertZero('e'), 11u);
    EXPECT_EQ(f.insert(le32(2) + "f"), 5);
    EXPECT_EQ(shell(path, "select hex(substr(fixed, 1, 4)) from rec order by pos"),
              "01000000\n02000000\n0A000000\n0B000000\n");
  }
}

TEST(Autoinc, ASegmentThatDoesNotLeadItsKeyCountsOverAllRecords) {
  kttest::TempDir dir;
  std::string path = dir.file("auto2.btr");
  ASSERT_EQ(create(path, layout(5, 1, {{5, 1, X | 0x10, 0}, {1, 4, X, 15}})), 0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  ASSERT_EQ(f.insert(le32(7) + "b"), 0);
  ASSERT_EQ(f.insert(le32(0) + "a"), 0);
  EXPECT_EQ(le32At(f.data, 0), 8u);
}

TEST(Records, ShortBuffersAndVariableTails) {
  kttest::TempDir dir;
  std::string path = dir.file("var.btr");
  ASSERT_EQ(create(path, layout(4, 1, {{1, 4, X, 1}}, 1)), 0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  std::string tail = kttest::randomBytes(100, 7);
  ASSERT_EQ(f.insert(le32(1) + tail), 0);
  ASSERT_EQ(f.insert(le32(2)), 0);
  EXPECT_EQ(f.insert("abc"), 22);
  EXPECT_EQ(shell(path, "select pos, length(fixed), length(tail) from rec"), "1|4|100\n2|4|\n");
  // A record longer than the buffer: as much as fits, its length, 22; the
  // record is current all the same.
  EXPECT_EQ(f.get(12, 0, "", 50), 22);
  EXPECT_EQ(f.dataLen, 50u);
  EXPECT_EQ(f.data, le32(1) + tail.substr(0, 46));
  EXPECT_EQ(f.get(12, 0, "", 3), 22);
  EXPECT_EQ(f.data, le32(1).substr(0, 3));
  EXPECT_EQ(f.get(6, 0, "", 4), 0);
  EXPECT_EQ(f.data, le32(2));
  EXPECT_EQ(f.get(12, 0, "", 104), 0);
  EXPECT_EQ(f.data, le32(1) + tail);
  // A file of fixed-length records keeps only the fixed part.
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(create(path, layout(4, 1, {{1, 4, X, 1}})), 0);
  File g;
  ASSERT_EQ(g.open(path), 0);
  ASSERT_EQ(g.insert(le32(1) + "ignored"), 0);
  EXPECT_EQ(shell(path, "select hex(fixed), tail is null from rec"), "01000000|1\n");
}

// Walks by get-next and get-previous, plain (through the rows read ahead)
// and with a lock bias (one record at a time), follow the key table's
// order in keys with and without duplicates, in the first key (whose table
// carries the records) and in a second one.  A walk that took an entry's
// neighbour for the entry itself would give it twice or skip it.
TEST(KeyWalks, EveryKindOfKeyWalksInTheOrderOfItsTable) {
  struct Case {
    const char* name;
    uint16_t first, second;
  };
  const Case cases[] = {
      {"unique, then duplicates", X, X | DUP},
      {"duplicates, then unique", X | DUP, X},
      {"both unique", X, X},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kttest::TempDir dir;
    std::string path = dir.file("walks.btr");
    ASSERT_EQ(create(path, layout(9, 2, {{2, 4, c.first, 1}, {6, 4, c.second, 1}})), 0);
    File f;
    ASSERT_EQ(f.open(path), 0);
    auto value = [](uint16_t flags, int i, int unique) {
      return (flags & DUP) ? i % 3 - 1 : unique;
    };
    for (int i = 0; i < 12; ++i)
      ASSERT_EQ(f.insert(char('A' + i) + le32(uint32_t(value(c.first, i, (i * 7) % 12 * 10 - 50))) +
                         le32(uint32_t(value(c.second, i, (i * 5) % 12 - 6)))),
                0);
    for (int8_t k : {0, 1}) {
      SCOPED_TRACE(int(k));
      std::string order;
      std::istringstream rows(
          shell(path, "select pos from k" + std::to_string(k) + " order by kb, seq"));
      for (int p; rows >> p;) order += char('A' + p - 1);
      ASSERT_EQ(order.size(), 12u);
      // At most one record more than the file holds, so a walk that stands
      // still ends all the same.
      auto walk = [&](bool forward, uint16_t bias) {
        std::string tags;
        for (int16_t st = f.get(forward ? 12 : 13, k); st == 0 && tags.size() <= order.size();
             st = f.get(uint16_t(bias + (forward ? 6 : 7)), k))
          tags += f.data.at(0);
        return tags;
      };
      for (uint16_t bias : {0, 200}) {
        SCOPED_TRACE(bias);
        EXPECT_EQ(walk(true, bias), order);
        EXPECT_EQ(walk(false, bias), std::string(order.rbegin(), order.rend()));
      }
    }
  }
}

}  // namespace
