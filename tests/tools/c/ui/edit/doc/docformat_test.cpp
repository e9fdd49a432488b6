// Rows of documents: text rows against rows python builds (tabs expanded,
// NUL as a blank, columns cut), block spans of each mode, the lexer's
// colours in script modules and C, and hex and raw rows byte for byte.
#include "edit/doc/docformat.h"

#include <random>
#include <string>
#include <vector>

#include "con/concells.h"
#include "docfixture.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"

namespace {

// Entry i holds i + 1, so the colours helper can subtract 1 to get the index back, and no colour
// is mistaken for the '\0' that ends a row's colours.
constexpr uint8_t kColours[8] = {1, 2, 3, 4, 5, 6, 7, 8};

class DocFormatTest : public DocTest {
 protected:
  // Rewrites the same file on each call, so the loops below free one document before they open the
  // next.
  TextDoc* open(const std::string& bytes, uint32_t flags = 0) {
    TextDoc* doc = docOpen(make("t", bytes).c_str(), 0, 0, flags);
    EXPECT_NE(doc, nullptr);
    return doc;
  }
  // Every row of a formatter from the text's start until it stops moving.
  static std::vector<std::string> rows(TextDoc* doc, DocFormatLine format, int32_t left,
                                       int32_t width) {
    std::vector<std::string> out;
    // A formatter starts at the document's position and leaves it at the start of the next row, so
    // setting it once is enough. An empty line still moves past its line end and yields an empty
    // row; a call that moves nothing marks the end of the text.
    docSetPos(doc, 0);
    for (int32_t line = 0; line < 1000; ++line) {
      const int32_t before = docPos(doc);
      int spans = 0;
      ConSpan span[1];
      const int n = format(doc, left, width, line, &spans, span, 0x70, nullptr);
      if (docPos(doc) == before) break;
      // The row is copied because the formatters share docLineBuf and the next call overwrites it.
      out.emplace_back(docLineBuf, static_cast<size_t>(n));
    }
    return out;
  }
  // The rows of a file, each followed by '|', as a python script given the
  // file, the left column and the width writes them.
  static void expectRowsOfPython(const std::string& script, const std::string& path,
                                 DocFormatLine format, int32_t left, int32_t width) {
    std::string out;
    ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c", script, path, std::to_string(left),
                                  std::to_string(width)},
                                 &out),
              0)
        << out;
    TextDoc* doc = docOpen(path.c_str(), 0, 0, 0);
    ASSERT_NE(doc, nullptr);
    std::string got;
    // The '|' after each row makes empty rows and trailing blanks count in the comparison.
    for (const auto& row : rows(doc, format, left, width)) got += row + "|";
    EXPECT_EQ(got, out) << "left " << left << " width " << width;
    docFree(doc);
  }
  // The colour digits of one line's row: the colour index, '.' where the
  // row keeps its attribute.
  static std::string colours(TextDoc* doc, int32_t line, const SyntaxTable* table, int32_t left = 0,
                             int32_t width = 200) {
    // The state is set up afresh for each call, so the line is coloured without anything carried
    // over from lines above it.
    LexState lex;
    lexSetUp(&lex, table, kColours, doc->codePage);
    int32_t start = 0;
    docLineToOffset(doc, line, &start);
    docSetPos(doc, start);
    int spans = 0;
    ConSpan span[1];
    const int n = docFormatText(doc, left, width, line, &spans, span, 0x70, &lex);
    std::string out;
    for (int i = 0; i < n; ++i) {
      const auto a = static_cast<uint8_t>(docRowColours()[i]);
      // Turns a colour back into its index: kColours[4] is 5 and prints as '4'.
      out += a == kAttrKeep ? '.' : static_cast<char>('0' + a - 1);
    }
    // The colours run parallel to the row's n characters and end with a zero.
    EXPECT_EQ(docRowColours()[n], '\0');
    return out;
  }
};

struct LexCase {
  const char* name;
  std::string line;
  bool c;  // a C source, else a script module
  // One digit for each character of the line: 0, 1 and 2 are the keyword classes 1, 3 and 2, with
  // 2 also used for a preprocessor word, 3 numbers, 4 operators, 5 strings, 6 a brace group of a
  // script module and 7 comments.
  std::string colours;
};

TEST_F(DocFormatTest, LexerColours) {
  // At 130 letters the name is too long to be painted, and the "if" on either side shows that the
  // lexer still finds its place after it.
  const std::string longName(130, 'q');
  const std::vector<LexCase> cases = {
      {"keyword, not-equal, number, braces", "if a != 1 {x}", false, "00...44.3.666"},
      {"a '!' before a letter stays uncoloured", "!b != c", false, "...44.."},
      {"C braces are operators", "{x}", true, "4.4"},
      {"C '!' is always an operator", "!b", true, "4."},
      {"preprocessor line", "#include <a>", true, "22222222.4.4"},
      {"classes 3 and 2 of script modules", "integer println", false, "1111111.2222222"},
      {"the first group wins", "for", false, "000"},
      {"keywords ignore case", "IF Else", false, "00.0000"},
      {"strings and escaped quotes", "\"a\\\"b\" x", false, "555555.."},
      {"line comment to the end", "a // b c", false, "..777777"},
      {"block comment", "/* x */y", true, "7777777."},
      {"numbers", "0x1F 1.5e3 $12", false, "3333.33333.333"},
      {"an unclosed string is not coloured", "\"abc", false, "...."},
      {"a block comment that goes on is not coloured", "/* abc", true, "......"},
      {"too long an identifier is not painted", "if " + longName + " if", false,
       "00." + std::string(130, '.') + ".00"},
      {"operators of script modules", "a+b[1]@c", false, ".4.4344."},
  };
  for (const auto& c : cases) {
    // The second line is there to catch a row that runs past its line end, as its colours would
    // come out too long.
    TextDoc* doc = open(c.line + "\r\nnext");
    EXPECT_EQ(colours(doc, 0, c.c ? &synCTable : &synMacTable), c.colours) << c.name;
    docFree(doc);
  }
}

TEST_F(DocFormatTest, LexerColoursAreClippedToTheRow) {
  // The word takes columns 4 to 8. Starting at column 6 shows "ile", which must still be coloured
  // as part of the keyword; six columns from 0 show four blanks and "wh".
  TextDoc* doc = open("    while x");
  EXPECT_EQ(colours(doc, 0, &synMacTable, 6, 3), "000");
  EXPECT_EQ(colours(doc, 0, &synMacTable, 0, 6), "....00");
  docFree(doc);
}

// The answer is the class number, or 0 for a word in no group of that table: println is a keyword
// of script modules but not of C.
TEST_F(DocFormatTest, KeywordClasses) {
  EXPECT_EQ(synKeywordClass(synMacTable.groups, "getSystemInfo", 0), 2);
  EXPECT_EQ(synKeywordClass(synMacTable.groups, "date", 0), 3);  // class 3 comes first
  EXPECT_EQ(synKeywordClass(synCTable.groups, "namespace", 0), 1);
  EXPECT_EQ(synKeywordClass(synCTable.groups, "pragma", 0), 2);
  EXPECT_EQ(synKeywordClass(synCTable.groups, "println", 0), 0);
}

// Random lines with tabs and NULs against rows python builds: tabs to
// stops of 7, NUL as a blank, the columns [left, left + width).
TEST_F(DocFormatTest, TextRowsAgreeWithPython) {
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  // The NUL is added apart because a string made from a plain literal would stop at it. The tab
  // appears twice to come up more often.
  const std::string alphabet = std::string("abc xyz\t\t", 9) + std::string(1, '\0');
  std::string bytes;
  for (int i = 0; i < 30; ++i) {
    for (unsigned k = 0, n = rng() % 90; k < n; ++k) bytes += alphabet[rng() % alphabet.size()];
    // Every third line ends in LF CR, so both orders of the pair must count as one line end.
    bytes += i % 3 == 0 ? "\n\r" : "\r\n";
  }
  const std::string path = make("t", bytes);
  // Starting at column 70 leaves many lines with nothing to show, which must still give an empty
  // row each.
  for (const auto& [left, width] : std::vector<std::pair<int, int>>{{0, 80}, {5, 20}, {70, 40}}) {
    // Splitting leaves an empty piece after the last line end, and [:-1] drops it because the
    // formatter gives no row there.
    const std::string script =
        "import sys,re\n"
        "t=open(sys.argv[1],'rb').read()\n"
        "l,w=int(sys.argv[2]),int(sys.argv[3])\n"
        "for line in re.split(rb'\\r\\n|\\n\\r',t)[:-1]:\n"
        "  r=line.replace(b'\\0',b' ').expandtabs(7)[l:l+w]\n"
        "  sys.stdout.buffer.write(r+b'|')\n";
    expectRowsOfPython(script, path, docFormatText, left, width);
  }
}

struct SpanCase {
  const char* name;
  int mode;
  int32_t l1, c1, l2, c2;  // block corners
  int32_t line, left, width;
  // Columns within the row, counted after left is taken off, with end one past the last.
  int first, end;  // -1: no span
};

TEST_F(DocFormatTest, BlockSpans) {
  // A column block includes its last column and a stream does not. With left 3, columns 5 to 9
  // give 5 - 3 = 2 and 9 + 1 - 3 = 7; with left 2, a stream ending at column 6 gives 6 - 2 = 4.
  // Lines blocks ignore the corner columns. Spans reach the row's full width even where the text
  // is shorter.
  const std::vector<SpanCase> cases = {
      {"column block, left column 3", kBlockColumns, 0, 5, 3, 9, 1, 3, 40, 2, 7},
      {"column block marked backwards", kBlockColumns, 0, 9, 3, 5, 2, 3, 40, 2, 7},
      {"stream: first line from its column", kBlockStream, 1, 4, 3, 6, 1, 0, 40, 4, 40},
      {"stream: middle line whole", kBlockStream, 1, 4, 3, 6, 2, 0, 40, 0, 40},
      {"stream: last line to its column", kBlockStream, 1, 4, 3, 6, 3, 2, 40, 0, 4},
      {"stream: one line", kBlockStream, 2, 3, 2, 8, 2, 0, 40, 3, 8},
      {"stream: empty", kBlockStream, 2, 3, 2, 3, 2, 0, 40, -1, -1},
      {"lines: whole row", kBlockLines, 1, 9, 2, 1, 2, 5, 30, 0, 30},
      {"outside the block", kBlockLines, 1, 0, 2, 0, 3, 0, 30, -1, -1},
      {"clipped on the right", kBlockColumns, 0, 10, 3, 60, 1, 0, 40, 10, 40},
      {"left of the row", kBlockColumns, 0, 1, 3, 2, 1, 5, 40, -1, -1},
  };
  for (const auto& c : cases) {
    TextDoc* doc = open("l0\r\nl1 line\r\nl2 line\r\nl3 line\r\nl4");
    doc->blockMode = static_cast<uint8_t>(c.mode);
    doc->blockCorners[0] = c.l1;
    doc->blockCorners[1] = c.c1;
    doc->blockCorners[2] = c.l2;
    doc->blockCorners[3] = c.c2;
    int32_t start = 0;
    // The formatter reads at the document's position but judges the block by the line number it is
    // given, so the two must agree.
    docLineToOffset(doc, c.line, &start);
    docSetPos(doc, start);
    // Starts at -1 so that a formatter that never sets the count fails the check for 0.
    int spans = -1;
    ConSpan span[1] = {};
    docFormatText(doc, c.left, c.width, c.line, &spans, span, 0x1E, nullptr);
    if (c.first < 0) {
      EXPECT_EQ(spans, 0) << c.name;
    } else {
      ASSERT_EQ(spans, 1) << c.name;
      EXPECT_EQ(span[0].first, c.first) << c.name;
      EXPECT_EQ(span[0].end, c.end) << c.name;
      EXPECT_EQ(span[0].attr, 0x1E) << c.name;
    }
    docFree(doc);
  }
}

TEST_F(DocFormatTest, WrappedRowsAndTheirSpans) {
  TextDoc* doc = open("one two three four");
  // A row breaks after a blank: "one two " is 8 wide and "three" would not fit in 9, and "three
  // four" would need 10.
  EXPECT_EQ(rows(doc, docFormatWrapped, 0, 9),
            (std::vector<std::string>{"one two ", "three ", "four"}));
  // Lines and byte blocks in a wrapped view run from the first column to the
  // last, as a stream does.
  doc->blockMode = kBlockBytes;
  const int32_t corners[4] = {0, 4, 1, 3};
  std::copy(corners, corners + 4, doc->blockCorners);
  docSetPos(doc, 0);
  int spans = 0;
  ConSpan span[1];
  docFormatWrapped(doc, 0, 9, 0, &spans, span, 0x70, nullptr);
  ASSERT_EQ(spans, 1);
  EXPECT_EQ(span[0].first, 4);
  EXPECT_EQ(span[0].end, 9);
  // The call before left the position at the second row, so just the line number changes. The
  // block ends here before column 3.
  docFormatWrapped(doc, 0, 9, 1, &spans, span, 0x70, nullptr);
  ASSERT_EQ(spans, 1);
  EXPECT_EQ(span[0].first, 0);
  EXPECT_EQ(span[0].end, 3);
  docFree(doc);
}

TEST_F(DocFormatTest, HiddenCommentsTakeNoColumns) {
  TextDoc* doc = open("ab<!-- hidden -->cd\r\nx", kDocHideComments);
  EXPECT_EQ(rows(doc, docFormatText, 0, 80), (std::vector<std::string>{"abcd", "x"}));
  docFree(doc);
}

// Hex rows against python's own formatting of the same bytes.
TEST_F(DocFormatTest, HexRowsAgreeWithPython) {
  std::string bytes = kttest::randomBytes(53, 11);
  // A NUL must show as a blank in the text part, and the CR LF at 20 must not break the row, since
  // rows here go by byte count.
  bytes[3] = '\0';
  bytes[20] = '\r';
  bytes[21] = '\n';
  const std::string path = make("t", bytes);
  // Below a width of 58 a row holds 8 bytes instead of 16, hence the widths 58 and 57. The offset
  // takes 10 columns and each byte 3, so the text starts after one more blank: at column 10 + 48 +
  // 1 = 59, or 10 + 24 + 1 = 35 for 8 bytes.
  const std::string script =
      "import sys\n"
      "t=open(sys.argv[1],'rb').read()\n"
      "l,w=int(sys.argv[2]),int(sys.argv[3])\n"
      "per=16 if w>=58 else 8\n"
      "at=58 if per==16 else 34\n"
      "for o in range(0,len(t),per):\n"
      "  b=t[o:o+per]\n"
      "  r=bytearray(b'%08X  '%o)\n"
      "  for i,c in enumerate(b): r+=b'%02X'%c+(b'-' if per==16 and i==7 else b' ')\n"
      "  r=r.ljust(at+1)+b.replace(b'\\0',b' ')\n"
      "  sys.stdout.buffer.write(bytes(r[l:l+w])+b'|')\n";
  for (const auto& [left, width] :
       std::vector<std::pair<int, int>>{{0, 80}, {0, 58}, {0, 57}, {0, 40}, {12, 30}, {60, 80}}) {
    expectRowsOfPython(script, path, docFormatHexDump, left, width);
  }
}

TEST_F(DocFormatTest, HexRowEdges) {
  TextDoc* doc = open("ABCDEFGHIJKLMNOPQRSTU");
  int spans = 0;
  docSetPos(doc, 16);
  int n = docFormatHexDump(doc, 0, 80, -1, &spans, nullptr, 0, nullptr);
  // The offset and five hex bytes take 24 columns; 35 blanks bring the text to column 59, as in a
  // full row.
  EXPECT_EQ(std::string(docLineBuf, static_cast<size_t>(n)),
            "00000010  51 52 53 54 55" + std::string(35, ' ') + "QRSTU");
  EXPECT_EQ(docPos(doc), 21);
  // Beyond the end: an empty row.
  EXPECT_EQ(docFormatHexDump(doc, 0, 80, -1, &spans, nullptr, 0, nullptr), 0);
  EXPECT_EQ(docLineBuf[0], '\0');
  docSetPos(doc, 0);
  n = docFormatHexRaw(doc, 0, 15, -1, &spans, nullptr, 0, nullptr);
  EXPECT_EQ(std::string(docLineBuf, static_cast<size_t>(n)), "00000000  ABCDE");
  EXPECT_EQ(docPos(doc), 5);
  // The bytes in a row are the width less the 10 columns of the offset, whatever left is: 15 gave
  // five, and 12 gives two. Left then cuts the first four columns, so "00000005  FG" shows as
  // "0005  FG".
  n = docFormatHexRaw(doc, 4, 12, -1, &spans, nullptr, 0, nullptr);
  EXPECT_EQ(std::string(docLineBuf, static_cast<size_t>(n)), "0005  FG");
  docSetPos(doc, 21);
  EXPECT_EQ(docFormatHexRaw(doc, 0, 15, -1, &spans, nullptr, 0, nullptr), 0);
  docFree(doc);
}

}  // namespace
