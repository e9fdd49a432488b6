// Saving: the direct and the full way, save as in every encoding, decoded
// copies, the names of swap and temporary files, and saves that fail
// without touching the document, its file or the temp folder.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "docfixture.h"
#include "files/fssysname.h"

namespace {

// "Привет\r\nмир\r\n" in the suite's OEM layout.
const std::string kUtf8Text = "Привет\r\nмир\r\n";

// Converts a UTF-8 literal to CP866, the 8-bit layout in which these tests expect decoded text to
// be held, so one letter is one byte.
std::string oem(const std::string& utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// Drives documents through docSave and docSaveAs and checks four places after each call: the
// return value, the document's fields, the file on disk and what is left in the temp folder.
// docSave with 0 writes the document's own file, and with 1 it spills the text to a swap file and
// leaves the document modified. After a failure the text, the file name and the modified state
// have to be as before, so that the same document can be saved again.
class DocSave : public DocTest {};

TEST_F(DocSave, SaveWritesTheTextAndLeavesOneFilePiece) {
  const std::string name = make("f", "hello world");
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  ASSERT_EQ(insertAt(doc, 5, ","), 0);
  // The insert makes "hello, world" and the delete takes the h, leaving 11 bytes, which the single
  // file piece below covers.
  ASSERT_EQ(deleteAt(doc, 0, 1), 0);
  EXPECT_TRUE(docIsModified(doc));
  ASSERT_EQ(docSave(doc, 0), 0);
  EXPECT_EQ(kttest::readFile(name), "ello, world");
  EXPECT_EQ(docTableText(doc), "F0:11 E");
  EXPECT_FALSE(docIsModified(doc));
  EXPECT_EQ(docSave(doc, 0), 0) << "nothing to save";
  docFree(doc);
}

TEST_F(DocSave, SpillThenSaveTakesTheSwappedText) {
  const std::string name = make("n.SWP", "x");
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  ASSERT_EQ(insertAt(doc, 0, "y"), 0);
  ASSERT_EQ(docSave(doc, 1), 0);
  EXPECT_EQ(kttest::readFile(name), "x") << "a spill never writes the own file";
  // The suffix is added to the whole file name, so even a document called n.SWP gets a swap file
  // with another name.
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"n.SWP.SWP"});
  // The piece now refers to the swap file, which holds both bytes, "yx".
  EXPECT_EQ(docTableText(doc), "F0:2 E");
  EXPECT_TRUE(docIsModified(doc));
  // All inline with the swap file open: the direct way rewrites it in place.
  ASSERT_EQ(deleteAt(doc, 0, 2), 0);
  ASSERT_EQ(insertAt(doc, 0, "zz"), 0);
  ASSERT_EQ(docSave(doc, 1), 0);
  EXPECT_EQ(kttest::readFile(tmpDir() + "/n.SWP.SWP"), "zz");
  // Takes the text from the swap file, writes it to the own file and then removes the swap file.
  ASSERT_EQ(docSave(doc, 0), 0);
  EXPECT_EQ(kttest::readFile(name), "zz");
  EXPECT_EQ(tempFiles(), std::vector<std::string>{});
  docFree(doc);
}

// Two files whose names differ after the last dot, a user's own ".SWP" and
// ".TMP" files beside them and in the temp folder, and a planted link: each
// document keeps to files of its own and removes only those.
TEST_F(DocSave, SwapAndTempNamesNeverMeetOtherFiles) {
  const std::string c = make("a.c", "c-text"), h = make("a.h", "h-text");
  const std::string userTmp = make("a.TMP", "user's"), userSwp = make("a.SWP", "user's too");
  // Takes the name the first document would use for its swap file, which makes it move on to
  // a.c~1.SWP.
  kttest::writeFile(tmpDir() + "/a.c.SWP", "planted");
  const std::string victim = make("victim", "keep me");
  // The link bears the name of a temporary file for a.h. Writing through it would destroy the
  // victim, so that file is read again at the end.
  ASSERT_EQ(::symlink(victim.c_str(), (tmpDir() + "/a.h.TMP").c_str()), 0);

  TextDoc* dc = docOpen(c.c_str(), 0, 0, 0);
  TextDoc* dh = docOpen(h.c_str(), 0, 0, 0);
  ASSERT_EQ(insertAt(dc, 0, "1"), 0);
  ASSERT_EQ(insertAt(dh, 0, "2"), 0);
  // Both documents are spilled at the same time; if the names left out the extension, a.c and a.h
  // would share one swap file.
  ASSERT_EQ(docSave(dc, 1), 0);
  ASSERT_EQ(docSave(dh, 1), 0);
  EXPECT_EQ(dc->swapName, tmpDir() + "/a.c~1.SWP");
  EXPECT_EQ(dh->swapName, tmpDir() + "/a.h.SWP");
  EXPECT_EQ(text(dc), "1c-text");
  EXPECT_EQ(text(dh), "2h-text");
  ASSERT_EQ(docSave(dc, 0), 0);
  ASSERT_EQ(docSave(dh, 0), 0);
  EXPECT_EQ(kttest::readFile(c), "1c-text");
  EXPECT_EQ(kttest::readFile(h), "2h-text");
  docFree(dc);
  docFree(dh);
  EXPECT_EQ(kttest::readFile(userTmp), "user's");
  EXPECT_EQ(kttest::readFile(userSwp), "user's too");
  EXPECT_EQ(kttest::readFile(victim), "keep me");
  EXPECT_EQ(kttest::readFile(tmpDir() + "/a.c.SWP"), "planted");
  ::unlink((tmpDir() + "/a.c.SWP").c_str());
  ::unlink((tmpDir() + "/a.h.TMP").c_str());
}

TEST_F(DocSave, UnnamedDocumentsTakeNumberedSwapFiles) {
  kttest::writeFile(tmpDir() + "/K3000000.SWP", "taken");
  // Two documents are opened first so that the third gets number 3, the digit that follows the K
  // in its swap name.
  TextDoc* d1 = docOpen(nullptr, 0, 0, 0);
  TextDoc* d2 = docOpen(nullptr, 0, 0, 0);
  TextDoc* d3 = docOpen(nullptr, 0, 0, 0);
  EXPECT_TRUE(d3->flags & kDocNoFile);
  ASSERT_EQ(d3->number, 3);
  ASSERT_EQ(insertAt(d3, 0, "scrap"), 0);
  ASSERT_EQ(docSave(d3, 1), 0);
  // K3000000.SWP is taken, so the next name is tried. With no file of its own, the document
  // carries the swap file's path as its fileName.
  EXPECT_EQ(d3->fileName, tmpDir() + "/K3000100.SWP");
  EXPECT_EQ(kttest::readFile(d3->fileName), "scrap");
  EXPECT_EQ(docSave(d3, 0), 0) << "a text without a file is not saved";
  docFree(d3);
  docFree(d2);
  docFree(d1);
  // Freeing the document removed its own swap file but not the one that was there before.
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"K3000000.SWP"});
  ::unlink((tmpDir() + "/K3000000.SWP").c_str());
}

// The Unicode forms start with a byte order mark, which is how they are told apart on reopening;
// the two 8-bit forms have none.
struct EncodingCase {
  const char* name;
  TextEncoding encoding;
  std::string bytes;  // of kUtf8Text in the file
};

std::vector<EncodingCase> encodingCases() {
  return {
      {"ktoem", teKtOem, oem(kUtf8Text)},
      {"ktansi", teKtAnsi, kttest::iconvFromUtf8("CP1251", kUtf8Text)},
      {"utf8", teUtf8, "\xEF\xBB\xBF" + kUtf8Text},
      {"utf16le", teUtf16Le, "\xFF\xFE" + kttest::iconvFromUtf8("UTF-16LE", kUtf8Text)},
      {"utf16be", teUtf16Be, "\xFE\xFF" + kttest::iconvFromUtf8("UTF-16BE", kUtf8Text)},
  };
}

TEST_F(DocSave, SaveAsWritesEveryEncodingAndReopensItsText) {
  for (const EncodingCase& c : encodingCases()) {
    SCOPED_TRACE(c.name);
    TextDoc* doc = docOpen(make("src", oem(kUtf8Text)).c_str(), 0, 0, 0);
    // An empty insert succeeds and changes nothing, so the save as has to write a text that was
    // not edited.
    ASSERT_EQ(insertAt(doc, 0, ""), 0);
    const std::string target = file(std::string("out.") + c.name);
    ASSERT_EQ(docSaveAs(doc, target.c_str(), c.encoding), 0);
    EXPECT_EQ(kttest::readFile(target), c.bytes);
    EXPECT_EQ(doc->fileName, target);
    EXPECT_EQ(kttest::readFile(file("src")), oem(kUtf8Text)) << "the old file stays";
    const bool decoded = teIsUnicode(c.encoding);
    // After a save as in a Unicode encoding the document works on a decoded copy, whereas an 8-bit
    // target becomes the text itself and only sets codePage.
    EXPECT_EQ((doc->flags & (kDocDecoded | kDocSwapped)) != 0, decoded);
    if (!decoded) {
      EXPECT_EQ(doc->codePage, c.encoding);
    }
    docFree(doc);

    doc = docOpen(target.c_str(), 0, 0, 0);
    ASSERT_NE(doc, nullptr);
    // Nothing in an 8-bit file names its encoding, so it reopens with 0 and its text is not
    // compared here.
    EXPECT_EQ(doc->encoding, static_cast<int32_t>(decoded ? c.encoding : 0));
    if (decoded) {
      EXPECT_EQ(text(doc), oem(kUtf8Text)) << "decoded, line ends byte for byte";
    }
    docFree(doc);
  }
}

TEST_F(DocSave, DecodedCopiesSaveInTheirEncodingUntilSavedAs8Bit) {
  const std::string bytes = "\xEF\xBB\xBF" + kUtf8Text;
  const std::string name = make("u", bytes);
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->flags & (kDocDecoded | kDocSwapped), kDocDecoded | kDocSwapped);
  EXPECT_EQ(doc->encoding, static_cast<int32_t>(teUtf8));
  // The table covers the decoded copy and not the file: 13 bytes in CP866 against 25 in the file,
  // where each letter takes two bytes and the mark three.
  EXPECT_EQ(docTableText(doc), "F0:" + std::to_string(oem(kUtf8Text).size()) + " E");
  EXPECT_EQ(tempFiles().size(), 1u) << "the copy file";
  ASSERT_EQ(insertAt(doc, 0, oem("Ё")), 0);
  EXPECT_TRUE(docIsModified(doc));
  ASSERT_EQ(docSave(doc, 0), 0);
  EXPECT_EQ(kttest::readFile(name),
            "\xEF\xBB\xBF"
            "Ё" +
                kUtf8Text);
  EXPECT_FALSE(docIsModified(doc));
  // Saving over the document's own name is allowed and ends the decoded state: from here the file
  // itself, in CP1251, is the text.
  ASSERT_EQ(docSaveAs(doc, name.c_str(), teKtAnsi), 0);
  EXPECT_EQ(kttest::readFile(name), kttest::iconvFromUtf8("CP1251", "Ё" + kUtf8Text));
  EXPECT_EQ(doc->flags & (kDocDecoded | kDocSwapped), 0u);
  EXPECT_EQ(tempFiles(), std::vector<std::string>{}) << "the copy file went with the copy";
  EXPECT_EQ(doc->codePage, teKtAnsi);
  EXPECT_EQ(text(doc), kttest::iconvFromUtf8("CP1251", "Ё" + kUtf8Text));
  docFree(doc);
}

TEST_F(DocSave, ANewFileInUtf16StartsAsAnEmptyDecodedCopy) {
  const std::string name = file("new16");
  TextDoc* doc = docCreate(name.c_str(), 0, 0, 0, teUtf16Le);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->flags & (kDocDecoded | kDocSwapped | kDocNewFile),
            kDocDecoded | kDocSwapped | kDocNewFile);
  ASSERT_EQ(insertAt(doc, 0, "ab"), 0);
  ASSERT_EQ(docSave(doc, 0), 0);
  // The length of 6 is given because the text contains NUL bytes, at which a plain literal would
  // end: 2 bytes of mark and 2 for each letter.
  EXPECT_EQ(kttest::readFile(name), std::string("\xFF\xFE"
                                                "a\0b\0",
                                                6));
  docFree(doc);
}

// A character the suite's code page cannot hold would be written back as
// '?': such a copy opens read-only and is never saved over its file.
TEST_F(DocSave, ALossyDecodedCopyStaysReadOnly) {
  const std::string bytes =
      "\xEF\xBB\xBF"
      "price 5\xE2\x82\xAC, \xE4\xB8\xAD\r\n";
  const std::string name = make("lossy", bytes);
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->flags & kDocReadOnly);
  // Each of the two characters takes 3 bytes in the file and becomes a single question mark in the
  // copy.
  EXPECT_EQ(text(doc), "price 5?, ?\r\n");
  EXPECT_EQ(insertAt(doc, 0, "x"), -1);
  // Refused even in the file's own encoding, because the lost characters can no longer be written
  // back.
  EXPECT_EQ(docSaveAs(doc, name.c_str(), teUtf8), -1);
  EXPECT_EQ(kttest::readFile(name), bytes);
  ASSERT_EQ(docSaveAs(doc, file("copy").c_str(), teKtOem), 0) << "another file may take it";
  EXPECT_TRUE(doc->flags & kDocReadOnly);
  EXPECT_EQ(kttest::readFile(file("copy")), "price 5?, ?\r\n");
  docFree(doc);
}

TEST_F(DocSave, SaveAsRefusesNamesItCannotTake) {
  const std::string a = make("a", "aaa"), b = make("b", "bbb");
  TextDoc* da = docOpen(a.c_str(), 0, 0, 0);
  TextDoc* db = docOpen(b.c_str(), 0, 0, 0);
  ASSERT_EQ(insertAt(da, 0, "x"), 0);
  // If this were allowed, the second document's pieces would refer to a file whose bytes had
  // changed under them.
  EXPECT_EQ(docSaveAs(da, b.c_str(), teKtOem), -1) << "another open document's file";
  EXPECT_EQ(kttest::readFile(b), "bbb");
  ::mkdir(file("dir").c_str(), 0700);
  EXPECT_EQ(docSaveAs(da, file("dir").c_str(), teKtOem), -1);
  // saveError keeps the system's error number for the caller, here that the target is a folder.
  EXPECT_EQ(da->saveError, EISDIR);
  EXPECT_EQ(da->fileName, a);
  EXPECT_EQ(text(da), "xaaa");
  EXPECT_TRUE(docIsModified(da));
  docFree(db);
  docFree(da);
}

// A failed save as of a spilled document keeps its swap file: the text
// lives there.
TEST_F(DocSave, AFailedSaveAsKeepsTheSwappedText) {
  TextDoc* doc = docOpen(make("f", "abc").c_str(), 0, 0, 0);
  ASSERT_EQ(insertAt(doc, 1, "XY"), 0);
  ASSERT_EQ(docSave(doc, 1), 0);
  ::mkdir(file("dir").c_str(), 0700);
  EXPECT_EQ(docSaveAs(doc, file("dir").c_str(), teUtf8), -1);
  EXPECT_EQ(text(doc), "aXYbc");
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"f.SWP"});
  docFree(doc);
}

// Runs a body in a child whose files may not grow past limit bytes; the
// child's exit code is the body's answer.
int withFileLimit(rlim_t limit, int (*body)(const std::string&), const std::string& arg) {
  // The limit is set in a child because a lowered hard limit cannot be raised again by an ordinary
  // process and would hamper the tests that follow.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Going over the limit raises SIGXFSZ, which would end the child. Ignored, the write fails
    // with an error that the save can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    ::_exit(body(arg));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 100 stands for a child that ended without exiting, such as by a signal, and differs from the
  // codes the body returns.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(DocSave, AShortWriteChangesNothing) {
  const std::string name = make("f", std::string(1000, 'a'));
  const int answer = withFileLimit(
      500,
      [](const std::string& path) {
        // The text grows to 1003 bytes against a limit of 500, so neither way of saving can
        // finish. A different number is returned for each step, as the parent sees nothing but the
        // exit code.
        TextDoc* doc = docOpen(path.c_str(), 0, 0, 0);
        if (!doc || insertAt(doc, 10, "xyz") != 0) return 10;
        // Kept from before the save, since a failed one must leave the very same pieces behind.
        const std::string table = docTableText(doc);
        if (docSave(doc, 0) != -1) return 11;
        if (docTableText(doc) != table || !docIsModified(doc)) return 12;
        // A spill that fails must close its swap file again; swapFd is back at -1.
        if (docSave(doc, 1) != -1 || doc->swapFd != -1) return 13;
        docFree(doc);
        return 0;
      },
      name);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(kttest::readFile(name), std::string(1000, 'a'));
}

TEST_F(DocSave, FilesThatCannotBeDocuments) {
  EXPECT_EQ(docOpen(file("missing").c_str(), 0, 0, kDocReadOnly), nullptr);
  // Opening a fifo for reading normally waits for a writer, so without the refusal this test would
  // hang.
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(docOpen(file("fifo").c_str(), 0, 0, 0), nullptr) << "refused, not waited on";
  ::mkdir(file("dir").c_str(), 0700);
  EXPECT_EQ(docOpen(file("dir").c_str(), 0, 0, 0), nullptr);
  const int fd = ::open(file("huge").c_str(), O_CREAT | O_WRONLY, 0600);
  // ftruncate makes the file long without writing its data. 2^31 bytes is one more than INT32_MAX,
  // the largest length an int32_t can hold.
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);
  ::close(fd);
  EXPECT_EQ(docOpen(file("huge").c_str(), 0, 0, 0), nullptr) << "2 GiB does not fit";
  ASSERT_EQ(::truncate(file("huge").c_str(), (off_t{1} << 31) - 1), 0);
  TextDoc* doc = docOpen(file("huge").c_str(), 0, 0, 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(docLength(doc), INT32_MAX);
  // The length is already INT32_MAX, so one more byte would overflow it.
  EXPECT_EQ(insertAt(doc, 0, "x"), -1) << "no room for one more byte";
  docFree(doc);
  ::unlink(file("huge").c_str());
}

TEST_F(DocSave, ATempFolderThatCannotHoldFilesFailsTheSave) {
  const std::string name = make("f", "abc");
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  ASSERT_EQ(insertAt(doc, 0, "x"), 0);
  {
    // The variable is put back when the block ends, and the same document then saves normally,
    // which shows that the failures did no lasting harm.
    kttest::ScopedEnv tmp("TMP", name.c_str());  // a file, not a folder
    EXPECT_EQ(docSave(doc, 0), -1);
    EXPECT_EQ(docSave(doc, 1), -1);
  }
  EXPECT_EQ(kttest::readFile(name), "abc");
  EXPECT_EQ(text(doc), "xabc");
  ASSERT_EQ(docSave(doc, 0), 0);
  EXPECT_EQ(kttest::readFile(name), "xabc");
  docFree(doc);
}

TEST_F(DocSave, ASaveWithinTheSameTickStillMovesTheTimeOn) {
  const std::string name = make("f", "abc");
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    // The three saves follow each other faster than a coarse file clock may tick, yet each has to
    // leave a later time than the one before, or a change could not be seen from the time alone.
    const int64_t before = doc->modTime;
    ASSERT_EQ(insertAt(doc, 0, "x"), 0);
    ASSERT_EQ(docSave(doc, 0), 0);
    EXPECT_GT(doc->modTime, before);
  }
  docFree(doc);
}

TEST_F(DocSave, RevertDropsEveryChange) {
  const std::string name = make("f", "original");
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  ASSERT_EQ(insertAt(doc, 0, "new "), 0);
  ASSERT_EQ(docSave(doc, 1), 0);
  // Leaves one change in the swap file and one inline in the table, so the revert has to drop both
  // and the swap file too.
  ASSERT_EQ(insertAt(doc, 0, "more "), 0);
  docRevert(doc);
  EXPECT_EQ(text(doc), "original");
  EXPECT_FALSE(docIsModified(doc));
  EXPECT_EQ(tempFiles(), std::vector<std::string>{});
  docFree(doc);

  // The mark is a literal of its own because a hex escape runs on through following hex digits,
  // and a, b and c are such digits.
  const std::string u = make("u",
                             "\xEF\xBB\xBF"
                             "abc");
  doc = docOpen(u.c_str(), 0, 0, 0);
  ASSERT_EQ(insertAt(doc, 0, "zz"), 0);
  ASSERT_EQ(docSave(doc, 1), 0);
  docRevert(doc);
  EXPECT_EQ(text(doc), "abc");
  docFree(doc);
}

TEST_F(DocSave, CondemoRunsDocumentCommands) {
  const std::string name = make("e", "hello world");
  std::string out;
  const std::string demo = kttest::testBinDir() + "/condemo";
  // The program runs as a process of its own, so TMP is handed over through env to keep its files
  // in this test's folder. Each argument after the file name is one command, run in order.
  EXPECT_EQ(kttest::runProgram({"/usr/bin/env", "TMP=" + tmpDir(), demo, "doc", name, "ins 5 ,",
                                "table", "read 4 3", "len", "save"},
                               &out),
            0);
  // Reading 3 bytes at 4 gives "o, ", printed in hex as 6f2c20, and 12 is the length after the
  // insert.
  EXPECT_EQ(out, "F0:5 I1 F5:6 E\n6f2c20\n12\n");
  EXPECT_EQ(kttest::readFile(name), "hello, world");
  EXPECT_EQ(kttest::runProgram({"/usr/bin/env", "TMP=" + tmpDir(), demo, "doc", "--ro", name, "len",
                                "ins 0 x", "len"},
                               &out),
            1);
  // The refused insert ends the run: the second len prints nothing, and the exit code is 1.
  EXPECT_EQ(out, "12\ncondemo: failed: ins 0 x\n");
}

// A copy into the target that fails once the text is written keeps the
// temporary file, named by docKeptCopy, with the whole text.
TEST_F(DocSave, ACopyThatFailsKeepsTheTemporaryFile) {
  // On Linux this device can be opened, but writes to it fail as if the disk were full, so the
  // failure comes during the copy and not at the open.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const std::string name = make("f", "abcdef");
  TextDoc* doc = docOpen(name.c_str(), 0, 0, 0);
  ASSERT_EQ(insertAt(doc, 3, "XYZ"), 0);
  EXPECT_EQ(docSaveAs(doc, "/dev/full", teKtOem), -1);
  EXPECT_NE(doc->saveError, 0);
  // Held in a string of the test's own, since the path is needed after the document is freed.
  const std::string kept = docKeptCopy(doc);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kttest::readFile(kept), "abcXYZdef");
  EXPECT_EQ(doc->fileName, name);
  EXPECT_EQ(text(doc), "abcXYZdef");
  docFree(doc);
  // The kept file may be the only full copy of the text on disk, so docFree leaves it and the test
  // removes it itself.
  EXPECT_EQ(kttest::readFile(kept), "abcXYZdef") << "never removed by the document";
  ::unlink(kept.c_str());
}

}  // namespace
