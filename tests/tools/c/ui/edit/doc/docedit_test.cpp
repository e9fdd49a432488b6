// Editing through condemo as a user drives it, and in the process: typing
// into virtual space, blocks of each mode copied, cut and pasted, columns,
// indenting, the scrap file, journal records read back by python's struct,
// and undo taking every step back to the same bytes.
#include "edit/doc/docedit.h"

#include <string>
#include <vector>

#include "docfixture.h"
#include "edit/doc/doclines.h"

namespace {

// Checks the editing calls in two ways: demo runs them through the condemo program in a process of
// its own and compares its output and the file's bytes, while open and type call them directly on
// a document whose fields the test can read. Both put their files in the fixture's folder, whose
// TearDown fails a test that leaves a document open or a file in the temp folder.
class DocEdit : public DocTest {
 protected:
  // Runs condemo doc on a file holding bytes; answers the exit code, the
  // output in *out and the file's bytes afterwards in *after.
  int demo(const std::string& bytes, std::vector<std::string> args, std::string* out,
           std::string* after) {
    const std::string name = make("d", bytes);
    std::vector<std::string> argv = {"/usr/bin/env", "TMP=" + tmpDir(),
                                     kttest::testBinDir() + "/condemo", "doc"};
    // Leading arguments that begin with -- go before the file name and the rest after it, so
    // "--lf", "goto 2 1" becomes doc --lf, the file, goto 2 1. The loop stops at the first
    // command, so options must come first.
    size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) argv.push_back(args[i]);
    argv.push_back(name);
    argv.insert(argv.end(), args.begin() + static_cast<long>(i), args.end());
    const int code = kttest::runProgram(argv, out);
    // This is read after the run has filled out, so a caller that passes one string for both is
    // left with the file's bytes.
    if (after) *after = kttest::readFile(name);
    return code;
  }
  // Each call writes the same file, t, so a second open in one test replaces the bytes under the
  // first document. EXPECT_NE does not stop the test, so a failed open still hands null to the
  // caller.
  TextDoc* open(const std::string& bytes, uint32_t flags = 0) {
    TextDoc* doc = docOpen(make("t", bytes).c_str(), 0, 0, flags);
    EXPECT_NE(doc, nullptr);
    return doc;
  }
  // ASSERT_EQ returns from this helper alone: after a failed insert the test is marked failed but
  // goes on.
  static void type(TextDoc* doc, const std::string& s) {
    ASSERT_EQ(docInsertText(doc, s.data(), static_cast<int32_t>(s.size())), 0);
  }
};

struct ScriptCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> script;  // options first
  std::string out, after;
};

TEST_F(DocEdit, ScriptsGiveTheirBytesCursorAndLines) {
  const std::string three = "one\r\ntwo\r\nthree";
  const std::string digits = "0123456789\r\n0123456789\r\n0123456789";
  // The first number of a block command is the mode: 1 stream, 2 lines, 3 columns, 4 bytes. Two
  // line and column pairs follow, except that a bytes block takes offsets from the first and third
  // number, so 4 1 0 3 0 cuts "bc" out of "abcdef". A stream ends before its last column, while a
  // lines block takes both end lines whole. Unindenting eight blanks leaves seven, as tab stops
  // are 7 columns apart.
  const std::vector<ScriptCase> cases = {
      {"typing beyond the text pads lines and blanks",
       three,
       {"goto 5 20", "type Z", "pos", "save"},
       "5 21 0 0 " + std::to_string(three.size() + 6 + 20 + 1) + "\n",
       three + "\r\n\r\n\r\n" + std::string(20, ' ') + "Z"},
      {"padding in an LF document", "a", {"--lf", "goto 2 1", "type b", "save"}, "", "a\n\n b"},
      {"Enter beyond the end of a line adds no blanks",
       "ab\r\ncd",
       {"goto 0 5", "type \\r\\n", "pos", "save"},
       "1 0 0 0 4\n",
       "ab\r\n\r\ncd"},
      {"delete joins lines and counts them",
       "ab\r\ncd\r\nef",
       {"goto 0 2", "delc 2", "count", "save"},
       "2\n",
       "abcd\r\nef"},
      {"a delete that cuts a pair takes it whole",
       "ab\r\ncd",
       {"goto 0 2", "delc 1", "save"},
       "",
       "abcd"},
      {"a lines block pasted goes to column 0",
       "ab\r\ncd\r\nef",
       {"block 2 0 0 0 0", "copy", "goto 2 1", "paste", "save"},
       "",
       "ab\r\ncd\r\nab\r\nef"},
      {"a stream block cut and pasted",
       "hello world",
       {"block 1 0 0 0 6", "cut", "goto 0 5", "paste", "save"},
       "",
       "worldhello "},
      {"a bytes block", "abcdef", {"block 4 1 0 3 0", "cut", "save"}, "", "adef"},
      {"a column block pasted at line 10, column 2",
       digits,
       {"block 3 0 4 2 7", "colcopy", "goto 10 2", "colpaste", "lines"},
       "0123456789\n0123456789\n0123456789\n\n\n\n\n\n\n\n  4567\n  4567\n  4567\n",
       digits},
      {"a column block deleted",
       digits,
       {"block 3 0 4 2 7", "coldel", "save"},
       "",
       "012389\r\n012389\r\n012389"},
      {"indent and unindent",
       "a\r\n  b\r\n\tc",
       {"block 2 0 0 2 0", "indent", "save"},
       "",
       "\ta\r\n  \tb\r\n\t\tc"},
      {"unindent to the previous tab stop",
       "\ta\r\n        b\r\nc",
       {"block 2 0 0 2 0", "unindent", "save"},
       "",
       "a\r\n       b\r\nc"},
      {"wrapped lines", "aaa bbb ccc", {"lines 5"}, "aaa \nbbb \nccc\n", "aaa bbb ccc"},
      {"hidden comments", "x<!--c-->y", {"--hide", "goto 0 1", "pos"}, "0 1 0 0 1\n", "x<!--c-->y"},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, after;
    EXPECT_EQ(demo(c.bytes, c.script, &out, &after), 0) << out;
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(after, c.after);
  }
}

// Undo after each operation gives back the bytes before it, and after the
// last one the file's own text, without the revert mark being used.
TEST_F(DocEdit, UndoTakesEveryStepBackExactly) {
  // The text mixes CR LF, LF CR and a lone CR, so an undo that put back a normalised line end
  // would not match.
  const std::string original = "ab\r\ncd\n\ref\rgh\r\n";
  TextDoc* doc = open(original);
  ASSERT_NE(docNewJournal(doc, true), nullptr);
  std::vector<std::string> before;
  // Keeps the text from before an operation if the journal grew. Since the count of kept texts is
  // checked below, an operation that failed to write a record is noticed there.
  const auto step = [&](auto op) {
    const std::string was = text(doc);
    const int32_t journal = docLength(doc->journal);
    op();
    if (docLength(doc->journal) != journal) before.push_back(was);
  };
  step([&] { docGoto(doc, 1, 1), type(doc, "X\r"); });
  step([&] { docGoto(doc, 0, 2), docDeleteText(doc, 3); });
  step([&] { docGoto(doc, 7, 4), type(doc, "far"); });
  step([&] { docGoto(doc, 2, 9), docDeleteText(doc, 1); });
  step([&] {
    docGoto(doc, 0, 0);
    docBeginBlock(doc, kBlockLines);
    docGoto(doc, 1, 0);
    docCutToScrap(doc);
  });
  step([&] { docGoto(doc, 2, 0), docPasteScrap(doc); });
  step([&] {
    docGoto(doc, 0, 0);
    docBeginBlock(doc, kBlockLines);
    docGoto(doc, 3, 0);
    docIndentBlock(doc);
  });
  step([&] { docGoto(doc, 1, 1), docDeleteText(doc, 2); });
  ASSERT_EQ(before.size(), 8u);
  for (size_t i = before.size(); i-- > 0;) {
    ASSERT_EQ(docUndo(doc), 0) << "step " << i;
    ASSERT_EQ(text(doc), before[i]) << "step " << i;
  }
  EXPECT_EQ(text(doc), original);
  EXPECT_EQ(docLength(doc->journal), kJournalRecord) << "only the revert mark is left";
  // The scrap is a document of its own, not tied to the one it was cut from, so it is freed
  // separately.
  docScrapFree();
  docFree(doc);
}

TEST_F(DocEdit, AGroupIsUndoneWholeAndARevertMarkReloads) {
  TextDoc* doc = open("abcdef");
  docNewJournal(doc, true);
  docGoto(doc, 0, 1);
  // Inside the group "abcdef" becomes "aXbcdef", "aXYbcdef" and then "aXYdef"; a single undo must
  // reverse all three edits.
  docGroupBegin(doc, 0, 1);
  type(doc, "X");
  type(doc, "Y");
  docDeleteText(doc, 2);
  docGroupEnd(doc, false);
  EXPECT_EQ(text(doc), "aXYdef");
  // Moves the cursor away first, so that finding it at offset 1 after the undo shows that the undo
  // put it there.
  docGoto(doc, 0, 5);
  ASSERT_EQ(docUndo(doc), 0);
  EXPECT_EQ(text(doc), "abcdef");
  EXPECT_EQ(doc->cursorOffset, 1) << "back at the group's begin";
  EXPECT_EQ(doc->holdCount, 0);

  type(doc, "Q");
  ASSERT_EQ(docStdProc(doc, kDocSaveCode, nullptr), 0);
  EXPECT_EQ(kttest::readFile(file("t")), "aQbcdef");
  type(doc, "R");
  // The first undo takes back the R. The second meets the mark left by the save and answers -1,
  // with the text equal to the saved file and the document unmodified.
  ASSERT_EQ(docUndo(doc), 0);
  EXPECT_EQ(docUndo(doc), -1) << "the mark of the save";
  EXPECT_EQ(text(doc), "aQbcdef");
  EXPECT_FALSE(docIsModified(doc));
  docFree(doc);
}

TEST_F(DocEdit, CancelledGroupsStayButCannotBeUndone) {
  TextDoc* doc = open("abc");
  docNewJournal(doc, true);
  type(doc, "1");
  docGroupBegin(doc, 0, 1);
  type(doc, "2");
  EXPECT_EQ(docCancelGroup(doc), 0);
  docGroupEnd(doc, false);
  EXPECT_EQ(text(doc), "12abc");
  // The cancelled group's insert is passed over, so this undo reaches the "1" typed before it and
  // removes that byte from "12abc".
  ASSERT_EQ(docUndo(doc), 0);
  EXPECT_EQ(text(doc), "2abc") << "the insert before the group is undone";
  EXPECT_EQ(docCancelGroup(doc), -1) << "no group open";
  docFree(doc);
}

// A cut copies first; a block too large to delete leaves the text and the
// block as they were and the cut answers -1.
TEST_F(DocEdit, ACutTooLargeToDeleteChangesNothing) {
  std::string big;
  for (int i = 0; i < 4000; ++i) big += "0123456789\r\n";
  TextDoc* doc = open(big);
  docBeginBlock(doc, kBlockLines);
  docGoto(doc, 3500, 0);
  EXPECT_EQ(docCutToScrap(doc), -1);
  EXPECT_EQ(text(doc), big);
  EXPECT_EQ(doc->blockMode, kBlockLines);
  ASSERT_NE(docScrap(), nullptr);
  EXPECT_EQ(docLength(docScrap()), 3501 * 12) << "the scrap keeps the copy";
  docScrapFree();
  docFree(doc);
}

TEST_F(DocEdit, CopiesBetweenDocumentsShapeLineEndsAndCodePages) {
  TextDoc* crlf = open("ab\r\ncd\n\rx\r");
  TextDoc* lf = docOpen(nullptr, 0, 0, kDocLfEnds);
  ASSERT_NE(lf, nullptr);
  docSetPos(crlf, 0);
  // The copy runs from the source's cursor, so the cursor is put at 0 for the length to cover the
  // whole text.
  crlf->cursorOffset = 0;
  docCopyInto(crlf, lf, docLength(crlf));
  EXPECT_EQ(text(lf), "ab\ncd\nx\r") << "the CR of each pair goes, a lone CR stays";
  TextDoc* back = docOpen(nullptr, 0, 0, 0);
  lf->cursorOffset = 0;
  docCopyInto(lf, back, docLength(lf));
  EXPECT_EQ(text(back), "ab\r\ncd\r\nx\r\n") << "CR before each LF, the last half pair completed";

  TextDoc* ansi = docOpen(nullptr, 0, 0, 0);
  docSetCodePage(ansi, 1);
  // Both letters have different bytes in the two code pages: F0 A6 in CP866 and A8 E6 in CP1251. A
  // copy without conversion would therefore fail.
  TextDoc* oem = open(kttest::iconvFromUtf8("CP866", "Ёж"));
  oem->cursorOffset = 0;
  docCopyInto(oem, ansi, docLength(oem));
  EXPECT_EQ(text(ansi), kttest::iconvFromUtf8("CP1251", "Ёж"));
  for (TextDoc* d : {crlf, lf, back, ansi, oem}) docFree(d);
}

TEST_F(DocEdit, TheScrapFileKeepsModeAndLines) {
  std::string out;
  // Each demo run is a separate process, so the scrap passes from one to the next through this
  // file alone.
  const std::string scr = file("scr");
  EXPECT_EQ(
      demo("ab\r\ncd\r\nef\r\n", {"block 2 0 0 1 0", "copy", "scrapsave " + scr}, &out, nullptr),
      0);
  EXPECT_EQ(kttest::runProgram({"/usr/bin/xxd", "-p", scr}, &out), 0);
  // The file is the mode digit "2" (32), then the lines with a bare LF between them and none after
  // the last.
  EXPECT_EQ(out, "3261620a6364\n");
  EXPECT_EQ(demo("xy", {"scrapload " + scr, "goto 0 1", "paste", "save"}, &out, &out), 0);
  EXPECT_EQ(out, "ab\r\ncd\r\nxy") << "a lines block goes before the line";

  kttest::writeFile(scr, "3ab\nlonger\nc");
  EXPECT_EQ(demo("", {"scrapload " + scr, "paste", "save"}, &out, &out), 0);
  EXPECT_EQ(out, "ab\r\nlonger\r\nc") << "columns, each at the same column";

  // An empty file, a mode that is not a digit and a digit that names no mode must each be refused
  // with exit code 1.
  const std::vector<std::string> bad = {"", "xab\ncd", "9ab"};
  for (const std::string& b : bad) {
    kttest::writeFile(scr, b);
    std::string after;
    EXPECT_EQ(demo("keep", {"scrapload " + scr, "save"}, &out, &after), 1);
    EXPECT_EQ(after, "keep");
  }
  // The byte FF is text here and must not be taken for the end of the file.
  kttest::writeFile(scr, "1a\xff");
  EXPECT_EQ(demo("", {"scrapload " + scr, "paste", "save"}, &out, &out), 0) << "a short file";
  EXPECT_EQ(out, "a\xff");
}

// Journal records as python's struct reads them: kind, column, line and
// value, little-endian, a deletion's bytes before its record.
TEST_F(DocEdit, JournalRecordsHaveTheirLayout) {
  TextDoc* doc = open("one\r\ntwo");
  docNewJournal(doc, true);
  docGoto(doc, 3, 2);
  type(doc, "Z");
  docGoto(doc, 1, 0);
  docDeleteText(doc, 2);
  docJournalPos(doc, 1, 300);
  const int32_t len = docLength(doc->journal);
  std::string bytes(static_cast<size_t>(len), '\0');
  ASSERT_EQ(docReadAt(doc->journal, 0, bytes.data(), len), len);
  kttest::writeFile(file("journal"), bytes);
  // A deletion's bytes come before its record and their count is in the record, so the journal can
  // be read only from its end backwards. The "<" turns off padding, which makes a record 1 + 2 + 4
  // + 4 = 11 bytes; the list is reversed to print the oldest first.
  const std::string script =
      "import struct,sys\n"
      "b=open(sys.argv[1],'rb').read()\n"
      "out=[]\n"
      "while b:\n"
      "  k,c,l,v=struct.unpack('<BHii',b[-11:]); b=b[:-11]\n"
      "  t=''\n"
      "  if k==1: t=' '+b[-v:].hex(); b=b[:-v]\n"
      "  out.append('%d %d %d %d%s'%(k,c,l,v,t))\n"
      "print('\\n'.join(reversed(out)))\n";
  std::string out;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c", script, file("journal")}, &out), 0);
  EXPECT_EQ(out,
            "5 0 0 0\n"
            "2 2 3 0\n"
            "0 3 1 4\n"
            "0 0 3 2\n"
            "0 2 3 1\n"
            "3 0 0 1\n"
            "1 0 1 2 7477\n"
            "4 300 1 0\n");
  docFree(doc);
}

struct ChangeWindow {
  // This must stay the first member: the callbacks get a DocWindow pointer and cast it to
  // ChangeWindow.
  DocWindow hook;
  std::vector<DocChange> changes;
  int redraws = 0;
};

// Inserted and deleted lines move the block's lines, the saved line and
// what the windows are told.
TEST_F(DocEdit, ChangeRecordsMoveBlocksSavedLinesAndWindows) {
  TextDoc* doc = open("0\r\n1\r\n2\r\n3\r\n4\r\n5");
  ChangeWindow w{};
  w.hook.topOffset = -1;
  w.hook.changed = [](DocWindow* win, const DocChange* c) {
    reinterpret_cast<ChangeWindow*>(win)->changes.push_back(*c);
  };
  w.hook.redraw = [](DocWindow* win, bool) { ++reinterpret_cast<ChangeWindow*>(win)->redraws; };
  ringAppend(&doc->windows, &w.hook);
  docGoto(doc, 3, 0);
  docBeginBlock(doc, kBlockLines);
  docGoto(doc, 4, 0);
  // With the mode cleared, the next docGoto no longer drags the far corner, yet the stored corners
  // still move with the text.
  doc->blockMode = 0;
  doc->savedLine = 5;
  docGoto(doc, 1, 0);
  type(doc, "a\r\nb\r\n");
  EXPECT_EQ(doc->blockCorners[0], 5);
  EXPECT_EQ(doc->blockCorners[2], 6);
  EXPECT_EQ(doc->savedLine, 7);
  ASSERT_EQ(w.changes.size(), 1u);
  EXPECT_EQ(w.changes[0].line, 1);
  EXPECT_EQ(w.changes[0].byteDelta, 6);
  EXPECT_EQ(w.changes[0].lineDelta, 2);
  EXPECT_EQ(w.changes[0].endLine, 3);
  docGoto(doc, 4, 0);
  // The six bytes are "2", "3" and their line ends. docDeleteText answers the number of lines
  // removed, not a plain 0 for success.
  EXPECT_EQ(docDeleteText(doc, 6), 2) << "lines 4 and 5 go";
  EXPECT_EQ(doc->blockCorners[0], 4) << "inside the deleted range: to the change line";
  EXPECT_EQ(doc->blockCorners[2], 4);
  EXPECT_EQ(doc->savedLine, 5) << "after it: up by the lines deleted";
  EXPECT_EQ(w.changes.back().byteDelta, -6);
  EXPECT_EQ(w.changes.back().lineDelta, -2);
  EXPECT_EQ(w.redraws, 2);
  docHold(doc);
  type(doc, "x");
  EXPECT_EQ(w.redraws, 2) << "held";
  docUnhold(doc, true);
  EXPECT_EQ(w.redraws, 3);
  // The window lives on this test's stack, so it leaves the ring before the document is freed.
  ringRemove(&doc->windows, &w.hook);
  docFree(doc);
}

// A memory document holds its whole text in its window: no table, no
// files, and no room beyond the window.
TEST_F(DocEdit, AMemoryDocumentEditsInItsWindow) {
  TextDoc* doc = docCreate(nullptr, 16, 0, kDocMemory, 0);
  ASSERT_NE(doc, nullptr);
  type(doc, "ab\r\ncd");
  ASSERT_EQ(docGoto(doc, 1, 1), 0);
  EXPECT_EQ(doc->cursorOffset, 5);
  EXPECT_EQ(docDeleteText(doc, 1), 0);
  EXPECT_EQ(std::string(doc->windowBuffer, static_cast<size_t>(docWindowLength(doc))), "ab\r\nc");
  // Five bytes are in use, and 16 more would need 21 in a window made with 16. The refused insert
  // must not leave a part behind, hence the length check that follows.
  EXPECT_EQ(docInsertText(doc, "0123456789ABCDEF", 16), -1) << "no room";
  EXPECT_EQ(docWindowLength(doc), 5);
  EXPECT_EQ(docSetPos(doc, 100), -1);
  // Checked while the document is still open, which TearDown's own check cannot do.
  EXPECT_EQ(tempFiles(), std::vector<std::string>{});
  docFree(doc);
}

}  // namespace
