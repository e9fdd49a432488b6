// uniFileGets against the character reader it must agree with: a line is what
// uniFileGetc delivers up to LF, and null comes only when nothing was read and
// the file is at its end.  The reader takes whole buffers where it can, so the
// cases put line ends, pushed-back characters and multi-byte sequences on the
// edges of its 2048-byte buffers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codepage/cpgconvert.h"
#include "core/codepage.h"
#include "core/cpstate.h"
#include "kttest.h"
#include "textfile/unifileapi.h"

namespace {

constexpr size_t kBuffer = 2048;

struct Line {
  std::string text;
  bool error;
  bool operator==(const Line& o) const { return text == o.text && error == o.error; }
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
  return out << '"' << l.text << '"' << (l.error ? " (error)" : "");
}

// What the caller does between two lines: push characters back, switch the
// raw flag, change the encoding of an 8-bit file.
struct Between {
  std::string pushBack;
  int raw = -1;  // -1 leaves the flag as it is
  int encoding = -1;
};

using Plan = std::vector<Between>;

void applyBetween(TUniFile* f, const Plan& plan, size_t line) {
  if (line >= plan.size()) return;
  if (plan[line].raw >= 0) uniFileSetRaw(f, plan[line].raw != 0);
  if (plan[line].encoding >= 0)
    uniFileSetEncoding(f, static_cast<TextEncoding>(plan[line].encoding));
  for (char c : plan[line].pushBack) uniFileUngetc(f, static_cast<unsigned char>(c));
}

// Every line of the file as readLine (false at the end) gives them, with the
// plan carried out between lines.
template <typename ReadLine>
std::vector<Line> readLines(const std::string& path, TextEncoding e, CodePageId program,
                            const Plan& plan, ReadLine readLine) {
  TUniFile* f = uniFileOpen(path.c_str(), ufRead, e, program, false);
  EXPECT_NE(f, nullptr);
  std::vector<Line> lines;
  if (!f) return lines;
  applyBetween(f, plan, 0);
  for (std::string text; lines.size() <= 100000 && readLine(f, text);) {
    lines.push_back({text, uniFileError(f)});
    applyBetween(f, plan, lines.size());
  }
  uniFileClose(f);
  return lines;
}

// Lines read with uniFileGets.
std::vector<Line> linesOf(const std::string& path, TextEncoding e, CodePageId program,
                          const Plan& plan = {}) {
  return readLines(path, e, program, plan, [](TUniFile* f, std::string& text) {
    const char* line = uniFileGets(f);
    if (line) text = line;
    return line != nullptr;
  });
}

// The same lines put together from uniFileGetc alone, as far as a text
// handed back without its length can show them: up to a NUL character.
std::vector<Line> charLinesOf(const std::string& path, TextEncoding e, CodePageId program,
                              const Plan& plan = {}) {
  return readLines(path, e, program, plan, [](TUniFile* f, std::string& text) {
    text.clear();
    bool any = false;
    for (int c; (c = uniFileGetc(f)) != -1;) {
      any = true;
      if (c == '\n') break;
      text += static_cast<char>(c);
    }
    text = text.substr(0, text.find('\0'));
    return any || !f->endOfFile();
  });
}

// Every case runs with each scan the processor has.
class UniFileLines : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (uniFileScanLevel(GetParam()) != GetParam())
      GTEST_SKIP() << "the processor lacks the instructions of this scan";
  }
  void TearDown() override { uniFileScanLevel(uniScanAvx512); }
  std::string path() { return dir.file("lines.txt"); }
  kttest::TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Scan, UniFileLines,
                         ::testing::Values(uniScanSse2, uniScanAvx2, uniScanAvx512),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == uniScanSse2   ? "Sse2"
                                  : info.param == uniScanAvx2 ? "Avx2"
                                                              : "Avx512";
                         });

// A line end whose two characters lie in two buffers folds into one, and a
// single line end on the last byte of a buffer still ends its line.
TEST_P(UniFileLines, LineEndsOnTheBufferEdge) {
  struct Case {
    const char* name;
    TextEncoding e;
    std::string head;  // the bytes before the text, counted in the buffer
    std::string end;   // the line end put on the edge
    size_t unit;       // bytes of one character
  } cases[] = {
      {"CR LF in CP866", teKtOem, "", "\r\n", 1},
      {"LF CR in CP866", teKtOem, "", "\n\r", 1},
      {"LF LF in CP866", teKtOem, "", "\n\n", 1},
      {"CR LF in UTF-8", teUtf8, "\xEF\xBB\xBF", "\r\n", 1},
      {"CR LF in UTF-16LE", teUtf16Le, "\xFF\xFE", std::string("\r\0\n\0", 4), 2},
  };
  for (const Case& c : cases) {
    for (size_t split = c.unit; split < c.end.size(); split += c.unit) {
      std::string bytes = c.head;
      const size_t fill = kBuffer - bytes.size() - split;
      for (size_t i = 0; i < fill / c.unit; ++i)
        bytes += c.unit == 2 ? std::string("x\0", 2) : std::string("x");
      bytes += c.end;
      bytes += c.unit == 2 ? std::string("y\0", 2) : std::string("y");
      ASSERT_EQ(bytes.find(c.end), kBuffer - split) << c.name;
      kttest::writeFile(path(), bytes);
      const std::vector<Line> lines = linesOf(path(), c.e, cpKtOem);
      EXPECT_EQ(lines, charLinesOf(path(), c.e, cpKtOem)) << c.name;
      ASSERT_GE(lines.size(), 2u) << c.name;
      EXPECT_EQ(lines.front().text, std::string(fill / c.unit, 'x')) << c.name;
      EXPECT_EQ(lines.back().text, "y") << c.name;
      EXPECT_EQ(lines.size(), c.end == "\n\n" ? 3u : 2u) << c.name;
    }
  }
}

// After a single line end the folding reads the next character and pushes
// it back; a character the caller pushes back then comes first, on both
// sides of a buffer edge.
TEST_P(UniFileLines, PushedBackCharactersAtTheBufferEdge) {
  for (size_t at : {kBuffer - 2, kBuffer - 1, kBuffer}) {
    std::string bytes(at - 1, 'a');
    bytes += "\nbc\nd\n";
    kttest::writeFile(path(), bytes);
    const Plan plan = {{}, {"X"}, {"YZ"}};
    const std::vector<Line> lines = linesOf(path(), teKtOem, cpKtOem, plan);
    EXPECT_EQ(lines, charLinesOf(path(), teKtOem, cpKtOem, plan)) << at;
    ASSERT_EQ(lines.size(), 3u) << at;
    EXPECT_EQ(lines[0].text, std::string(at - 1, 'a'));
    EXPECT_EQ(lines[1].text, "Xbc");
    // The third push replaces the second, and the folding's own character
    // stays beneath them.
    EXPECT_EQ(lines[2].text, "Zd");
  }
}

// UTF-16 files, sequences cut by a buffer edge, characters outside the first
// plane and ill-formed bytes all go through the character reader.
TEST_P(UniFileLines, TextTheCharacterReaderMustTake) {
  struct Case {
    const char* name;
    TextEncoding e;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"UTF-16BE", teUtf16Be, std::string("\xFE\xFF\x04\x1F\0\r\0\n\0z", 10), {"\x8F", "z"}},
      {"four-byte sequence",
       teUtf8,
       "a\xF0\x9F\x98\x80"
       "b\r\nc",
       {"a", "b", "c"}},
      {"ill-formed",
       teUtf8,
       "a\xC0\xAF"
       "b\nc",
       {"a", "b", "c"}},
      {"line end before ill-formed",
       teUtf8,
       "a\n\xFF"
       "b\n",
       {"a", "", "b"}},
      {"cut at the end", teUtf8, "ab\xD0", {"ab"}},
  };
  for (const Case& c : cases) {
    kttest::writeFile(path(), c.bytes);
    const std::vector<Line> lines = linesOf(path(), c.e, cpKtOem);
    EXPECT_EQ(lines, charLinesOf(path(), c.e, cpKtOem)) << c.name;
    std::vector<std::string> texts;
    for (const Line& l : lines) texts.push_back(l.text);
    EXPECT_EQ(texts, c.lines) << c.name;
  }
  // Two-byte and three-byte sequences across the edge: the reader takes the
  // cut one, the buffer scan the rest.
  for (const std::string& seq : {std::string("\xD0\x96"), std::string("\xE2\x84\x96")}) {
    for (size_t cut = 1; cut < seq.size(); ++cut) {
      std::string bytes(kBuffer - cut, 'q');
      bytes += seq + "r\n";
      kttest::writeFile(path(), bytes);
      const std::vector<Line> lines = linesOf(path(), teUtf8, cpKtOem);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].text,
                std::string(kBuffer - cut, 'q') + (seq.size() == 2 ? "\x86" : "\xFC") + "r");
      EXPECT_FALSE(lines[0].error);
    }
  }
}

// The buffer scan takes blocks of whole sequences: a two-byte sequence and a
// line end at every offset from the start of a line, across the middle and
// the end of a block, read as the character reader reads them.
TEST_P(UniFileLines, SequencesAndLineEndsAtEveryOffsetOfABlock) {
  for (size_t ascii = 0; ascii < 140; ++ascii) {
    for (size_t letters : {1, 2, 17, 40}) {
      std::string bytes(ascii, 'a');
      for (size_t i = 0; i < letters; ++i) bytes += "\xD0\x96";
      bytes += "\r\nb\n" + std::string(ascii, 'c') + "\xD0\x96\n";
      kttest::writeFile(path(), bytes);
      const std::vector<Line> lines = linesOf(path(), teUtf8, cpKtOem);
      EXPECT_EQ(lines, charLinesOf(path(), teUtf8, cpKtOem)) << ascii << " " << letters;
      ASSERT_EQ(lines.size(), 3u) << ascii << " " << letters;
      EXPECT_EQ(lines[0].text, std::string(ascii, 'a') + std::string(letters, '\x86'));
      EXPECT_EQ(lines[1].text, "b");
      EXPECT_EQ(lines[2].text, std::string(ascii, 'c') + "\x86");
    }
  }
}

// Random text of every kind the reader meets, in files of a few buffers,
// read with the caller pushing characters back and switching the raw flag
// between lines: uniFileGets always agrees with the character reader.
TEST_P(UniFileLines, AgreesWithTheCharacterReaderOnRandomText) {
  const std::vector<std::string> pieces = {
      "a",         "Hello ",   "\r",       "\n",           "\r\n",         "\n\r",
      "\x8F\xE0",  "\xD0\x9F", "\xD1\x80", "\xE2\x84\x96", "\xE2\x94\x80", "\xF0\x9F\x98\x80",
      "\xFF",      "\x80",     "\xC3",     "\t",           "\xEF\xBB\xBF", std::string(1, '\0'),
      "1234567890"};
  struct Setup {
    TextEncoding e;
    CodePageId program;
  } setups[] = {{teKtOem, cpKtOem}, {teKtOem, cpKtAnsi}, {teKtAnsi, cpKtOem},
                {teUtf8, cpKtOem},  {teUtf8, cpKtAnsi},  {teUtf16Le, cpKtOem}};
  std::mt19937 rng(1106);
  for (const Setup& s : setups) {
    for (int round = 0; round < 40; ++round) {
      std::string bytes = s.e == teUtf8 && round % 2 ? "\xEF\xBB\xBF" : "";
      while (bytes.size() < 3 * kBuffer + rng() % kBuffer) bytes += pieces[rng() % pieces.size()];
      Plan plan(200);
      for (Between& b : plan) {
        if (rng() % 5 == 0)
          b.pushBack = std::string(1 + rng() % 3, static_cast<char>('K' + rng() % 3));
        if (rng() % 7 == 0) b.pushBack = "\r";
        if (rng() % 6 == 0) b.raw = static_cast<int>(rng() % 2);
        if (rng() % 9 == 0) b.encoding = static_cast<int>(rng() % 2);
      }
      kttest::writeFile(path(), bytes);
      ASSERT_EQ(linesOf(path(), s.e, s.program, plan), charLinesOf(path(), s.e, s.program, plan))
          << "encoding " << s.e << ", program " << s.program << ", round " << round;
    }
  }
}

// A change of encoding between lines applies from the next character read
// from the file; the character the folding read ahead and pushed back keeps
// the conversion it was read with.
TEST_P(UniFileLines, EncodingChangedBetweenLines) {
  kttest::writeFile(path(), "\xCF\n\xCF\n\xCF\n");  // П in CP1251
  const Plan plan = {{}, {"", -1, teKtAnsi}, {"", -1, teKtOem}};
  const std::vector<Line> lines = linesOf(path(), teKtOem, cpKtOem, plan);
  EXPECT_EQ(lines, charLinesOf(path(), teKtOem, cpKtOem, plan));
  std::vector<std::string> texts;
  for (const Line& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"\xCF", "\xCF", "\x8F"}));
}

// Ill-formed, overlong and cut sequences among whole ones, at every offset of
// a block and on both sides of a buffer edge, read as the character reader
// reads them.
TEST_P(UniFileLines, IllFormedSequencesAtEveryOffset) {
  const std::string bad[] = {"\xC0\x80",
                             "\xC1\xBF",
                             "\xE0\x80\xAF",
                             "\xED\xA0\x80",
                             "\x80",
                             "\xBF",
                             "\xF8",
                             "\xD0"
                             "a",
                             "\xD0\xD0\x96",
                             "\xE2\x84",
                             "\xD1\r\n"};
  for (const std::string& seq : bad) {
    for (size_t ascii = 0; ascii < 40; ++ascii) {
      const std::string around = "\xD0\x9F\xD1\x80x";
      std::string bytes = std::string(ascii, 'a') + seq + around + "\r\n" + around + seq + "\n";
      kttest::writeFile(path(), bytes);
      EXPECT_EQ(linesOf(path(), teUtf8, cpKtOem), charLinesOf(path(), teUtf8, cpKtOem))
          << ascii << " " << testing::PrintToString(seq);
    }
    for (size_t before = kBuffer - 6; before <= kBuffer + 1; ++before) {
      std::string bytes;
      while (bytes.size() < before) bytes += bytes.size() % 3 ? "b" : "\xD0\x96";
      bytes.resize(before, 'b');
      if ((static_cast<unsigned char>(bytes.back()) & 0xE0) == 0xC0) bytes.back() = 'b';
      bytes += seq + "\xD0\x96z\n";
      kttest::writeFile(path(), bytes);
      EXPECT_EQ(linesOf(path(), teUtf8, cpKtOem), charLinesOf(path(), teUtf8, cpKtOem))
          << before << " " << testing::PrintToString(seq);
    }
  }
}

// Long mixed Latin and Cyrillic lines with every kind of line end, a few
// buffers of them, against CP866 worked out here from the letters chosen:
// А to п are 0x80 to 0xAF, р to я 0xE0 to 0xEF, Ё and ё 0xF0 and 0xF1.
TEST_P(UniFileLines, MixedLatinAndCyrillicAgainstCp866) {
  std::mt19937 rng(866);
  const char* const ends[] = {"\n", "\r\n", "\r", "\n\r"};
  for (int round = 0; round < 6; ++round) {
    std::string bytes;
    std::vector<std::string> expected;
    while (bytes.size() < 4 * kBuffer) {
      std::string line;
      // No empty line, whose line end would fold with the one before.
      const size_t length = 1 + rng() % (round < 3 ? 300 : 40);
      for (size_t i = 0; i < length; ++i) {
        const unsigned kind = rng() % 4;
        if (kind == 0) {
          const char c = " ,.!0aZ"[rng() % 7];
          bytes += c, line += c;
          continue;
        }
        const unsigned letter = rng() % 66;  // А..я, then Ё and ё
        const char32_t u = letter < 64 ? 0x410 + letter : letter == 64 ? 0x401 : 0x451;
        bytes += static_cast<char>(0xC0 | u >> 6);
        bytes += static_cast<char>(0x80 | (u & 0x3F));
        line += static_cast<char>(u == 0x401   ? 0xF0
                                  : u == 0x451 ? 0xF1
                                  : u < 0x440  ? 0x80 + (u - 0x410)
                                               : 0xE0 + (u - 0x440));
      }
      bytes += ends[rng() % 4];
      expected.push_back(line);
    }
    kttest::writeFile(path(), bytes);
    std::vector<std::string> texts;
    for (const Line& l : linesOf(path(), teUtf8, cpKtOem)) {
      EXPECT_FALSE(l.error);
      texts.push_back(l.text);
    }
    EXPECT_EQ(texts, expected) << "round " << round;
  }
}

// Two-byte sequences of other leads than the Cyrillic letters' D0 and D1,
// and three-byte ones, among Cyrillic pairs at every offset of a block of
// either scan: each goes through the character reader, the scan goes on
// after it.
TEST_P(UniFileLines, OtherSequencesAmongCyrillicPairsAtEveryOffset) {
  const std::string others[] = {"\xC3\xA9", "\xC2\xA0", "\xD2\x90",    "\xD3\xA9",
                                "\xDF\xBF", "\xCF\x80", "\xE2\x84\x96"};
  for (const std::string& seq : others) {
    for (size_t before = 0; before < 140; ++before) {
      std::string bytes;
      for (size_t i = 0; i < before; ++i) bytes += i % 3 ? "\xD0\x96" : "a";
      bytes += seq + "\xD1\x8F" + seq + "b\r\n" + seq + "\n";
      kttest::writeFile(path(), bytes);
      const std::vector<Line> lines = linesOf(path(), teUtf8, cpKtOem);
      EXPECT_EQ(lines, charLinesOf(path(), teUtf8, cpKtOem))
          << before << " " << testing::PrintToString(seq);
      ASSERT_EQ(lines.size(), 2u) << before << " " << testing::PrintToString(seq);
    }
  }
}

// Lines whose characters fill the line buffer (256 bytes at first) to its
// last place and beyond, so the scan stops inside a block at the room left:
// every line is whole, in CP866.
TEST_P(UniFileLines, LinesAroundTheLineBufferSize) {
  for (size_t length : {250, 254, 255, 256, 257, 270, 509, 510, 511, 512, 513}) {
    for (int mix = 0; mix < 3; ++mix) {
      std::string bytes, expected;
      for (size_t i = 0; i < length; ++i) {
        const bool letter = mix == 0 || (mix == 1 && i % 2) || (mix == 2 && i % 5 != 4);
        bytes += letter ? "\xD1\x8F" : "a";  // я
        expected += letter ? "\xEF" : "a";
      }
      kttest::writeFile(path(), bytes + "\r\n" + bytes + "\n");
      const std::vector<Line> lines = linesOf(path(), teUtf8, cpKtOem);
      EXPECT_EQ(lines, charLinesOf(path(), teUtf8, cpKtOem)) << length << " " << mix;
      ASSERT_EQ(lines.size(), 2u) << length << " " << mix;
      EXPECT_EQ(lines[0].text, expected) << length << " " << mix;
      EXPECT_EQ(lines[1].text, expected) << length << " " << mix;
    }
  }
}

// Records of our own, each converting as the platform does except for one
// character; every answer comes from the record in force when the character
// is read.
template <char16_t From, char To>
int convertWithOneChange(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen,
                         char* dst, int dstLen, const char* defaultChar, int* usedDefault) {
  const int n = cpgWideToMulti(codePage, flags, src, srcLen, dst, dstLen, defaultChar, usedDefault);
  if (dstLen > 0)
    for (int i = 0; i < n && i < srcLen; ++i)
      if (src[i] == From) dst[i] = To;
  return n;
}

class RecordInstalled {
 public:
  explicit RecordInstalled(CpWideToMultiFn fromWide) {
    CpMapperInterface r = cpRecord();
    r.wideCharToMultiByte = fromWide;
    cpInstallRecord(r);
  }
  ~RecordInstalled() { cpRestoreDefaultRecord(); }
  RecordInstalled(const RecordInstalled&) = delete;
  RecordInstalled& operator=(const RecordInstalled&) = delete;
};

// A record under which an ASCII character changes, or a Cyrillic letter
// becomes a line end or another letter: the lines are the character
// reader's, the letter's line ends fold as line ends do.
TEST_P(UniFileLines, RecordsThatChangeOneCharacter) {
  struct Case {
    const char* name;
    CpWideToMultiFn fromWide;
    std::string firstLine;  // what the first line reads as
  } cases[] = {
      {"a becomes b", &convertWithOneChange<u'a', 'b'>, "bb\x86\x86\xEF"},
      {"Ж becomes LF", &convertWithOneChange<u'\u0416', '\n'>, "aa"},
      {"Ж becomes CR", &convertWithOneChange<u'\u0416', '\r'>, "aa"},
      {"Ж becomes Z", &convertWithOneChange<u'\u0416', 'Z'>, "aaZZ\xEF"},
      {"я becomes ё", &convertWithOneChange<u'\u044F', '\xF1'>, "aa\x86\x86\xF1"},
  };
  std::string bytes;
  for (int i = 0; i < 300; ++i)
    bytes += "aa\xD0\x96\xD0\x96\xD1\x8F" + std::string(i % 90, 'c') + "\r\n";
  kttest::writeFile(path(), bytes);
  for (const Case& c : cases) {
    RecordInstalled record(c.fromWide);
    const std::vector<Line> lines = linesOf(path(), teUtf8, cpKtOem);
    EXPECT_EQ(lines, charLinesOf(path(), teUtf8, cpKtOem)) << c.name;
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines[0].text, c.firstLine) << c.name;
  }
  // Back under the platform's own record, the letters are CP866 again.
  const std::vector<Line> lines = linesOf(path(), teUtf8, cpKtOem);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].text, "aa\x86\x86\xEF");
}

// A record installed between two lines of an open file converts from the
// next character read; restored, the platform's conversion comes back.
TEST_P(UniFileLines, RecordInstalledBetweenLines) {
  const std::string letters = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += i % 4 ? "\xD0\x96" : "q";
    return s;
  }();
  kttest::writeFile(path(), letters + "\r\n" + letters + "\r\n" + letters + "\r\n");
  auto expect = [](char c) {
    std::string s;
    for (int i = 0; i < 60; ++i) s += i % 4 ? c : 'q';
    return s;
  };
  for (bool byLine : {true, false}) {
    TUniFile* f = uniFileOpen(path().c_str(), ufRead, teUtf8, cpKtOem, false);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> texts;
    for (int line = 0; line < 3; ++line) {
      if (line == 1) {
        CpMapperInterface r = cpRecord();
        r.wideCharToMultiByte = &convertWithOneChange<u'\u0416', 'Z'>;
        cpInstallRecord(r);
      }
      if (line == 2) cpRestoreDefaultRecord();
      std::string text;
      if (byLine) {
        const char* got = uniFileGets(f);
        ASSERT_NE(got, nullptr);
        text = got;
      } else {
        for (int c; (c = uniFileGetc(f)) != -1 && c != '\n';) text += static_cast<char>(c);
      }
      texts.push_back(text);
    }
    uniFileClose(f);
    EXPECT_EQ(texts, (std::vector<std::string>{expect('\x86'), expect('Z'), expect('\x86')}))
        << (byLine ? "uniFileGets" : "uniFileGetc");
  }
}

}  // namespace
