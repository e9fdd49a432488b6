// The real libcpmapper.so, reached as the runtime reaches it: loaded by
// path, its record taken from GetInterface, its functions called through it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "codepage/cpgerror.h"
#include "core/cpmapperintf.h"
#include "kttest.h"
#include "oracle.h"
#include "os/osmodule.h"

namespace {

// The library is loaded once for the suite, and the tests share its record through the static
// members. The functions in the record are the library's code, so they must not be called after
// TearDownTestSuite unloads it.
class CpMapper : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lib = osModuleLoad(kttest::binDir() + "/libcpmapper.so");
    ASSERT_NE(lib, nullptr) << osModuleError();
    auto entry = reinterpret_cast<CpGetInterfaceFn>(osModuleSymbol(lib, kCpMapperEntry));
    ASSERT_NE(entry, nullptr);
    rec = entry();
  }
  static void TearDownTestSuite() { osModuleFree(lib); }

  // The explicit length of 1 makes byte 0 an ordinary character here, not a terminator, so all 256
  // bytes can go through. A failed call is reported by the EXPECT and the helper then returns 0.
  static char16_t toWide(uint32_t cp, unsigned char b) {
    char c = static_cast<char>(b);
    char16_t u = 0;
    EXPECT_EQ(rec->multiByteToWideChar(cp, 0, &c, 1, &u, 1), 1);
    return u;
  }
  // The reverse of toWide for one unit. A unit without a byte in the layout still counts as
  // converted: the call returns 1 and the byte is '?'.
  static unsigned char fromWide(uint32_t cp, char16_t u) {
    char c = 0;
    EXPECT_EQ(rec->wideCharToMultiByte(cp, 0, &u, 1, &c, 1, nullptr, nullptr), 1);
    return static_cast<unsigned char>(c);
  }

  static void* lib;
  static const CpMapperInterface* rec;
};

void* CpMapper::lib = nullptr;
const CpMapperInterface* CpMapper::rec = nullptr;

// Each layout: its standard page in iconv, its twelve replaced cells and the
// extra reverse entries for the letters those cells displaced.
struct Layout {
  // The number passed to the record's functions, 0 or 1, while charset names the iconv page that
  // supplies every cell not listed in cells.
  uint32_t cp;
  const char* charset;
  std::map<unsigned char, char16_t> cells;
  // Used from UTF-16 to bytes only, so several units may share a byte: in layout 0 both 0x0406 and
  // 0x040E give 0xF6, which reads back as 0x04B6.
  std::map<char16_t, unsigned char> extra;
};

const Layout kLayouts[] = {
    {0,
     "CP866",
     {{0x1C, 0x0492},
      {0x1D, 0x0493},
      {0xF2, 0x049A},
      {0xF3, 0x049B},
      {0xF4, 0x04B2},
      {0xF5, 0x04B3},
      {0xF6, 0x04B6},
      {0xF7, 0x04B7},
      {0xF8, 0x04E2},
      {0xF9, 0x04E3},
      {0xFA, 0x04EE},
      {0xFD, 0x04EF}},
     {{0x00A4, 0xFD},
      {0x00B0, 0xF8},
      {0x00B7, 0xFA},
      {0x0404, 0xF2},
      {0x0406, 0xF6},
      {0x0407, 0xF4},
      {0x040E, 0xF6},
      {0x0454, 0xF3},
      {0x0457, 0xF5},
      {0x045E, 0xF7},
      {0x2219, 0xF9},
      {0x25BA, 0x10},
      {0x25C4, 0x11}}},
    {1,
     "CP1251",
     {{0x1C, 0x0492},
      {0x1D, 0x0493},
      {0x95, 0x04E3},
      {0xA1, 0x04B6},
      {0xA2, 0x04B7},
      {0xA4, 0x04EF},
      {0xAA, 0x049A},
      {0xAF, 0x04B2},
      {0xB0, 0x04E2},
      {0xB7, 0x04EE},
      {0xBA, 0x049B},
      {0xBF, 0x04B3}},
     {{0x00A4, 0xA4},
      {0x00B0, 0xB0},
      {0x00B7, 0xB7},
      {0x0404, 0xAA},
      {0x0407, 0xAF},
      {0x040E, 0xA1},
      {0x0454, 0xBA},
      {0x0457, 0xBF},
      {0x045E, 0xA2},
      {0x2022, 0x95}}},
};

TEST_F(CpMapper, RecordValues) {
  EXPECT_EQ(rec->valid, 1);
  EXPECT_EQ(rec->codePages[0], 0u);
  EXPECT_EQ(rec->codePages[1], 1u);
  EXPECT_EQ(rec->codePages[2], 866u);
  EXPECT_EQ(rec->codePages[3], 1251u);
  EXPECT_EQ(rec->lcid, 0x0419u);
}

TEST_F(CpMapper, ForwardTablesAreTheStandardPagesWithTwelveCellsReplaced) {
  for (const Layout& l : kLayouts) {
    for (int b = 0; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      char16_t want;
      // The replaced cells must be looked up before iconv, which knows only the standard page:
      // byte 0xF2 of layout 0 is 0x049A here but 0x0404 in CP866.
      if (auto it = l.cells.find(byte); it != l.cells.end()) {
        want = it->second;
      } else {
        std::u16string w;
        if (oracle::iconvToUtf16(l.charset, std::string(1, static_cast<char>(b)), &w))
          want = w[0];
        else
          want = static_cast<char16_t>(b);  // 0x98 of 1251
      }
      EXPECT_EQ(toWide(l.cp, byte), want) << l.charset << " byte " << b;
    }
  }
}

// Every UTF-16 unit: ASCII is its low byte; a unit that the forward table
// yields goes back to that byte; an extra entry to its byte; the rest to '?'.
TEST_F(CpMapper, ReverseTablesOverEveryUnit) {
  for (const Layout& l : kLayouts) {
    std::map<char16_t, unsigned char> yields;
    // The expected reverse is built from the library's own forward table, so this test checks that
    // the two directions agree; whether the forward table itself is right is checked against iconv
    // in the test above.
    for (int b = 0; b < 256; ++b)
      yields[toWide(l.cp, static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (int u = 0; u < 0x10000; ++u) {
      auto unit = static_cast<char16_t>(u);
      unsigned char want = '?';
      // Outside these ranges a unit of 0x80 or more becomes '?' even if the forward table yields
      // it. For example, byte 0x98 of layout 1 gives U+0098, which does not go back.
      bool inRanges = (u >= 0xA0 && u <= 0xBF) || (u >= 0x400 && u <= 0x4FF) ||
                      (u >= 0x2010 && u <= 0x203F) || (u >= 0x2500 && u <= 0x259F) || u == 0x20AC ||
                      u == 0x2116 || u == 0x2122 || u == 0x2219 || u == 0x221A || u == 0x25A0 ||
                      u == 0x25BA || u == 0x25C4;
      // ASCII has to be decided first. Byte 0x1C reads as 0x0492, so unit 0x1C is absent from
      // yields, yet it must still give byte 0x1C.
      if (u < 0x80)
        want = static_cast<unsigned char>(u);
      else if (auto e = l.extra.find(unit); e != l.extra.end())
        want = e->second;
      else if (auto y = yields.find(unit); y != yields.end() && inRanges)
        want = y->second;
      // ASSERT stops at the first wrong unit; EXPECT could report up to 65536 failures for one
      // layout.
      ASSERT_EQ(fromWide(l.cp, unit), want) << l.charset << " unit " << std::hex << u;
    }
  }
}

TEST_F(CpMapper, LayoutRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(fromWide(0, toWide(0, byte)), byte) << b;
    // In layout 1 this byte goes to U+0098 and comes back as '?', so it is left out of the loop
    // and both halves are checked below it.
    if (b != 0x98) {
      EXPECT_EQ(fromWide(1, toWide(1, byte)), byte) << b;
    }
  }
  EXPECT_EQ(toWide(1, 0x98), 0x0098);
  EXPECT_EQ(fromWide(1, 0x0098), '?');
  // A one-way entry: 0x0404 gives 0xF2, but 0xF2 reads as 0x049A.
  EXPECT_EQ(fromWide(0, 0x0404), 0xF2);
  EXPECT_EQ(fromWide(0, 0x00E9), '?');
  EXPECT_EQ(fromWide(1, 0x00E9), '?');
  EXPECT_EQ(fromWide(1, 0x25BA), '?');  // the ANSI layout has no arrowheads
}

TEST_F(CpMapper, LengthAndErrorRules) {
  for (uint32_t cp : {0u, 1u}) {
    char16_t w[8] = {u'#', u'#', u'#', u'#', u'#'};
    // A length of -1 takes the text up to and including its NUL, so "abc" counts as 4.
    EXPECT_EQ(rec->multiByteToWideChar(cp, 0, "abc", -1, w, 8), 4);
    EXPECT_EQ(std::u16string(w, 4), std::u16string(u"abc\0", 4));
    // A destination size of 0 asks for the needed length; the buffer is not written even when its
    // pointer is not null.
    char16_t untouched[2] = {u'#', u'#'};
    EXPECT_EQ(rec->multiByteToWideChar(cp, 0, "abc", -1, untouched, 0), 4);
    EXPECT_EQ(untouched[0], u'#');
    EXPECT_EQ(rec->multiByteToWideChar(cp, 0, "abc", -1, nullptr, 0), 4);
    // The error is cleared so that the code read after the failing call must come from that call.
    // Three units are one too few for "abc" and its NUL.
    cpgSetLastError(0);
    EXPECT_EQ(rec->multiByteToWideChar(cp, 0, "abc", -1, w, 3), 0);
    EXPECT_EQ(cpgLastError(), CPG_ERROR_INSUFFICIENT_BUFFER);
    // Source and destination at the same address are refused as an invalid parameter, although the
    // 8 bytes would hold the 4 units.
    char same[8] = "abc";
    EXPECT_EQ(rec->multiByteToWideChar(cp, 0, same, -1, reinterpret_cast<char16_t*>(same), 4), 0);
    EXPECT_EQ(cpgLastError(), CPG_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(rec->multiByteToWideChar(cp, 0, nullptr, 1, w, 8), 0);
    EXPECT_EQ(rec->multiByteToWideChar(cp, 0, "a", 1, nullptr, 8), 0);
    EXPECT_EQ(rec->multiByteToWideChar(cp, 0, "a", 1, w, -1), 0);

    char b[8];
    EXPECT_EQ(rec->wideCharToMultiByte(cp, 0, u"abc", -1, b, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(b, "abc");
    EXPECT_EQ(rec->wideCharToMultiByte(cp, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(rec->wideCharToMultiByte(cp, 0, u"abc", -1, b, 3, nullptr, nullptr), 0);
    EXPECT_EQ(cpgLastError(), CPG_ERROR_INSUFFICIENT_BUFFER);
    // Preset to 7, a value that is neither 0 nor 1, so that a write of either flag value would
    // show.
    int used = 7;
    const char star = '*';
    EXPECT_EQ(rec->wideCharToMultiByte(cp, 0, u"\u00E9", 1, b, 8, &star, &used), 1);
    EXPECT_EQ(b[0], '?');  // default character and flag are not used here
    EXPECT_EQ(used, 7);
  }
}

TEST_F(CpMapper, OtherPagesGoToThePlatform) {
  char16_t w[2];
  // The same byte 0xF2 is 0x049A in layout 0 but 0x0404 here, which shows that page 866 is not
  // answered from the layout's table.
  EXPECT_EQ(rec->multiByteToWideChar(866, 0, "\xF2", 1, w, 2), 1);
  EXPECT_EQ(w[0], 0x0404);
  char b[4];
  // 65001 is UTF-8, where U+049A takes two bytes, so the result counts bytes and not characters.
  EXPECT_EQ(rec->wideCharToMultiByte(65001, 0, u"\u049A", 1, b, 4, nullptr, nullptr), 2);
  EXPECT_EQ(std::string(b, 2), "\xD2\x9A");
}

TEST_F(CpMapper, ExportsOnlyGetInterface) {
  std::string out;
  ASSERT_EQ(
      kttest::runProgram(
          {"/usr/bin/nm", "-D", "--defined-only", kttest::binDir() + "/libcpmapper.so"}, &out),
      0);
  EXPECT_NE(out.find(" T GetInterface"), std::string::npos) << out;
  size_t functions = 0;
  // In nm's output " T " marks a global symbol in the code section, so each hit is one exported
  // function; exported data would not be counted.
  for (size_t p = out.find(" T "); p != std::string::npos; p = out.find(" T ", p + 1)) ++functions;
  EXPECT_EQ(functions, 1u) << out;
}

}  // namespace
