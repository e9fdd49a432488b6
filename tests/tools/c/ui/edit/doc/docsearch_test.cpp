// Finding and replacing in documents: match positions against python's
// bytes.find over CP866 text folded by its own upper-case rules, whole
// words, the next match past the cursor, replace counts and the text they
// leave, lines by prefix, tag lines, and template forms with their date,
// file name, cursor place and single undo step.
#include "edit/doc/docsearch.h"

#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "docfixture.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"

namespace {

// Runs the search, replace, tag and template functions on small texts that are written to a file
// and opened as a TextDoc. Results are read from two places: the cursor, which a successful find
// moves to the match, and the document's text after a change. allMatches builds on the first,
// searching once from the top and then repeatedly from the cursor, so the case table and the
// python comparison check both position and order. Replacing goes either through docReplaceText
// with plain strings or through docReplace with a DocSearch request, which carries a skip table
// made from its pattern.
class DocSearchTest : public DocTest {
 protected:
  // The caller owns the result and passes it to docFree. Every call writes the same file name "t",
  // so a test can name the opened file again with file("t"). A failed open is only recorded as a
  // test failure, and the null pointer is still returned.
  TextDoc* open(const std::string& bytes, uint32_t flags = 0) {
    TextDoc* doc = docOpen(make("t", bytes).c_str(), 0, 0, flags);
    EXPECT_NE(doc, nullptr);
    return doc;
  }
  // CP866 holds each letter in one byte, so a Cyrillic letter moves the column by one; the UTF-8
  // literals of this source would take two.
  static std::string oem(const std::string& utf8) { return kttest::iconvFromUtf8("CP866", utf8); }
  // Every match from the top: the first from the text's start, then each
  // next one from the cursor, as "line:column".
  static std::vector<std::string> allMatches(TextDoc* doc, const std::string& pattern,
                                             uint8_t flags) {
    std::vector<std::string> found;
    docGoto(doc, 0, 0);
    int walk = kWalkBlock | kWalkFromStart;
    while (docFindText(doc, pattern.c_str(), flags, walk, doc->codePage)) {
      found.push_back(std::to_string(doc->line) + ":" + std::to_string(doc->column));
      // Only the first search may start at the top; with the flag kept, each round would find the
      // first match again. Without it the search resumes one column past the match's start, so
      // "aa" in "aaaa" gives 0:0, 0:1 and 0:2.
      walk = 0;
      // Bounds the loop: a search that stopped advancing gives a wrong list of 1001 entries, not a
      // hang.
      if (found.size() > 1000) break;
    }
    return found;
  }
};

struct FindCase {
  const char* name;
  std::string text, pattern;
  uint8_t flags;
  // Zero-based "line:column" strings in the order found; an empty list means no match at all.
  std::vector<std::string> matches;
};

TEST_F(DocSearchTest, MatchesByCaseAndWords) {
  // Columns are screen columns with tab stops every 7. In the concat case the second "cat" covers
  // columns 7 to 9 and the tab moves the third to 14. The "cat." on the next line is not expected,
  // so a dot after the word does not end it. In the tab case "ab" stands at 7 on both lines,
  // because the "x" before the tab is absorbed by the same stop.
  const std::vector<FindCase> cases = {
      {"case folded", "x ABC abc\r\nAbC", "abc", 0, {"0:2", "0:6", "1:0"}},
      {"case kept", "x ABC abc\r\nAbC", "abc", kSearchCase, {"0:6"}},
      {"Cyrillic lower finds upper",
       oem("да ПРИВЕТ\r\nпривет мир"),
       oem("привет"),
       0,
       {"0:3", "1:0"}},
      {"Cyrillic with case kept",
       oem("да ПРИВЕТ\r\nпривет мир"),
       oem("привет"),
       kSearchCase,
       {"1:0"}},
      {"whole words: not inside concat",
       "concat cat\tcat\r\ncat.",
       "cat",
       kSearchWords,
       {"0:7", "0:14"}},
      {"whole word at the line start", "cat concat", "cat", kSearchWords, {"0:0"}},
      {"a rejected word goes on to the next", "catcat cat", "cat", kSearchWords, {"0:7"}},
      {"overlapping matches each found", "aaaa", "aa", 0, {"0:0", "0:1", "0:2"}},
      {"columns count tabs", "\tab\r\nx\tab", "ab", 0, {"0:7", "1:7"}},
      {"pattern longer than a line", "ab\r\nabc", "abcd", 0, {}},
      {"not there", "hello", "xyz", 0, {}},
  };
  for (const auto& c : cases) {
    TextDoc* doc = open(c.text);
    EXPECT_EQ(allMatches(doc, c.pattern, c.flags), c.matches) << c.name;
    docFree(doc);
  }
}

TEST_F(DocSearchTest, FromTheCursorPassesOverTheMatchAtIt) {
  TextDoc* doc = open("abc abc\r\nabc");
  // Column 4 is exactly where the second "abc" starts, so a search that looked at the cursor's own
  // place would answer 0:4 and not 1:0.
  docGoto(doc, 0, 4);
  ASSERT_EQ(docFindText(doc, "abc", 0, 0, 0), 1);
  EXPECT_EQ(doc->line, 1);
  EXPECT_EQ(doc->column, 0);
  // Not found: the cursor stays where it was.
  ASSERT_EQ(docFindText(doc, "abc", 0, 0, 0), 0);
  EXPECT_EQ(doc->line, 1);
  EXPECT_EQ(doc->column, 0);
  docFree(doc);
}

TEST_F(DocSearchTest, BadPatternsFindNothing) {
  TextDoc* doc = open("abc");
  EXPECT_EQ(docFindText(doc, "", 0, kWalkFromStart, 0), 0);
  EXPECT_EQ(docFindText(doc, std::string(256, 'a').c_str(), 0, kWalkFromStart, 0), 0);
  // Starts at -1 so that the 0 checked below proves the refused call still wrote the count.
  int32_t count = -1;
  docReplaceText(doc, std::string(256, 'a').c_str(), "b", 0, kWalkFromStart, 0, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(text(doc), "abc");
  docFree(doc);
}

// The skip table: every entry the pattern's length, then n - 1 - i for
// the bytes before the last, folded when case is ignored.
TEST_F(DocSearchTest, SkipTableOfThePattern) {
  // Zeroed flags mean case is ignored, so the first table is built for the folded pattern.
  DocSearch r{};
  std::snprintf(r.pattern, sizeof r.pattern, "%s", "abca");
  docPatternInit(&r, 0);
  // With n = 4, a byte outside the pattern allows a shift of 4. 'A' at index 0 gives 4 - 1 - 0 =
  // 3, 'B' gives 2 and 'C' gives 1. The closing 'a' would give 0, a shift that never advances,
  // which is why it is left out.
  EXPECT_EQ(r.skip['x'], 4);
  EXPECT_EQ(r.skip['A'], 3);  // the first 'a' only: the last byte is not entered
  EXPECT_EQ(r.skip['B'], 2);
  EXPECT_EQ(r.skip['C'], 1);
  // Entries are made under the upper-case byte only, so the lower-case one keeps the full length;
  // text bytes have to be folded before they index the table.
  EXPECT_EQ(r.skip['a'], 4);
  r.flags = kSearchCase;
  docPatternInit(&r, 0);
  // The rebuild swaps the two values, which shows that the old entry of 'A' is reset and not left
  // behind.
  EXPECT_EQ(r.skip['a'], 3);
  EXPECT_EQ(r.skip['A'], 4);
}

// Random CP866 lines against python: bytes.find over the text and the
// pattern both folded by decode('cp866').upper().
TEST_F(DocSearchTest, AgreesWithPythonOnRandomCyrillicText) {
  const std::string letters =
      oem("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
  const std::string alphabet = letters + "abcXYZ  ";
  // A fixed seed gives the same texts and patterns on each run, so a failing round can be
  // repeated.
  std::mt19937 rng(7);
  const auto pick = [&](size_t n, size_t from) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[from + rng() % (alphabet.size() - from)];
    return s;
  };
  std::string textBytes;
  // Lines hold 20 to 79 letters and no tabs, so python's byte offsets equal the document's
  // columns.
  for (int line = 0; line < 40; ++line) textBytes += pick(20 + rng() % 60, 0) + "\r\n";
  for (int round = 0; round < 12; ++round) {
    // Patterns of the text's own letters, upper and lower mixed.
    const std::string pattern = pick(1 + rng() % 2, 0);
    // Handing the pattern over in a file lets python read its raw CP866 bytes, with no decoding of
    // a command argument in between.
    kttest::writeFile(file("pattern"), pattern);
    // Resuming at i+1 reports overlapping matches, the same way allMatches does. Folding keeps one
    // byte per letter, so the offsets found in the folded text also hold for the original.
    const std::string script =
        "import sys\n"
        "t=open(sys.argv[1],'rb').read().decode('cp866').upper().encode('cp866')\n"
        "p=open(sys.argv[2],'rb').read().decode('cp866').upper().encode('cp866')\n"
        "for n,l in enumerate(t.split(b'\\r\\n')):\n"
        "  i=l.find(p)\n"
        "  while i>=0:\n"
        "    print('%d:%d'%(n,i)); i=l.find(p,i+1)\n";
    const std::string path = make("t", textBytes);
    std::string out;
    ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c", script, path, file("pattern")}, &out),
              0)
        << out;
    std::vector<std::string> expected;
    // Each printed line ends in a newline, so nothing is lost after the last one; empty output
    // gives an empty list, which is right for a pattern that does not occur.
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
      expected.push_back(out.substr(at, nl - at));
    TextDoc* doc = docOpen(path.c_str(), 0, 0, 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(allMatches(doc, pattern, 0), expected) << "round " << round;
    docFree(doc);
  }
}

struct ReplaceCase {
  const char* name;
  std::string text, from, to;
  uint8_t flags;
  int32_t count;
  std::string after;
};

TEST_F(DocSearchTest, ReplaceAllCountsAndText) {
  // In the first case each search resumes after the inserted "aa"; looking at the new text again
  // would find another "a" without end.
  const std::vector<ReplaceCase> cases = {
      {"goes on after each replacement", "aaa", "a", "aa", 0, 3, "aaaaaa"},
      {"case folded", "Ab ab AB\r\nab", "ab", "x", 0, 4, "x x x\r\nx"},
      {"case kept", "Ab ab AB", "ab", "x", kSearchCase, 1, "Ab x AB"},
      {"whole words", "cat concat cat", "cat", "dog", kSearchWords, 2, "dog concat dog"},
      {"empty replacement deletes", "a-b-c", "-", "", 0, 2, "abc"},
      {"longer replacement in several lines", "x\r\nx\r\nx", "x", "yyy", 0, 3, "yyy\r\nyyy\r\nyyy"},
      {"Cyrillic folded", oem("Мир мир"), oem("мир"), oem("дом"), 0, 2, oem("дом дом")},
      {"nothing there", "abc", "x", "y", 0, 0, "abc"},
  };
  for (const auto& c : cases) {
    TextDoc* doc = open(c.text);
    docNewJournal(doc, true);
    int32_t count = -1;
    // The return value is a status, not the number replaced: the "nothing there" case also returns
    // 0, with a count of 0.
    EXPECT_EQ(docReplaceText(doc, c.from.c_str(), c.to.c_str(), c.flags,
                             kWalkBlock | kWalkFromStart, doc->codePage, &count),
              0);
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(text(doc), c.after) << c.name;
    docFree(doc);
  }
}

TEST_F(DocSearchTest, ReplaceInTheBlockOnly) {
  TextDoc* doc = open("ab\r\nab\r\nab\r\nab");
  docGoto(doc, 1, 0);
  docBeginBlock(doc, kBlockLines);
  docGoto(doc, 2, 0);
  int32_t count = 0;
  docReplaceText(doc, "a", "X", 0, kWalkBlock | kWalkFromStart, 0, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(text(doc), "ab\r\nXb\r\nXb\r\nab");
  docFree(doc);
}

// A window asked at each place: 2 skips, 3 replaces, 4 replaces the rest,
// anything else stops with the cursor on the place.
TEST_F(DocSearchTest, ReplaceAskingTheWindow) {
  struct Asker {
    // Must stay the first member: the callback gets a pointer to this window and casts it back to
    // the Asker around it.
    DocWindow window{};
    std::vector<int> answers;
    size_t next = 0;
  };
  struct Case {
    std::vector<int> answers;
    int32_t count;
    std::string after;
    int32_t line, column;  // the cursor afterwards
  };
  // Skipped places are not counted: 3, 2, 3, 3 replaces three of the four. In the second case the
  // single 4 covers the three places left after the skip. A walk that runs to its end leaves the
  // cursor at 0:0, while the answer 0 leaves it at 0:2, the second "a".
  const std::vector<Case> cases = {
      {{3, 2, 3, 3}, 3, "X a X\r\nX", 0, 0},
      {{2, 4}, 3, "a X X\r\nX", 0, 0},
      {{3, 0}, 1, "X a a\r\na", 0, 2},
  };
  for (const auto& c : cases) {
    TextDoc* doc = open("a a a\r\na");
    Asker asker;
    asker.answers = c.answers;
    asker.window.command = [](DocWindow* w, int command, const char*, void*) {
      auto* a = reinterpret_cast<Asker*>(w);
      EXPECT_EQ(command, kDocAskReplace);
      // When the answers run out, 0 stops the walk.
      return a->next < a->answers.size() ? a->answers[a->next++] : 0;
    };
    DocSearch request{};
    request.pattern[0] = 'a';
    request.replacement[0] = 'X';
    // The table is computed from the pattern, so this has to follow the assignment of pattern[0].
    docPatternInitDefault(&request);
    int32_t count = -1;
    docReplace(doc, &request, kWalkBlock | kWalkFromStart, &asker.window, &count);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(text(doc), c.after);
    EXPECT_EQ(doc->line, c.line);
    EXPECT_EQ(doc->column, c.column);
    docFree(doc);
  }
}

// A request whose pattern changed after its skip table was made, or whose
// table was never made, still finds every match and ends.
TEST_F(DocSearchTest, ARequestWithoutItsSkipTableStillSearches) {
  struct Case {
    const char* name;
    const char* stalePattern;  // the table is made for this one, or none
  };
  const Case cases[] = {{"never made", nullptr}, {"made for a longer pattern", "abcdef"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextDoc* doc = open("ab xab\r\nab");
    DocSearch request{};
    if (c.stalePattern) {
      std::strcpy(request.pattern, c.stalePattern);
      docPatternInitDefault(&request);
    }
    // Changing the pattern here leaves the table out of date. One made for "abcdef" allows a shift
    // of 6 on 'x', the whole length of the first line, which would pass over the match at 0:4; an
    // all-zero table allows no shift at all.
    std::strcpy(request.pattern, "ab");
    request.replacement[0] = 'Z';
    int32_t count = -1;
    // A null window means no questions: all three places, 0:0, 0:4 and 1:0, are replaced.
    docReplace(doc, &request, kWalkBlock | kWalkFromStart, nullptr, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(text(doc), "Z xZ\r\nZ");
    docFree(doc);
  }
}

TEST_F(DocSearchTest, LinesByPrefix) {
  TextDoc* doc = open("alpha\r\nbeta\r\nbetamax\r\nbeta");
  EXPECT_EQ(docFindLinePrefix(doc, "beta", true), 1);
  EXPECT_EQ(doc->line, 1);
  // Starts inside "betamax" so that the column check below shows the cursor being moved to the
  // line's start.
  docGoto(doc, 2, 3);
  EXPECT_EQ(docFindLinePrefix(doc, "beta", true), 1);  // the cursor's own line counts
  EXPECT_EQ(doc->line, 2);
  EXPECT_EQ(doc->column, 0);
  docGoto(doc, 2, 0);
  EXPECT_EQ(docFindLinePrefix(doc, "beta", false), 1);  // equal, not a prefix
  EXPECT_EQ(doc->line, 3);
  EXPECT_EQ(docFindLinePrefix(doc, "gamma", true), 0);
  EXPECT_EQ(doc->line, 3);
  docFree(doc);
}

TEST_F(DocSearchTest, TagLines) {
  TextDoc* doc =
      open("main|src/a.mac|macro main\r\nmainx|b.mac|x\r\nbroken|only one\r\nmain|c.mac|\r\n");
  std::vector<DocTag> tags;
  // Without the prefix flag the name before the first '|' must be equal, so "mainx" is left out;
  // with it, below, the count rises to 3. The last line has nothing after its second '|' and still
  // counts, with an empty search text.
  EXPECT_EQ(docTagLines(doc, "main", false, &tags), 2);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].file, "src/a.mac");
  EXPECT_EQ(tags[0].search, "macro main");
  EXPECT_EQ(tags[1].file, "c.mac");
  EXPECT_EQ(tags[1].search, "");
  EXPECT_EQ(docTagLines(doc, "main", true, &tags), 3);
  EXPECT_EQ(docTagLines(doc, "broken", true, &tags), 0);  // fewer than two '|'
  docFree(doc);
}

TEST_F(DocSearchTest, TemplateFormsFillDateFileAndCursor) {
  const std::string forms = make("forms.tpl",
                                 "<FORM:head>\r\n"
                                 "// <date> by <FILE>, <DATE>\r\n"
                                 "int ~x;\r\n"
                                 "</FORM>\r\n"
                                 "<FORM:empty>\r\n"
                                 "</FORM>\r\n"
                                 "<FORM:open>\r\n"
                                 "never closed\r\n");
  char date[32];
  const std::time_t now = std::time(nullptr);
  // tm_mon counts from 0 and tm_year from 1900, hence the additions that give day, month and full
  // year as the template writes them.
  std::tm local{};
  localtime_r(&now, &local);
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  TextDoc* doc = open("one\r\ntwo\r\n");
  docNewJournal(doc, true);
  // Column 2 is in the middle of "two", yet the form goes in as whole lines above that line and
  // does not split it.
  docGoto(doc, 1, 2);
  ASSERT_EQ(docInsertTemplate(doc, forms.c_str(), "head"), 0);
  const std::string name = file("t");
  EXPECT_EQ(text(doc), "one\r\n// " + std::string(date) + " by " + name + ", " + date +
                           "\r\nint ~x;\r\ntwo\r\n");
  EXPECT_EQ(doc->line, 2);
  EXPECT_EQ(doc->column, 4);
  EXPECT_EQ(doc->blockMode, 0);
  // One undo step takes the whole form away.
  EXPECT_EQ(docUndo(doc), 0);
  EXPECT_EQ(text(doc), "one\r\ntwo\r\n");
  // Bad forms change nothing.
  EXPECT_EQ(docInsertTemplate(doc, forms.c_str(), "open"), -1);
  EXPECT_EQ(docInsertTemplate(doc, forms.c_str(), "missing"), -1);
  EXPECT_EQ(docInsertTemplate(doc, file("none").c_str(), "head"), -1);
  EXPECT_EQ(text(doc), "one\r\ntwo\r\n");
  EXPECT_EQ(docInsertTemplate(doc, forms.c_str(), "empty"), 0);
  EXPECT_EQ(text(doc), "one\r\ntwo\r\n");
  docFree(doc);
}

TEST_F(DocSearchTest, TemplateCursorAtTheFormsStart) {
  const std::string forms = make("f.tpl", "<FORM:a>\r\n~first\r\n</FORM>\r\n");
  TextDoc* doc = open("x");
  ASSERT_EQ(docInsertTemplate(doc, forms.c_str(), "a"), 0);
  EXPECT_EQ(text(doc), "~first\r\nx");
  EXPECT_EQ(doc->line, 0);
  EXPECT_EQ(doc->column, 0);
  docFree(doc);
}

}  // namespace
