// Blocks through the clipboard store: round trips of streams, lines and
// columns between documents of both line-end forms, the bytes each format
// file holds, text put by other programs, short and foreign format files,
// stores that are refused, the Unicode form while cpmapper is bound, long
// texts in chunks, and two processes sharing the store.
#include "edit/doc/docclip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "clipboard/clipstore.h"
#include "core/cpbinding.h"
#include "docfixture.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"

namespace {

// Points the clipboard store at a folder inside the test's own directory, so a run neither reads
// nor changes the clipboard of the user who starts it.
class DocClipTest : public DocTest {
 protected:
  // dir_ belongs to the base class and therefore exists before xdg_ is built from its path. The
  // variable only names the folder, so the body still has to create it.
  DocClipTest() : xdg_("XDG_RUNTIME_DIR", (dir_.path() + "/xdg").c_str()) {
    ::mkdir((dir_.path() + "/xdg").c_str(), 0700);
  }
  std::string store() const { return dir_.path() + "/xdg/kt-clipboard"; }
  std::string formatFile(const std::string& name) const {
    const std::string path = store() + "/" + name;
    // The marker tells a format that was not put from one whose file is empty.
    return ::access(path.c_str(), F_OK) == 0 ? kttest::readFile(path) : "<none>";
  }
  TextDoc* open(const std::string& name, const std::string& bytes, uint32_t flags = 0) {
    TextDoc* doc = docOpen(make(name, bytes).c_str(), 0, 0, flags);
    EXPECT_NE(doc, nullptr);
    return doc;
  }
  // Clearing blockMode drops an earlier block. The first docGoto sets the anchor that
  // docBeginBlock takes, and the second stretches the block, so the order matters. The cursor
  // stays at the block's far end.
  static void mark(TextDoc* doc, int mode, int32_t l1, int32_t c1, int32_t l2, int32_t c2) {
    doc->blockMode = 0;
    docGoto(doc, l1, c1);
    docBeginBlock(doc, mode);
    docGoto(doc, l2, c2);
  }

 private:
  kttest::ScopedEnv xdg_;
};

// One copy from a source document and one paste into a target, with the whole target text expected
// afterwards.
struct RoundTrip {
  const char* name;
  std::string source;
  uint32_t sourceFlags;
  int mode;
  int32_t l1, c1, l2, c2;
  std::string target;
  uint32_t targetFlags;
  int32_t line, column;  // where the paste goes
  std::string after;
  int lines;  // the paste's lines flag
};

TEST_F(DocClipTest, RoundTripsOfEachMode) {
  const std::vector<RoundTrip> cases = {
      {"lines land at column 0", "ab\r\ncd\r\n", 0, kBlockLines, 0, 1, 0, 1, "x\r\ny", 0, 1, 1,
       "x\r\nab\r\ny", 1},
      {"lines get a final line end", "ab\r\ncd", 0, kBlockLines, 1, 0, 1, 0, "x", 0, 0, 0,
       "cd\r\nx", 1},
      {"a stream", "hello world", 0, kBlockStream, 0, 2, 0, 7, "AB", 0, 0, 1, "Allo wB", 0},
      {"columns keep their columns", "abcd\r\nefgh\r\nijkl", 0, kBlockColumns, 0, 1, 2, 2,
       "1234\r\n5678\r\n9abc", 0, 0, 2, "12bc34\r\n56fg78\r\n9ajkbc", 0},
      {"columns past short lines", "abcd\r\ne\r\nijkl", 0, kBlockColumns, 0, 2, 2, 3, "1\r\n2\r\n3",
       0, 0, 1, "1cd\r\n2\r\n3kl", 0},
      {"an LF document's lines into CR LF", "a\nb\nc", kDocLfEnds, kBlockStream, 0, 0, 2, 0, "z", 0,
       0, 0, "a\r\nb\r\nz", 0},
      {"CR LF into an LF document", "a\r\nb", 0, kBlockStream, 0, 0, 1, 1, "z", kDocLfEnds, 0, 0,
       "a\nbz", 0},
      {"lines into an LF document", "a\r\nb\r\n", 0, kBlockLines, 0, 0, 1, 0, "z", kDocLfEnds, 0, 0,
       "a\nb\nz", 1},
      {"into virtual space", "ab", 0, kBlockStream, 0, 0, 0, 2, "x", 0, 2, 3, "x\r\n\r\n   ab", 0},
      {"columns of an LF document", "abc\nabc", kDocLfEnds, kBlockColumns, 0, 1, 1, 1, "12\r\n34",
       0, 0, 1, "1b2\r\n3b4", 0},
  };
  for (const auto& c : cases) {
    TextDoc* source = open("s", c.source, c.sourceFlags);
    mark(source, c.mode, c.l1, c.c1, c.l2, c.c2);
    // Taken after marking, since marking itself moves the cursor; only the copy must leave it
    // alone.
    const int32_t line = source->line, column = source->column;
    ASSERT_EQ(docCopyToClipboard(source), 0) << c.name;
    EXPECT_EQ(source->line, line) << c.name << ": the cursor stays";
    EXPECT_EQ(source->column, column) << c.name;
    EXPECT_EQ(text(source), c.source) << c.name;
    docFree(source);
    TextDoc* target = open("t", c.target, c.targetFlags);
    // The journal has to exist before the paste, or the undo below would have nothing to take
    // back.
    docNewJournal(target, true);
    docGoto(target, c.line, c.column);
    // Neither 0 nor 1, so a paste that failed to set the flag would show.
    int lines = -1;
    ASSERT_EQ(docPasteFromClipboard(target, &lines), 0) << c.name;
    EXPECT_EQ(text(target), c.after) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    // The paste undoes as one step.
    EXPECT_EQ(docUndo(target), 0);
    EXPECT_EQ(text(target), c.target) << c.name;
    docFree(target);
  }
}

// Checks the raw files, since other programs and processes read these and not the document. The
// expected strings carry explicit lengths because they hold zero bytes, which would otherwise end
// them early.
TEST_F(DocClipTest, FormatFilesHoldTheText) {
  TextDoc* doc = open("s", "one\ntwo\nthree", kDocLfEnds);
  mark(doc, kBlockLines, 1, 0, 2, 0);
  ASSERT_EQ(docCopyToClipboard(doc), 0);
  // The private format is the block mode as a four-byte little-endian number: 2 for lines here, 3
  // for columns below.
  EXPECT_EQ(formatFile("KtEditor"), std::string("\x02\0\0\0", 4));
  // The document has LF ends, yet the text is put with CR LF and a closing zero: 3 + 2 + 5 + 2 + 1
  // = 13 bytes.
  EXPECT_EQ(formatFile("CF_OEMTEXT"), std::string("two\r\nthree\r\n\0", 13));
  EXPECT_EQ(formatFile("CF_LOCALE"), std::string("\x19\x04\0\0", 4));
  EXPECT_EQ(formatFile("CF_TEXT"), "<none>");
  // A stream puts no private format; a column copy always does.
  mark(doc, kBlockStream, 0, 1, 0, 3);
  ASSERT_EQ(docCopyToClipboard(doc), 0);
  // The file left by the line copy must be gone. Had it stayed, a later paste would treat this
  // stream as whole lines.
  EXPECT_EQ(formatFile("KtEditor"), "<none>");
  EXPECT_EQ(formatFile("CF_OEMTEXT"), std::string("ne\0", 3));
  mark(doc, kBlockColumns, 0, 0, 2, 1);
  ASSERT_EQ(docCopyColumnsToClipboard(doc), 0);
  EXPECT_EQ(formatFile("KtEditor"), std::string("\x03\0\0\0", 4));
  // Columns 0 to 1 of three lines. Unlike the line copy above, this call leaves the document's
  // bare LF between the rows.
  EXPECT_EQ(formatFile("CF_OEMTEXT"), std::string("on\ntw\nth\0", 9));
  // A document of another code page puts CF_TEXT.
  docSetCodePage(doc, 1);
  mark(doc, kBlockStream, 0, 0, 0, 2);
  ASSERT_EQ(docCopyToClipboard(doc), 0);
  EXPECT_EQ(formatFile("CF_TEXT"), std::string("on\0", 3));
  // The two text formats replace each other, so the OEM text of the copy before must not linger
  // beside the new one.
  EXPECT_EQ(formatFile("CF_OEMTEXT"), "<none>");
  struct stat st;
  ASSERT_EQ(::stat(store().c_str(), &st), 0);
  // The folder and its files are open to their owner alone, whatever the process's umask.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((store() + "/CF_TEXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  docFree(doc);
}

TEST_F(DocClipTest, TextOfOtherProgramsPastesAsAStream) {
  // Stands in for another program by putting text with no private format beside it. The length of
  // 0 goes with a zero-ended text, which arrives whole.
  ASSERT_EQ(clipSetData(kCfOemText, "first\r\nsecond", 0, false), 0);
  EXPECT_EQ(formatFile("CF_LOCALE"), std::string("\x19\x04\0\0", 4));
  TextDoc* doc = open("t", "xy");
  docGoto(doc, 0, 1);
  int lines = -1;
  ASSERT_EQ(docPasteFromClipboard(doc, &lines), 0);
  // Without a private format the text goes in at the cursor, between x and y, although it spans
  // two lines.
  EXPECT_EQ(text(doc), "xfirst\r\nsecondy");
  EXPECT_EQ(lines, 0);
  docFree(doc);
  // CF_TEXT is the ANSI code page: a code-page-0 document gets its letters
  // in OEM.
  const std::string ansi = kttest::iconvFromUtf8("CP1251", "Мир");
  ASSERT_EQ(clipSetData(kCfText, ansi.c_str(), 0, false), 0);
  doc = open("t", "");
  ASSERT_EQ(docPasteFromClipboard(doc, &lines), 0);
  EXPECT_EQ(text(doc), kttest::iconvFromUtf8("CP866", "Мир"));
  docFree(doc);
  char buffer[8] = "zzzzzzz";
  // A size of 3 leaves room for two letters and the closing zero. The cut text still counts as
  // success, and the z filling would show a missing zero.
  EXPECT_EQ(clipGetData(3, kCfText, buffer), 0);
  EXPECT_EQ(std::string(buffer), ansi.substr(0, 2));
  EXPECT_EQ(clipEmpty(), 0);
  EXPECT_NE(clipGetData(3, kCfText, buffer), 0);
}

// A private format that is present must be sound, as a bad one is not passed over in favour of the
// text beside it. Two bytes, mode 9 or mode 0 make the paste fail and leave the document as it
// was, and so does a good mode without text.
TEST_F(DocClipTest, ShortOrForeignFilesPasteNothing) {
  struct Case {
    const char* name;
    std::string privateFormat;  // "<none>": not there
    bool withText;
  };
  const std::vector<Case> cases = {
      {"a private format of 2 bytes", std::string("\x02\0", 2), true},
      {"a mode of no block", std::string("\x09\0\0\0", 4), true},
      {"mode 0", std::string("\0\0\0\0", 4), true},
      {"no text", std::string("\x02\0\0\0", 4), false},
      {"nothing at all", "<none>", false},
  };
  for (const auto& c : cases) {
    // Writes the format files directly, which allows contents that a copy would not produce. The
    // store must be open for emptying and putting, and closed again before the paste opens it.
    ASSERT_EQ(clipStoreOpen(), 0);
    clipStoreEmpty();
    if (c.privateFormat != "<none>")
      clipStorePut(clipRegisterFormat(), c.privateFormat.data(), c.privateFormat.size());
    // Five bytes: the four letters and their closing zero.
    if (c.withText) clipStorePut(kCfOemText, "text", 5);
    clipStoreClose();
    TextDoc* doc = open("t", "keep");
    int lines = -1;
    EXPECT_EQ(docPasteFromClipboard(doc, &lines), -1) << c.name;
    EXPECT_EQ(text(doc), "keep") << c.name;
    docFree(doc);
  }
}

TEST_F(DocClipTest, RefusedStores) {
  TextDoc* doc = open("s", "abc");
  mark(doc, kBlockStream, 0, 0, 0, 2);
  // A copy that succeeds first proves the store usable, so each refusal below comes from the one
  // thing changed before it.
  ASSERT_EQ(docCopyToClipboard(doc), 0);
  // Rights for others.
  ASSERT_EQ(::chmod(store().c_str(), 0755), 0);
  EXPECT_EQ(docCopyToClipboard(doc), -1);
  int lines = 0;
  EXPECT_EQ(docPasteFromClipboard(doc, &lines), -1);
  EXPECT_EQ(clipStoreFolder(), "");
  // Each condition is put right before the next is tried, otherwise the old one would still cause
  // the refusal.
  ASSERT_EQ(::chmod(store().c_str(), 0700), 0);
  // A link in place of the folder.
  ASSERT_EQ(::rename(store().c_str(), (store() + "-real").c_str()), 0);
  // The link leads to a folder with the proper owner and rights, so it is refused for being a
  // link.
  ASSERT_EQ(::symlink((store() + "-real").c_str(), store().c_str()), 0);
  EXPECT_EQ(docCopyToClipboard(doc), -1);
  EXPECT_EQ(clipStoreFolder(), "");
  ASSERT_EQ(::unlink(store().c_str()), 0);
  ASSERT_EQ(::rename((store() + "-real").c_str(), store().c_str()), 0);
  // A format file that is a link is not read.
  kttest::writeFile(dir_.path() + "/elsewhere", std::string("secret\0", 7));
  ASSERT_EQ(::unlink((store() + "/CF_OEMTEXT").c_str()), 0);
  ASSERT_EQ(::symlink((dir_.path() + "/elsewhere").c_str(), (store() + "/CF_OEMTEXT").c_str()), 0);
  EXPECT_EQ(docPasteFromClipboard(doc, &lines), -1);
  EXPECT_EQ(text(doc), "abc");
  // Another owner's folder.
  if (::geteuid() == 0) {
    // Giving a folder away needs root. Root also passes ordinary permission checks, so this
    // refusal can come only from comparing the owner.
    ASSERT_EQ(::chown(store().c_str(), 65534, 65534), 0);
    EXPECT_EQ(docCopyToClipboard(doc), -1);
    ASSERT_EQ(::chown(store().c_str(), 0, 0), 0);
  }
  // Refusals are not remembered: once the folder is right again the copy works, even with the link
  // still in place of CF_OEMTEXT.
  EXPECT_EQ(docCopyToClipboard(doc), 0);
  docFree(doc);
}

TEST_F(DocClipTest, BoundMapperPutsUnicodeWithItsLocale) {
  // The folder is set before binding, which looks for the mapper at that moment.
  kttest::ScopedEnv exeDir("KTEXEDIR", kttest::binDir().c_str());
  cpBindMapper();
  ASSERT_TRUE(cpMapperBound());
  TextDoc* doc = open("s", kttest::iconvFromUtf8("CP866", "Да\r\n"));
  mark(doc, kBlockStream, 0, 0, 1, 0);
  ASSERT_EQ(docCopyToClipboard(doc), 0);
  // UTF-16, low byte first: two letters, CR, LF and a two-byte closing zero make 10 bytes.
  EXPECT_EQ(formatFile("CF_UNICODETEXT"), std::string("\x14\x04\x30\x04\r\0\n\0\0\0", 10));
  EXPECT_EQ(formatFile("CF_LOCALE"), std::string("\x19\x04\0\0", 4));
  EXPECT_EQ(formatFile("CF_OEMTEXT"), "<none>");
  TextDoc* target = open("t", "");
  int lines = 0;
  ASSERT_EQ(docPasteFromClipboard(target, &lines), 0);
  EXPECT_EQ(text(target), kttest::iconvFromUtf8("CP866", "Да\r\n"));
  docFree(target);
  docFree(doc);
  // The store still holds the Unicode text, so the next paste must convert it without the mapper.
  cpUnbindMapper();
  // Unbound, the Unicode text is still read when nothing else is there.
  target = open("t", "");
  ASSERT_EQ(docPasteFromClipboard(target, &lines), 0);
  EXPECT_EQ(text(target), kttest::iconvFromUtf8("CP866", "Да\r\n"));
  docFree(target);
}

// A text longer than one chunk of insertion gives the same bytes.
TEST_F(DocClipTest, LongTextsInChunks) {
  // The lines run from 1 to 13 letters, so chunk borders fall at changing places within them. The
  // total is 6289 bytes, just above three times 2038.
  std::string big;
  for (int i = 0; i < 700; ++i)
    big += std::string(1 + i % 13, static_cast<char>('a' + i % 26)) + "\r\n";
  ASSERT_GT(big.size(), 3u * 2038);
  for (uint32_t flags : {0u, static_cast<uint32_t>(kDocLfEnds)}) {
    ASSERT_EQ(clipSetData(kCfOemText, big.c_str(), 0, false), 0);
    TextDoc* doc = open("t", "", flags);
    int lines = 0;
    ASSERT_EQ(docPasteFromClipboard(doc, &lines), 0);
    std::string want = big;
    // An LF document takes the same text without its CRs, so they are removed from the expected
    // text too.
    if (flags) {
      want.clear();
      for (char ch : big)
        if (ch != '\r') want += ch;
    }
    EXPECT_EQ(text(doc), want);
    docFree(doc);
  }
}

// One process copies, another pastes, as a user runs condemo.
TEST_F(DocClipTest, TwoProcessesShareTheStore) {
  const std::string c1 = make("c1", "ab\r\ncd\r\n"), c2 = make("c2", "x\n");
  const std::string demo = kttest::testBinDir() + "/condemo";
  // Both runs need the same runtime folder in their environment, as that is all they share.
  const std::string env = "XDG_RUNTIME_DIR=" + dir_.path() + "/xdg";
  std::string out;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/env", env, "TMP=" + tmpDir(), demo, "doc", c1, "winclip",
                                "block 2 0 0 0 0", "clipcopy"},
                               &out),
            0)
      << out;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/env", env, "TMP=" + tmpDir(), demo, "doc", c2, "winclip",
                                "clippaste", "save"},
                               &out),
            0)
      << out;
  // The pasted line keeps its CR LF, although the file it joins uses LF.
  EXPECT_EQ(kttest::readFile(c2), "ab\r\nx\n");
  // Without the switch the clipboard commands are refused.
  EXPECT_NE(kttest::runProgram({"/usr/bin/env", env, demo, "doc", c2, "clippaste"}, &out), 0);
}

}  // namespace
