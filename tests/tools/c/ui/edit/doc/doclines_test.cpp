// Lines and the cursor: line ends folded, lines found from every anchor and
// checked against python's split of the same bytes, the cursor in virtual
// space, tabs, hidden comments, wrapped display lines and walk progress.
#include "edit/doc/doclines.h"

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "docfixture.h"
#include "edit/doc/docedit.h"

namespace {

// Opens small documents from literal bytes and compares what the line, column and window lookups
// answer with offsets worked out by hand, with python, or with a table built beside the text. The
// usual path is open, then docSetPos or docGoto to place the cursor, then a lookup or read, then a
// look at the public fields of the TextDoc, and docFree last. Line numbers and offsets count from
// 0, and lineCount is the number of the last line, so a text of one line has 0. docTabStep and
// docLineBuf are shared by the whole process and not held per document.
class DocLines : public DocTest {
 protected:
  // Uses EXPECT and not ASSERT, since a gtest ASSERT can only stand in a function returning void;
  // on a failed open the caller gets the null pointer. A window of 0 is passed on as it is, while
  // tests that need refills ask for 2048.
  TextDoc* open(const std::string& bytes, uint32_t flags = 0, int window = 0) {
    TextDoc* doc = docOpen(make("t", bytes).c_str(), window, 0, flags);
    EXPECT_NE(doc, nullptr);
    return doc;
  }
  // Every line's text, from the document's own line lookups.
  static std::vector<std::string> lines(TextDoc* doc) {
    std::vector<std::string> out;
    // Asking for a line far beyond the text walks to its end, which settles lineCount before the
    // loop below reads it.
    docLineToOffset(doc, INT_MAX, nullptr);
    for (int32_t i = 0; i <= doc->lineCount; ++i) {
      int32_t start = 0;
      EXPECT_EQ(docLineToOffset(doc, i, &start), i);
      std::string text;
      docSetPos(doc, start);
      // Peeks and moves the window cursor by hand, so the line end is left unread and the raw
      // bytes are seen without folding. A negative byte is the end of the text.
      for (int b; (b = docPeek(doc)) >= 0 && b != '\r' && b != '\n'; ++doc->windowCursor)
        text += static_cast<char>(b);
      out.push_back(text);
    }
    return out;
  }
  // The lines python makes of the same bytes: any of the four line ends
  // splits, and a lone end byte closing the text gives no empty last line.
  std::vector<std::string> pythonLines(const std::string& bytes) {
    kttest::writeFile(file("py"), bytes);
    std::string out;
    // The two pairs stand first in the pattern, or "\r\n" would split twice. The pop drops the
    // empty piece after a lone closing end: "ab\n" gives one line, "ab\r\n" keeps two, and an
    // empty text keeps its single empty line.
    const std::string script =
        "import re,sys\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "parts=re.split(rb'\\r\\n|\\n\\r|\\r|\\n',b)\n"
        "if len(b)>0 and b[-1:] in (b'\\r',b'\\n') and b[-2:] not in (b'\\r\\n',b'\\n\\r'): "
        "parts.pop()\n"
        "sys.stdout.write(''.join('[%s]\\n' % p.decode('latin1') for p in parts))\n";
    EXPECT_EQ(kttest::runProgram({"/usr/bin/python3", "-c", script, file("py")}, &out), 0);
    std::vector<std::string> result;
    // Each line is framed as [text] and a newline, so empty lines survive the pipe. For
    // "[a]\n[]\n" the first end is 2, giving "a", the next start is 2 + 2 = 4, and the second
    // piece is empty.
    for (size_t at = 0; at < out.size();) {
      const size_t end = out.find("]\n", at);
      result.push_back(out.substr(at + 1, end - at - 1));
      at = end + 2;
    }
    return result;
  }
};

TEST_F(DocLines, LineEndsFoldAsPythonSplitsThem) {
  const std::vector<std::string> texts = {
      "a\r\nb\n\rc\rd", "ab\r\n", "ab\n",   "ab\r",         "",
      "\r\n",           "\n",     "x\n\ny", "x\r\r\ny\n\r", "one\r\ntwo\r\nthree",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(kttest::iconvFromUtf8("UTF-8", t));
    TextDoc* doc = open(t);
    EXPECT_EQ(lines(doc), pythonLines(t));
    docFree(doc);
  }
}

TEST_F(DocLines, FoldedCharactersForwardAndBack) {
  TextDoc* doc = open("a\r\nb\n\rc\rd\n");
  docSetPos(doc, 0);
  std::string forward;
  for (int c; (c = docGetChar(doc)) >= 0;) forward += static_cast<char>(c);
  EXPECT_EQ(forward, "a\nb\nc\nd") << "the last lone LF ends the text";
  // The text is 10 bytes long, so this puts the cursor on the closing LF at offset 9, and the
  // first character read backwards is the d before it. Bytes come last to first and are therefore
  // put in at the front.
  docSetPos(doc, docLength(doc) - 1);
  std::string back;
  for (int c; (c = docGetPrevChar(doc)) >= 0;) back.insert(back.begin(), static_cast<char>(c));
  EXPECT_EQ(back, "a\nb\nc\nd");
  docFree(doc);
}

// A small window makes the lookups refill it; each anchor is tried: the
// start, the cursor's line, the counted end and a window's top line.
TEST_F(DocLines, LineLookupsFromEveryAnchorAgree) {
  std::string text;
  std::vector<int32_t> starts;
  for (int i = 0; i < 400; ++i) {
    starts.push_back(static_cast<int32_t>(text.size()));
    // The line ends take turns by i % 3, and the next line starts with a letter, so two ends
    // cannot run together into another pair. The text comes to 3760 bytes, more than the window of
    // 2048.
    text += "line " + std::to_string(i) + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\n\r");
  }
  starts.push_back(static_cast<int32_t>(text.size()));
  text += "tail";
  TextDoc* doc = open(text, 0, 2048);
  DocWindow w{};
  w.topOffset = -1;
  ringAppend(&doc->windows, &w);
  std::mt19937 rng(3);
  for (int step = 0; step < 300; ++step) {
    const int32_t target = static_cast<int32_t>(rng() % 401);
    // topLine and topOffset are set as a matching pair, because a lookup may count from them and a
    // mismatch would shift its answer. Step 0 sets them at once, so the -1 above does not last.
    if (step % 7 == 0) {
      w.topLine = static_cast<int32_t>(rng() % 400);
      w.topOffset = starts[static_cast<size_t>(w.topLine)];
    }
    int32_t start = -1;
    ASSERT_EQ(docLineToOffset(doc, target, &start), target);
    ASSERT_EQ(start, starts[static_cast<size_t>(target)]);
    // Adds 0 to 3 bytes, which stays within the text of the shortest line, the 4 bytes of "tail",
    // and so cannot touch a line end.
    const int32_t inside = start + static_cast<int32_t>(rng() % 4);
    int32_t lineStart = -1;
    const int32_t line = docOffsetToLine(doc, inside, &lineStart);
    ASSERT_EQ(line, target) << "offset " << inside;
    ASSERT_EQ(lineStart, start);
    // Moves the cursor every fifth step, so that later lookups meet a different cursor line to
    // count from.
    if (step % 5 == 0) {
      ASSERT_EQ(docGoto(doc, target, 2), 0);
    }
  }
  EXPECT_EQ(doc->lineCount, 400);
  // The window lives on this stack frame, so it has to leave the ring before the document is freed
  // and the frame ends.
  ringRemove(&doc->windows, &w);
  docFree(doc);
}

struct GotoCase {
  const char* name;
  std::string text;
  int32_t line, column;
  int32_t wantLine, wantColumn, wantVirtualLines, wantVirtualColumns, wantOffset;
};

TEST_F(DocLines, TheCursorGoesAnywhere) {
  // The tab cases need stops at 8. In "ab\tc" the tab covers columns 2 to 7, so column 5 leaves
  // the cursor before the tab at 2 + 3, while column 8 lands on the c. The step is global and is
  // put back to 7 below, the value under which the indentation test expects its tab to end at
  // column 7.
  docTabStep = 8;
  const GotoCase cases[] = {
      {"beyond the text", "a\r\nbb\r\nccc", 10, 5, 2, 0, 8, 5, 7},
      {"beyond the end of a line", "a\r\nbb\r\nccc", 1, 6, 1, 2, 0, 4, 5},
      {"a tab whose stop passes the target", "ab\tc", 0, 5, 0, 2, 0, 3, 2},
      {"after a tab", "ab\tc", 0, 8, 0, 8, 0, 0, 3},
      {"a negative line and a column past the limit", "xyz", -4, 5000, 0, 3, 0, 1021, 3},
      {"an empty last line after a pair", "ab\r\n", 1, 0, 1, 0, 0, 0, 4},
      {"no empty line after a lone LF", "ab\n", 1, 0, 0, 0, 1, 0, 0},
  };
  for (const GotoCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextDoc* doc = open(c.text);
    ASSERT_EQ(docGoto(doc, c.line, c.column), 0);
    EXPECT_EQ(doc->line, c.wantLine);
    EXPECT_EQ(doc->column, c.wantColumn);
    EXPECT_EQ(doc->virtualLines, c.wantVirtualLines);
    EXPECT_EQ(doc->virtualColumns, c.wantVirtualColumns);
    EXPECT_EQ(doc->cursorOffset, c.wantOffset);
    docFree(doc);
  }
  docTabStep = 7;
}

TEST_F(DocLines, HiddenCommentsTakeNoColumns) {
  TextDoc* doc = open("x<!--note-->y\r\nz", kDocHideComments);
  // The comment fills offsets 1 to 11, so y at offset 12 has only the x before it. Column 2 is
  // then just behind the y, at offset 13.
  EXPECT_EQ(docColumnAt(doc, 0, 12), 1) << "y stands at column 1";
  ASSERT_EQ(docGoto(doc, 0, 2), 0);
  EXPECT_EQ(doc->cursorOffset, 13);
  docSetPos(doc, 0);
  // docGoto left the cursor at column 2, so its fields are set to match the line start before the
  // line is read from offset 0.
  doc->column = doc->virtualColumns = doc->virtualLines = 0;
  char buf[2 * docMaxLine + 2];
  int32_t len = 0;
  docReadLine(doc, buf, docMaxLine, &len);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "x<!--note-->y") << "copied, no columns";
  docFree(doc);
  doc = open("x<!--note-->y");
  EXPECT_EQ(docColumnAt(doc, 0, 12), 12) << "shown where comments are not hidden";
  docFree(doc);
}

TEST_F(DocLines, WrappedLinesBreakAfterBlanks) {
  std::string line;
  std::mt19937 rng(5);
  while (line.size() < 3000) {
    // About one word in nine has 90 letters, more than the width of 80, so some breaks have to
    // fall inside a word and not after a blank.
    const size_t word = rng() % 9 == 0 ? 90 : 1 + rng() % 12;
    line += std::string(word, static_cast<char>('a' + rng() % 26)) + " ";
  }
  TextDoc* doc = open(line);
  docSetPos(doc, 0);
  std::string joined;
  int displayLines = 0;
  for (int more = 1; more;) {
    int32_t column = 0, length = 0;
    more = docReadWrapped(doc, 0, 80, &column, &length);
    // docReadWrapped leaves the display line in the shared docLineBuf, so it is copied before the
    // next call overwrites it.
    const std::string shown(docLineBuf, static_cast<size_t>(length));
    ASSERT_LE(shown.size(), 80u);
    if (more && shown.size() < 80) {
      EXPECT_EQ(shown.back(), ' ') << "broken after a blank";
    }
    joined += shown;
    // A full line ending in a letter was cut inside a word. If a blank came next, it should have
    // been taken with this line and not have opened the next one.
    if (shown.size() == 80 && shown.back() != ' ' && more) {
      const int next = docPeek(doc);
      EXPECT_NE(next, ' ');
    }
    ++displayLines;
  }
  // Both sides are compared without blanks, because blanks at a break may be dropped while letters
  // may not.
  std::string squeezed;
  for (char c : line)
    if (c != ' ') squeezed += c;
  std::string joinedSqueezed;
  for (char c : joined)
    if (c != ' ') joinedSqueezed += c;
  EXPECT_EQ(joinedSqueezed, squeezed) << "nothing lost but blanks at the breaks";
  EXPECT_GT(displayLines, 3000 / 80);
  docFree(doc);

  // A line that fills the width exactly still answers 1, and the call after it gives an empty
  // display line and answers 0.
  doc = open(std::string(80, 'x'));
  docSetPos(doc, 0);
  int32_t column = 0, length = 0;
  EXPECT_EQ(docReadWrapped(doc, 0, 80, &column, &length), 1) << "one more, empty line";
  EXPECT_EQ(docReadWrapped(doc, 0, 80, &column, &length), 0);
  EXPECT_EQ(length, 0);
  docFree(doc);
}

// hook has to stay the first member: the callback receives a DocWindow pointer and casts it to
// this struct, which holds only while both start at the same address.
struct ProgressWindow {
  DocWindow hook;
  std::vector<int> codes;
};

TEST_F(DocLines, WalksOfMoreThanFiftyLinesReportProgress) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += "l\r\n";
  // 50 and 51 lie on both sides of the limit. A new document is opened for each, so no earlier
  // cursor or line count can shorten the walk, and a topOffset of -1 gives no nearer start either.
  for (const int lines : {50, 51}) {
    SCOPED_TRACE(lines);
    TextDoc* doc = open(text);
    ProgressWindow w{};
    w.hook.flags = kDocWindowActive;
    w.hook.topOffset = -1;
    w.hook.progress = [](DocWindow* win, int code, int32_t) {
      reinterpret_cast<ProgressWindow*>(win)->codes.push_back(code);
    };
    ringAppend(&doc->windows, &w.hook);
    ASSERT_EQ(docLineToOffset(doc, lines, nullptr), lines);
    if (lines == 50) {
      EXPECT_TRUE(w.codes.empty());
    } else {
      // 53 is one opening code 0, one code for each of the 51 lines, and one closing code 2.
      ASSERT_EQ(w.codes.size(), 53u);
      EXPECT_EQ(w.codes.front(), 0);
      EXPECT_EQ(w.codes[1], 1);
      EXPECT_EQ(w.codes.back(), 2);
    }
    ringRemove(&doc->windows, &w.hook);
    docFree(doc);
  }
}

TEST_F(DocLines, LongLinesAndNulBytesAreHeldWithoutHarm) {
  std::string text = std::string(3000, 'q') + "\r\nnext";
  text[5] = '\0';
  TextDoc* doc = open(text);
  EXPECT_EQ(docLooksLikeText(doc), 0);
  // The first line has 3000 bytes, so column docMaxLine is still real text. Getting there passes
  // the NUL at offset 5, which must not end the line.
  ASSERT_EQ(docGoto(doc, 0, 100000), 0);
  EXPECT_EQ(doc->column, docMaxLine) << "clamped to the longest line";
  ASSERT_EQ(docGoto(doc, 1, 2), 0);
  EXPECT_EQ(doc->cursorOffset, 3004);
  ASSERT_EQ(docGoto(doc, INT_MAX, 0), 0);
  EXPECT_EQ(doc->line, 1);
  docFree(doc);
}

// The window is refilled around the target, ahead with an eighth kept
// behind, backwards with the position at three quarters.
TEST_F(DocLines, TheWindowRefillsAroundThePosition) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += static_cast<char>('a' + i % 26);
  TextDoc* doc = open(text, 0, 2048);
  ASSERT_EQ(doc->windowSize, 2048);
  // Answers 1 when the window had to be refilled. A jump this far centres it, with half of 2048,
  // 1024 bytes, kept before the position.
  EXPECT_EQ(docSetPos(doc, 10000), 1);
  EXPECT_EQ(doc->windowStart, 10000 - 1024);
  EXPECT_EQ(docSetPos(doc, 10500), 0) << "inside the window only the cursor moves";
  // This is the first byte past the window, 11024. Reading it refills ahead and keeps 2048 / 8 =
  // 256 bytes behind, so the window then starts at 10768.
  docSetPos(doc, doc->windowStart + 2048);
  EXPECT_EQ(docPeek(doc), text[static_cast<size_t>(10000 - 1024 + 2048)]);
  EXPECT_EQ(doc->windowStart, 10000 - 1024 + 2048 - 256);
  docSetPos(doc, doc->windowStart);
  const int32_t at = docPos(doc);
  EXPECT_EQ(docPrevByte(doc), text[static_cast<size_t>(at - 1)]);
  // Going back from 10768 the window starts at 9232, which puts the old position 1536 bytes in,
  // three quarters of 2048.
  EXPECT_EQ(doc->windowStart, at + 512 - 2048);
  docFree(doc);
}

TEST_F(DocLines, WrappedLinesAreFoundBothWays) {
  TextDoc* doc = open("aaa bbb ccc\r\ndd");
  int32_t start = -1;
  EXPECT_EQ(docWrappedLineToOffset(doc, 2, &start, 5), 2);
  EXPECT_EQ(start, 8);
  EXPECT_EQ(docWrappedLineToOffset(doc, 3, &start, 5), 3);
  EXPECT_EQ(start, 13);
  EXPECT_EQ(docWrappedOffsetToLine(doc, 9, &start, 5), 2);
  EXPECT_EQ(start, 8);
  ASSERT_EQ(docGotoWrapped(doc, 2, 1, 5), 0);
  EXPECT_EQ(doc->cursorOffset, 9);
  int32_t line = -1, column = -1;
  // Offset 10 lies 2 bytes into the display line that starts at 8. The call returns that start and
  // gives line and column through the pointers.
  EXPECT_EQ(docWrappedPosOf(doc, 0, 0, 10, &line, &column, 5), 8);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 2);
  docFree(doc);
}

TEST_F(DocLines, IndentationRawLinesAndFoundText) {
  TextDoc* doc = open("  if (x)\r\n\r\n\tbody;\r\nend");
  EXPECT_EQ(docIndentOfLine(doc, 0), 2);
  EXPECT_EQ(docIndentOfLine(doc, 12), 7) << "a tab to the first stop";
  EXPECT_EQ(docIndentOfLine(doc, 10), 0) << "a blank line";
  ASSERT_EQ(docGoto(doc, 1, 0), 0);
  doc->virtualLines = 0;
  doc->virtualColumns = 9;
  EXPECT_EQ(docAutoIndent(doc, 10), 2) << "a blank line takes the line before";
  char* found = docFindLineText(doc, "ody");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "ody;");
  // The found text runs from the match to the end of its line and belongs to the caller, who gives
  // it back with docFreeText.
  docFreeText(found);
  EXPECT_EQ(docFindLineText(doc, "absent"), nullptr);
  doc->virtualColumns = 0;
  docSetPos(doc, 0);
  char buf[64];
  int32_t len = 0;
  // The buffer has room for the whole text, so the read runs past line ends and turns each pair
  // into one LF.
  EXPECT_EQ(docReadLineRaw(doc, buf, 64, &len), 1);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "  if (x)\n\n\tbody;\nend");
  docFree(doc);

  std::string big(5000, 'z');
  doc = open(big, 0, 2048);
  docFillWindow(doc, 0);
  EXPECT_EQ(docWindowAtEnd(doc), 1);
  // At the end of the text the window holds one byte less than its size: 5000 - 2953 = 2047.
  EXPECT_EQ(doc->windowStart, 5000 - 2048 + 1);
  EXPECT_EQ(doc->windowEnd - doc->windowBuffer, 2047);
  docFree(doc);
}

}  // namespace
