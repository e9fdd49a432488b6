/*
 * Drives the text-file functions against real files in a temporary directory and compares both
 * sides of the conversion: the bytes on disk and the text handed to the program in its own code
 * page. A typical case writes through one handle, closes it, and only then looks at the raw bytes
 * or opens the file again to read. The fixture's helpers do this for plain round trips, while
 * cases about modes, errors, code pages and locks hold the handle themselves. Code page selection
 * and the mapper binding belong to the process, so the tests that change them put them back before
 * they end.
 */
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cpbinding.h"
#include "kttest.h"
#include "oracle.h"
#include "textfile/unifileapi.h"

namespace {

// Russian text in CP866, the program's code page, and its UTF-16 form.
const std::string kOemLines[] = {"\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!",  // Привет, мир!
                                 "\xF0\xAB\xAA\xA0 \xF1\xA6"};               // Ёлка ёж
// Must hold the same lines as kOemLines in the same order. The CR LF after each stands for what
// uniFilePuts adds when the file is opened without a line-end choice.
const std::u16string kWideText = u"Привет, мир!\r\nЁлка ёж\r\n";

// GoogleTest builds a new fixture for every test, so a file left by one test is not seen by the
// next.
class UniFile : public ::testing::Test {
 protected:
  std::string path(const std::string& name = "t.txt") { return dir.file(name); }

  // Collects lines until uniFileGets answers null. The error flag is not looked at, so a test
  // about ill-formed input has to hold the file itself. Each line is copied into a string at once,
  // so the result outlives the close.
  std::vector<std::string> readLines(const std::string& p, TextEncoding e, bool raw = false) {
    TUniFile* f = uniFileOpen(p.c_str(), ufRead, e, cpKtOem, false);
    EXPECT_NE(f, nullptr);
    std::vector<std::string> lines;
    if (!f) return lines;
    uniFileSetRaw(f, raw);
    while (char* line = uniFileGets(f)) lines.emplace_back(line);
    uniFileClose(f);
    return lines;
  }

  // Returns the bytes on disk after text has gone through the given encoding and line end. They
  // are read only after the close, when nothing can still be waiting in the handle.
  std::string writeText(TextEncoding e, int32_t eol, const std::string& text) {
    TUniFile* f = uniFileOpenLE(path().c_str(), ufWrite, e, cpKtOem, false, eol);
    EXPECT_NE(f, nullptr);
    // The count is of program bytes taken, not of bytes stored: "a\nb" written with CR LF answers
    // 3 although 4 bytes reach the disk.
    EXPECT_EQ(uniFileWrite(f, text.data(), static_cast<int32_t>(text.size())),
              static_cast<int32_t>(text.size()));
    EXPECT_TRUE(uniFileClose(f));
    return kttest::readFile(path());
  }

  kttest::TempDir dir;
};

// Every encoding: the bytes on disk are the mark and iconv's encoding of the
// text, and reading them back gives the program's lines again.
TEST_F(UniFile, EveryEncodingRoundTripsAgainstIconv) {
  struct Case {
    TextEncoding e;
    const char* charset;
    std::string mark;
  } cases[] = {
      {teKtOem, "CP866", ""},
      {teKtAnsi, "CP1251", ""},
      {teLcOem, "CP866", ""},
      {teLcAnsi, "CP1251", ""},
      {teUtf8, "UTF-8", "\xEF\xBB\xBF"},
      {teUtf16Le, "UTF-16LE", "\xFF\xFE"},
      {teUtf16Be, "UTF-16BE", "\xFE\xFF"},
  };
  for (const Case& c : cases) {
    TUniFile* f = uniFileOpen(path().c_str(), ufWrite, c.e, cpKtOem, false);
    ASSERT_NE(f, nullptr);
    for (const std::string& line : kOemLines) EXPECT_TRUE(uniFilePuts(f, line.c_str()));
    EXPECT_TRUE(uniFileClose(f));
    std::string want;
    // iconv puts no mark in front when the charset name states the byte order, nor for UTF-8, so
    // the expected mark is joined on by hand below.
    ASSERT_TRUE(oracle::iconvFromUtf16(c.charset, kWideText, &want));
    EXPECT_EQ(kttest::readFile(path()), c.mark + want) << c.charset;
    EXPECT_EQ(readLines(path(), c.e), (std::vector<std::string>{kOemLines[0], kOemLines[1]}))
        << c.charset;
  }
}

TEST_F(UniFile, Utf16LeFileReadsBackThroughIconv) {
  TUniFile* f = uniFileOpen(path().c_str(), ufWrite, teUtf16Le, cpKtOem, false);
  ASSERT_TRUE(uniFilePuts(f, kOemLines[0].c_str()));
  uniFileClose(f);
  EXPECT_EQ(kttest::readFile(path()).substr(0, 2), "\xFF\xFE");
  std::string out;
  // Plain UTF-16 makes iconv pick the byte order from the mark and drop it, so this passes only if
  // mark and text agree, and the output holds no mark.
  ASSERT_EQ(
      kttest::runProgram({"/bin/sh", "-c", "iconv -f UTF-16 -t UTF-8 < '" + path() + "'"}, &out),
      0);
  EXPECT_EQ(out, "Привет, мир!\r\n");
}

TEST_F(UniFile, AMarkOverridesTheOpeningEncoding) {
  struct Case {
    std::string bytes;
    // The encoding passed to the open call, and the one the handle reports once it has looked at
    // the first bytes.
    TextEncoding opened, seen;
    std::string line;
  } cases[] = {
      {"\xEF\xBB\xBF\xD0\x9F\xD1\x80", teKtOem, teUtf8, "\x8F\xE0"},
      {"\xFF\xFE\x1F\x04\x40\x04", teKtAnsi, teUtf16Le, "\x8F\xE0"},
      {"\xFE\xFF\x04\x1F\x04\x40", teUtf8, teUtf16Be, "\x8F\xE0"},
      {std::string("\x1F\x04\x40\x04", 4), teUtf16Le, teUtf16Le, "\x8F\xE0"},  // no mark
      {"\xEF\xBB"
       "a",
       teKtOem, teKtOem,
       "\xEF\xBB"
       "a"},  // not a whole mark: text
      {"x", teUtf8, teUtf8, "x"},
  };
  for (const Case& c : cases) {
    kttest::writeFile(path(), c.bytes);
    TUniFile* f = uniFileOpen(path().c_str(), ufRead, c.opened, cpLcOem, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(uniFileGetEncoding(f), c.seen);
    char* line = uniFileGets(f);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), c.line);
    EXPECT_EQ(uniFileGets(f), nullptr);
    // Only an 8-bit file accepts a new encoding. The first row, found to be UTF-8, stays UTF-8;
    // the row with the broken mark moves from teKtOem to teKtAnsi.
    uniFileSetEncoding(f, teKtAnsi);
    EXPECT_EQ(uniFileGetEncoding(f), teIsUnicode(c.seen) ? c.seen : teKtAnsi);
    uniFileClose(f);
  }
}

// CR LF and LF CR count as one line end, a lone CR or LF as one too, and two equal characters as
// two. An empty last line survives only if a full pair ends it: "a\r\n\r\n" gives "a" and "",
// while "a\n\n" gives just "a" and "\n" gives nothing.
TEST_F(UniFile, LineEndsFoldOnReading) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\rc\n\rd\n", {"a", "b", "c", "d"}},
      {"a\n\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\r\r", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"", {}},
      {"\n", {}},
      {"\r\n\r\nx", {"", "", "x"}},
  };
  for (const Case& c : cases) {
    kttest::writeFile(path(), c.bytes);
    EXPECT_EQ(readLines(path(), teKtOem), c.lines) << c.bytes;
  }
  kttest::writeFile(path(), "a\r\nb");
  TUniFile* f = uniFileOpen(path().c_str(), ufRead, teKtOem, cpKtOem, false);
  uniFileSetRaw(f, true);
  std::string raw;
  // c is an int so that the byte 0xFF stays distinct from -1. As -1 also reports failures, the
  // error check below is what shows that the loop stopped at the end of the file.
  for (int c; (c = uniFileGetc(f)) != -1;) raw += static_cast<char>(c);
  EXPECT_EQ(raw, "a\r\nb");
  EXPECT_FALSE(uniFileError(f));
  uniFileClose(f);
}

// Line ends in the text are folded first and then written in the chosen form. In "a\n\r\r\nb" the
// pairs LF CR and CR LF make two line ends, so ufEolLf stores "a\n\nb".
TEST_F(UniFile, LineEndsOnWriting) {
  struct Case {
    int32_t eol;
    std::string text, bytes;
  } cases[] = {
      {ufEolCrLf, "a\nb", "a\r\nb"},     {ufEolLf, "a\r\n", "a\n"},   {ufEolCr, "a\n\nb", "a\r\rb"},
      {ufEolLf, "a\n\r\r\nb", "a\n\nb"}, {ufEolCrLf, "\r\n", "\r\n"}, {ufEolLf, "x\ry", "x\ny"},
  };
  for (const Case& c : cases) EXPECT_EQ(writeText(teKtOem, c.eol, c.text), c.bytes) << c.text;
  // The line end is encoded like other text, two bytes for CR and two for LF. The length 8 is
  // given because the literal holds NUL bytes, at which a plain string would stop.
  EXPECT_EQ(writeText(teUtf16Be, ufEolCrLf, "a\n"), std::string("\xFE\xFF\0a\0\r\0\n", 8));

  TUniFile* f = uniFileOpenLE(path().c_str(), ufWrite, teKtOem, cpKtOem, false, ufEolLf);
  EXPECT_TRUE(uniFilePuts(f, "abc"));
  EXPECT_TRUE(uniFilePuts(f, "de\r"));  // the CR already ends this line
  EXPECT_TRUE(uniFilePrintLn(f, "%d-%s", 42, "x"));
  // Answers the number of characters formatted, here the five of "002.5", and adds no line end;
  // nor does uniFilePrint, so the "!" lands on the same line.
  EXPECT_EQ(uniFilePrintf(f, "%05.1f", 2.5), 5);
  EXPECT_TRUE(uniFilePrint(f, "!"));
  EXPECT_TRUE(uniFilePutc(f, '\n'));
  EXPECT_TRUE(uniFileClose(f));
  EXPECT_EQ(kttest::readFile(path()), "abc\nde\n42-x\n002.5!\n");
}

TEST_F(UniFile, VeryLongLinesComeBackWhole) {
  std::string longLine;
  // A running alphabet rather than one repeated letter, so that pieces put together in the wrong
  // order would show.
  for (int i = 0; i < 20000; ++i) longLine += static_cast<char>('a' + i % 26);
  for (TextEncoding e : {teKtOem, teUtf8, teUtf16Le}) {
    TUniFile* f = uniFileOpen(path().c_str(), ufWrite, e, cpKtOem, false);
    ASSERT_TRUE(uniFilePuts(f, longLine.c_str()));
    // The short second line shows that the reader stands at the right place after the long one.
    ASSERT_TRUE(uniFilePuts(f, "tail"));
    uniFileClose(f);
    EXPECT_EQ(readLines(path(), e), (std::vector<std::string>{longLine, "tail"})) << e;
  }
}

TEST_F(UniFile, AppendingKeepsTheFilesEncoding) {
  // An existing but empty file has no encoding of its own, so the requested one applies and its
  // mark is written first.
  kttest::writeFile(path(), "");
  TUniFile* f = uniFileOpen(path().c_str(), ufAppend, teUtf16Le, cpKtOem, false);
  ASSERT_NE(f, nullptr);
  uniFilePuts(f, "a");
  uniFileClose(f);
  // The literal is split because a hex escape takes in all hex digits that follow, and "\xFEa"
  // would be read as a single escape.
  EXPECT_EQ(kttest::readFile(path()), std::string("\xFF\xFE"
                                                  "a\0\r\0\n\0",
                                                  8));

  // Here the mark in the file beats the requested teKtOem: the CP866 byte 8F is stored as D0 9F,
  // and no second mark is added.
  kttest::writeFile(path(), "\xEF\xBB\xBFx\r\n");
  f = uniFileOpen(path().c_str(), ufAppend, teKtOem, cpKtOem, false);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(uniFileGetEncoding(f), teUtf8);
  uniFilePuts(f, "\x8F");  // П
  uniFileClose(f);
  EXPECT_EQ(kttest::readFile(path()), "\xEF\xBB\xBFx\r\n\xD0\x9F\r\n");

  // Appending to a file that does not exist creates it, mark included.
  f = uniFileOpen(path("new.txt").c_str(), ufAppend, teUtf8, cpKtOem, false);
  uniFilePuts(f, "n");
  uniFileClose(f);
  EXPECT_EQ(kttest::readFile(path("new.txt")), "\xEF\xBB\xBFn\r\n");
}

TEST_F(UniFile, EncodingNames) {
  struct Case {
    const char* name;
    TextEncoding e;
  } cases[] = {{"ktoem", 0},   {"ktansi", 1},  {"lcoem", 2}, {"lcansi", 3}, {"utf8", 4},
               {"utf16le", 5}, {"utf16be", 6}, {"UTF8", 0},  {"utf-8", 0},  {nullptr, 0}};
  // Names match only in this exact lower-case spelling. Anything else, null included, gives 0,
  // which is also the value of "ktoem", so a caller cannot tell a wrong name from that one.
  for (const Case& c : cases)
    EXPECT_EQ(uniFileEncodingByName(c.name), c.e) << (c.name ? c.name : "null");
}

TEST_F(UniFile, OperationsTheModeDoesNotAllow) {
  kttest::writeFile(path(), "keep\n");
  // ufReadWrite refuses writing as well while the old content stands; RewindTruncateAndPushBack
  // shows that it is allowed after uniFileTruncate.
  for (int32_t mode : {ufRead, ufReadWrite}) {
    TUniFile* f = uniFileOpen(path().c_str(), mode, teKtOem, cpKtOem, false);
    ASSERT_NE(f, nullptr);
    // Cleared so that an EPERM left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(uniFileWrite(f, "xx", 2), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_TRUE(uniFileError(f));
    EXPECT_FALSE(uniFilePuts(f, "x"));
    uniFileClose(f);
    EXPECT_EQ(kttest::readFile(path()), "keep\n");
  }
  TUniFile* w = uniFileOpen(path("w.txt").c_str(), ufWrite, teKtOem, cpKtOem, false);
  EXPECT_EQ(uniFileGets(w), nullptr);
  EXPECT_TRUE(uniFileError(w));
  EXPECT_EQ(uniFileGetc(w), -1);
  EXPECT_EQ(uniFileRead(w, nullptr, 1), -1);
  EXPECT_FALSE(uniFileRewind(w));
  EXPECT_FALSE(uniFileTruncate(w, teUtf8));
  uniFileClose(w);

  int err = 0;
  EXPECT_EQ(uniFileOpenErr(path("missing/x").c_str(), ufRead, teKtOem, cpKtOem, false, &err),
            nullptr);
  EXPECT_EQ(err, ENOENT);
}

TEST_F(UniFile, NullFileAnswers) {
  EXPECT_FALSE(uniFileClose(nullptr));
  EXPECT_EQ(uniFileGetEncoding(nullptr), 0u);
  // A null handle counts as being in error, so a caller who checks only this flag still notices a
  // failed open.
  EXPECT_TRUE(uniFileError(nullptr));
  EXPECT_EQ(uniFileHandle(nullptr), -1);
  EXPECT_FALSE(uniFileSetRaw(nullptr, true));
  EXPECT_EQ(uniFileGetc(nullptr), -1);
  EXPECT_EQ(uniFileRead(nullptr, nullptr, 1), -1);
  EXPECT_EQ(uniFileGets(nullptr), nullptr);
  EXPECT_EQ(uniFileLineBuffer(nullptr, 10), nullptr);
  EXPECT_FALSE(uniFilePutc(nullptr, 'a'));
  EXPECT_EQ(uniFileWrite(nullptr, "a", 1), -1);
  EXPECT_FALSE(uniFilePuts(nullptr, "a"));
  EXPECT_FALSE(uniFilePrint(nullptr, "a"));
  EXPECT_FALSE(uniFilePrintLn(nullptr, "a"));
  EXPECT_EQ(uniFilePrintf(nullptr, "a"), -1);
  EXPECT_FALSE(uniFileFlush(nullptr));
  EXPECT_FALSE(uniFileRewind(nullptr));
  EXPECT_FALSE(uniFileTruncate(nullptr, 0));
  // These two return nothing; the test is that they come back at all.
  uniFileSetEncoding(nullptr, 1);
  uniFileUngetc(nullptr, 'a');
}

TEST_F(UniFile, IllFormedUtf8SetsTheErrorAndReadingGoesOn) {
  kttest::writeFile(path(),
                    "ab\xFF"
                    "cd\n\xE2\x82");
  TUniFile* f = uniFileOpen(path().c_str(), ufRead, teUtf8, cpKtOem, false);
  EXPECT_EQ(uniFileGetc(f), 'a');
  EXPECT_EQ(uniFileGetc(f), 'b');
  // The bad byte costs one -1 and is consumed, so -1 does not by itself mean the end of the file:
  // the next read goes on with "cd".
  EXPECT_EQ(uniFileGetc(f), -1);
  EXPECT_TRUE(uniFileError(f));
  EXPECT_STREQ(uniFileGets(f), "cd");
  EXPECT_EQ(uniFileGets(f), nullptr);  // a sequence cut by the end of the file
  EXPECT_TRUE(uniFileError(f));
  uniFileClose(f);

  kttest::writeFile(path(), "\xEF\xBB\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  f = uniFileOpen(path().c_str(), ufRead, teUtf8, cpKtOem, false);
  EXPECT_EQ(uniFileGetc(f), '?');  // é has no CP866 byte
  EXPECT_EQ(uniFileGetc(f), '?');  // nor has €
  // The four-byte sequence is consumed whole, which is why the next character is 'z' and not one
  // of its later bytes.
  EXPECT_EQ(uniFileGetc(f), -1);   // outside the first plane: one unit cannot hold it
  EXPECT_EQ(uniFileGetc(f), 'z');
  uniFileClose(f);
}

TEST_F(UniFile, RewindTruncateAndPushBack) {
  kttest::writeFile(path(), "\xEF\xBB\xBFone\ntwo\n");
  TUniFile* f = uniFileOpen(path().c_str(), ufReadWrite, teKtOem, cpKtOem, false);
  EXPECT_STREQ(uniFileGets(f), "one");
  // A pushed-back character is delivered before the rest of the file, so it becomes the start of
  // the next line.
  uniFileUngetc(f, 'X');
  EXPECT_STREQ(uniFileGets(f), "Xtwo");
  EXPECT_EQ(uniFileGets(f), nullptr);
  // Goes back to the text behind the mark and not to byte 0, so the first line is again "one" with
  // nothing in front.
  EXPECT_TRUE(uniFileRewind(f));
  EXPECT_FALSE(uniFileError(f));
  EXPECT_STREQ(uniFileGets(f), "one");
  // Empties the file, sets the encoding for what follows and opens the way for writing. The new
  // mark and "z" with CR LF make the 8 bytes expected below.
  ASSERT_TRUE(uniFileTruncate(f, teUtf16Be));
  EXPECT_TRUE(uniFilePuts(f, "z"));
  EXPECT_TRUE(f->commitFile());
  uniFileClose(f);
  EXPECT_EQ(kttest::readFile(path()), std::string("\xFE\xFF\0z\0\r\0\n", 8));
}

TEST_F(UniFile, ProgramCodePageHundredIsTheCurrentOne) {
  // The former page is kept and restored before the checks, because the setting would otherwise
  // reach later tests.
  CodePageId was = cpSetCurrent(cpKtAnsi);
  TUniFile* f = uniFileOpen(path().c_str(), ufWrite, teUtf8, 100, false);
  uniFilePuts(f, "\xCF");  // П in 1251
  uniFileClose(f);
  cpSetCurrent(was);
  EXPECT_EQ(kttest::readFile(path()), "\xEF\xBB\xBF\xD0\x9F\r\n");
  TUniFile wide(teUtf8, teUtf16Le, ufEolCrLf);  // a Unicode page means selector 0
  EXPECT_EQ(wide.programCodePage(), cpKtOem);
}

// Bound, the program's OEM text is cpmapper's layout and file names reach
// the system as UTF-8.
TEST_F(UniFile, BoundToCpmapper) {
  ::setenv("KTEXEDIR", kttest::binDir().c_str(), 1);
  cpBindMapper();
  ASSERT_TRUE(cpMapperBound());
  kttest::writeFile(path(), "\xEF\xBB\xBF\xD2\x9A\xD0\x81\n");  // ҚЁ
  // The file is UTF-8 by its mark, whatever the call asks for. The byte F2 for Қ comes from the
  // mapper's layout, as standard CP866 has no such letter.
  EXPECT_EQ(readLines(path(), teKtOem), std::vector<std::string>{"\xF2\xF0"});

  std::string oemName = dir.path() + "/\xE4\xA0\xA9\xAB.txt";  // файл.txt
  TUniFile* f = uniFileOpen(oemName.c_str(), ufWrite, teKtOem, cpKtOem, false);
  ASSERT_NE(f, nullptr);
  uniFilePuts(f, "\xF2");
  uniFileClose(f);
  EXPECT_EQ(kttest::readFile(path("файл.txt")), "\xF2\r\n");
  cpUnbindMapper();
}

// Deny-write holders exclude each other, in this process and another;
// readers that ask nothing are never kept out, and a refused writer leaves
// the held file as it was.
TEST_F(UniFile, DenyWriteHoldersExcludeEachOther) {
  kttest::writeFile(path(), "kept");
  TUniFile* held = uniFileOpen(path().c_str(), ufReadWrite, teKtOem, cpKtOem, true);
  ASSERT_NE(held, nullptr);
  int err = 0;
  // Opening for writing would empty the file, so the refusal has to come before that step; the
  // content is checked for this reason.
  EXPECT_EQ(uniFileOpenErr(path().c_str(), ufWrite, teKtOem, cpKtOem, true, &err), nullptr);
  EXPECT_EQ(err, EACCES);
  EXPECT_EQ(kttest::readFile(path()), "kept") << "not emptied by the refused writer";
  // Reading is refused too when it asks for deny-write, since the holder may write.
  EXPECT_EQ(uniFileOpen(path().c_str(), ufRead, teKtOem, cpKtOem, true), nullptr);
  TUniFile* plain = uniFileOpen(path().c_str(), ufRead, teKtOem, cpKtOem, false);
  EXPECT_NE(plain, nullptr);
  uniFileClose(plain);
  // Flushed before the fork so that the child does not start with its own copy of pending output.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  // The child reports through its exit code, 0 if it was refused. _exit runs no destructors or
  // exit handlers, so the child leaves the parent's temporary directory alone.
  if (pid == 0)
    ::_exit(uniFileOpen(path().c_str(), ufAppend, teKtOem, cpKtOem, true) == nullptr ? 0 : 1);
  // Starts at -1 so that a failed waitpid does not look like a pass.
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0) << "another process is kept out too";
  // Closing gives up the hold; without it the two readers below would be refused.
  uniFileClose(held);

  TUniFile* r1 = uniFileOpen(path().c_str(), ufRead, teKtOem, cpKtOem, true);
  TUniFile* r2 = uniFileOpen(path().c_str(), ufRead, teKtOem, cpKtOem, true);
  EXPECT_NE(r1, nullptr);
  EXPECT_NE(r2, nullptr) << "two deny-write readers share the file";
  EXPECT_EQ(uniFileOpen(path().c_str(), ufWrite, teKtOem, cpKtOem, true), nullptr);
  uniFileClose(r1);
  uniFileClose(r2);
}

TEST_F(UniFile, RawModeKeepsLineEndsOnBothSidesAndSubstitutionsAreCounted) {
  TUniFile* f = uniFileOpen(path().c_str(), ufWrite, teUtf16Le, cpKtOem, false);
  uniFileSetRaw(f, true);
  const std::string text = "a\r\nb\nc\rd\n\r";
  ASSERT_EQ(uniFileWrite(f, text.data(), static_cast<int32_t>(text.size())),
            static_cast<int32_t>(text.size()));
  uniFileClose(f);
  EXPECT_EQ(kttest::readFile(path()),
            "\xFF\xFE" + kttest::iconvFromUtf8("UTF-16LE", "a\r\nb\nc\rd\n\r"));

  kttest::writeFile(path(), "\xEF\xBB\xBF" "x\xE2\x82\xAC?\xE4\xB8\xAD\xD0\x81\r\n");
  f = uniFileOpen(path().c_str(), ufRead, teKtOem, cpKtOem, false);
  // Without raw mode CR LF would arrive as one character and the count below would be 6.
  uniFileSetRaw(f, true);
  char buf[16];
  // Twelve bytes follow the mark, but € and 中 shrink to one '?' each and Ё to F0, which leaves 7
  // program bytes.
  EXPECT_EQ(uniFileRead(f, buf, sizeof buf), 7);
  EXPECT_EQ(std::string(buf, 7), "x???\xF0\r\n");
  EXPECT_EQ(f->substitutions(), 2) << "the '?' of the file is no loss";
  uniFileClose(f);
}

}  // namespace
