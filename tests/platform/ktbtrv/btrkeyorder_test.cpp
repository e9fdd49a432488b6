// Key order: every key type the record manager orders, walked through its
// key and checked against Python's sort of the typed values and against the
// sqlite3 shell's order of the key table.
#include <sstream>

#include "btrtest.h"

namespace {

using namespace btrtest;

// Encodes each value as the record manager stores it and prints the hex
// bytes, one value a line, then the order Python sorts the typed values in.
const char* const kOracle = R"PY(
import struct, sys, decimal
kind, n, desc, fold = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4] == "1"
def enc(v):
    if kind == "int": return int(v).to_bytes(n, "little", signed=True), int(v)
    if kind == "uns": return int(v).to_bytes(n, "little"), int(v)
    if kind == "float":
        b = struct.pack("<f" if n == 4 else "<d", float(v))
        return b, struct.unpack("<f" if n == 4 else "<d", b)[0]
    if kind == "date":
        y, m, d = map(int, v.split("-")); return bytes([d, m]) + y.to_bytes(2, "little"), (y, m, d)
    if kind == "time":
        h, mi, s, c = map(int, v.replace(".", ":").split(":")); return bytes([c, s, mi, h]), (h, mi, s, c)
    if kind == "dec":
        d = decimal.Decimal(v); digits = str(abs(int(d * 100))).zfill(2 * n - 1)
        return bytes.fromhex(digits + ("d" if d < 0 else "c")), d
    t = v.encode()
    k = t.upper() if fold else t
    if kind == "str": return t.ljust(n, b" "), k.ljust(n, b" ")
    if kind == "zstr": return (t + b"\0").ljust(n, b"~"), k
    if kind == "lstr": return (bytes([len(t)]) + t).ljust(n, b"~"), k
vals = [enc(v) for v in sys.argv[5:]]
for b, _ in vals: print(b.hex())
print(" ".join(str(i) for i in sorted(range(len(vals)), key=lambda i: vals[i][1], reverse=desc)))
)PY";

// One row of the table below. The order of its values matters: value i is inserted as record i
// under the letter 'A' + i, so a whole key order can be compared as one string of letters.
struct Case {
  const char* name;
  uint16_t flags;  // besides duplicates
  uint8_t type;
  uint16_t length;
  // Must be a kind the script's enc knows. Those containing "str" also run with the collating
  // sequence.
  const char* kind;  // the oracle's encoding
  // Some values repeat on purpose. Python's sort is stable, also with reverse, so equal values
  // must keep insertion order: descending 7, -7, 0, 100000, -100000, 7 gives DAFCBE, the first 7
  // before the second.
  std::vector<std::string> values;
};

const uint16_t X = 0x100, DESC = 0x40, ACS = 0x20;

// Many values would sort wrongly as raw bytes. A two-byte 256 is stored as 00 01 and would come
// before 1, stored as 01 00; a date starts with its day and ends with its year. DECIMAL 5 packs
// nine digits and a sign, so 12.34 becomes 000001234c.
const Case kCases[] = {
    {"INTEGER 1", X, 1, 1, "int", {"5", "-1", "127", "-128", "0", "3"}},
    {"INTEGER 2", X, 1, 2, "int", {"300", "-300", "0", "-1", "32767", "-32768", "1", "256"}},
    {"INTEGER 4",
     X,
     1,
     4,
     "int",
     {"70000", "-3", "5", "300", "-70000", "2147483647", "-2147483648", "0", "5"}},
    {"INTEGER 8",
     X,
     1,
     8,
     "int",
     {"1", "-1", "9223372036854775807", "-9223372036854775808", "4294967296", "-4294967296"}},
    {"INTEGER 4 descending", X | DESC, 1, 4, "int", {"7", "-7", "0", "100000", "-100000", "7"}},
    {"AUTOINC 4", X, 15, 4, "int", {"9", "2", "70000", "300", "1"}},
    {"CURRENCY", X, 19, 8, "int", {"12345", "-12345", "0", "99999999999", "-1", "1"}},
    {"UNBIN 2", X, 14, 2, "uns", {"1", "256", "65535", "0", "255", "32768"}},
    {"UNBIN 4", X, 14, 4, "uns", {"4294967295", "1", "16777216", "65536", "0"}},
    {"binary flag 4", 0x4, 0, 4, "uns", {"4294967295", "2", "16777216", "65536", "0"}},
    {"LOGICAL 1", X, 7, 1, "uns", {"1", "0", "255", "1", "0"}},
    {"LOGICAL 2", X, 7, 2, "uns", {"256", "1", "0", "65535"}},
    {"FLOAT 4", X, 2, 4, "float", {"1.5", "-1.5", "0", "1e30", "-1e30", "0.001", "-0.001", "3"}},
    {"FLOAT 8", X, 2, 8, "float", {"2.25", "-2.25", "0", "1e300", "-1e-300", "1e-300", "-7", "7"}},
    {"FLOAT 8 descending", X | DESC, 2, 8, "float", {"1", "-1", "0.5", "-0.5", "100"}},
    {"DATE",
     X,
     3,
     4,
     "date",
     {"2024-03-01", "1999-12-31", "2024-02-29", "2000-01-01", "2024-03-01", "1900-06-15"}},
    {"TIME",
     X,
     4,
     4,
     "time",
     {"12:00:00.00", "09:30:15.50", "23:59:59.99", "00:00:00.00", "09:30:15.49", "12:00:01.00"}},
    {"DECIMAL 5",
     X,
     5,
     5,
     "dec",
     {"12.34", "-12.34", "0", "-0.01", "999.99", "-999.99", "1.00", "-1.00"}},
    {"MONEY 8", X, 6, 8, "dec", {"100.00", "-100.00", "0.01", "-0.02", "123456.78", "0"}},
    {"DECIMAL descending", X | DESC, 5, 4, "dec", {"1.5", "-1.5", "0", "10", "-10"}},
    {"STRING", X, 0, 6, "str", {"pear", "apple", "Apple", "zz", "a", "apple", "b"}},
    {"STRING without extended type", 0, 0, 6, "str", {"pear", "apple", "Apple", "zz", "a"}},
    {"STRING descending", X | DESC, 0, 5, "str", {"pear", "apple", "zz", "a", "b"}},
    {"ZSTRING", X, 11, 8, "zstr", {"ab", "abc", "a", "", "b", "ab", "zzzzzz"}},
    {"LSTRING", X, 10, 8, "lstr", {"ab", "abc", "a", "", "b", "ab", "zzzzzz"}},
};

std::vector<std::string> splitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Takes two digits a byte, so "0a" gives one byte of value 10. An odd last digit is dropped.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The oracle's encodings and its order, as the records' first bytes.
void ask(const Case& c, bool fold, std::vector<std::string>& encoded, std::string& order) {
  // After -c, Python passes the remaining arguments on unparsed, so a value such as "-1" is not
  // taken for an option. The script finds the kind at sys.argv[1] and the values from sys.argv[5].
  std::vector<std::string> argv = {"/usr/bin/python3",
                                   "-c",
                                   kOracle,
                                   c.kind,
                                   std::to_string(c.length),
                                   (c.flags & DESC) ? "1" : "0",
                                   fold ? "1" : "0"};
  argv.insert(argv.end(), c.values.begin(), c.values.end());
  std::string out;
  ASSERT_EQ(kttest::runProgram(argv, &out), 0) << out;
  std::vector<std::string> words = splitWords(out);
  // One hex word for each value, then one index for each value. No encoding is empty, so splitting
  // at white space loses none.
  ASSERT_EQ(words.size(), 2 * c.values.size()) << out;
  for (size_t i = 0; i < c.values.size(); ++i) encoded.push_back(fromHex(words[i]));
  // Index 0 becomes 'A', the letter checkOrder puts in front of that value's record.
  for (size_t i = c.values.size(); i < words.size(); ++i) order += char('A' + std::stoi(words[i]));
}

// Creates a file with one key of the case's type over bytes 2.., inserts
// record i as letter i followed by the value, and checks every walk.
void checkOrder(const Case& c, bool fold) {
  SCOPED_TRACE(std::string(c.name) + (fold ? " with collating sequence" : ""));
  std::vector<std::string> encoded;
  std::string expected;
  ask(c, fold, encoded, expected);
  // A failed ASSERT in ask returns only from ask, so without this check the test would go on with
  // missing encodings.
  if (::testing::Test::HasFatalFailure()) return;

  kttest::TempDir dir;
  std::string path = dir.file("order.btr");
  // Bit 1 allows duplicates. The AUTOINC type, 15, goes without it, so its values in the table
  // must be distinct.
  uint16_t flags = uint16_t(c.flags | (fold ? ACS : 0) | (c.type == 15 ? 0 : 1));
  // The record is the letter and then the value, hence the length plus one and a key that starts
  // at byte 2, counted from 1.
  ASSERT_EQ(create(path, layout(uint16_t(1 + c.length), 1, {{2, c.length, flags, c.type}}, 0,
                                fold ? upperAcs() : "")),
            0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  for (size_t i = 0; i < encoded.size(); ++i)
    ASSERT_EQ(f.insert(char('A' + i) + encoded[i]), 0) << c.values[i];

  EXPECT_EQ(f.walk(0), expected);
  // Backwards must be the exact mirror, so among equal values the last inserted comes first.
  EXPECT_EQ(f.walk(0, false), std::string(expected.rbegin(), expected.rend()));
  // The shell sorts the key table by itself, so the stored kb must already order as the values do,
  // with seq settling ties. Positions count from 1, so position 1 is 'A'.
  std::string shellOrder;
  for (const auto& w : splitWords(shell(path, "select pos from k0 order by kb, seq")))
    shellOrder += char('A' + std::stoi(w) - 1);
  EXPECT_EQ(shellOrder, expected);
  // Get-equal finds the first record holding each value.
  for (size_t i = 0; i < encoded.size(); ++i) {
    ASSERT_EQ(f.get(5, 0, encoded[i]), 0) << c.values[i];
    if (fold) continue;  // equal but for case: the first of them is found
    // The letter is left out because records with equal values differ in it.
    EXPECT_EQ(f.data.substr(1), encoded[i]) << c.values[i];
    EXPECT_EQ(f.key.substr(0, c.length), encoded[i]);
  }
}

TEST(KeyOrder, EveryTypeWalksInTheOrderOfItsValues) {
  for (const auto& c : kCases) checkOrder(c, false);
}

// Folding makes "apple", "Apple" and "apple" equal, so they keep insertion order: the STRING case
// walks as EBCFGAD here, but as CEBFGAD without the sequence.
TEST(KeyOrder, CollatingSequenceFoldsStrings) {
  for (const auto& c : kCases)
    if (std::string(c.kind).find("str") != std::string::npos) checkOrder(c, true);
}

// A key of three segments (INTEGER descending, STRING, DATE) orders by the
// first, then the second, then the third.
TEST(KeyOrder, SegmentsOrderInTurn) {
  kttest::TempDir dir;
  std::string path = dir.file("segs.btr");
  // The segments fill bytes 2-3, 4-6 and 7-10 after the tag. Flag 0x10 is on each segment but the
  // last and joins it to the one after.
  ASSERT_EQ(
      create(path,
             layout(10, 1,
                    {{2, 2, X | DESC | 0x10 | 1, 1}, {4, 3, X | 0x10 | 1, 0}, {7, 4, X | 1, 3}})),
      0);
  File f;
  ASSERT_EQ(f.open(path), 0);
  // The string must be exactly three characters, or the date would move out of its segment. The
  // date is always 1 January of year y.
  auto rec = [](char tag, int16_t n, const char* s, int y) {
    return std::string(1, tag) + le16(uint16_t(n)) + s + std::string{1, 1} + le16(uint16_t(y));
  };
  ASSERT_EQ(f.insert(rec('A', 1, "abc", 2000)), 0);
  ASSERT_EQ(f.insert(rec('B', 2, "abc", 2000)), 0);
  ASSERT_EQ(f.insert(rec('C', 1, "abb", 2001)), 0);
  ASSERT_EQ(f.insert(rec('D', 1, "abc", 1999)), 0);
  ASSERT_EQ(f.insert(rec('E', -5, "aaa", 1)), 0);
  // B leads because 2 is the largest number and that segment descends. Among the 1s, "abb" puts C
  // first despite its later year, then 1999 puts D before A. E comes last for its -5, though its
  // string and date are the smallest.
  EXPECT_EQ(f.walk(0), "BCDAE");
}

}  // namespace
