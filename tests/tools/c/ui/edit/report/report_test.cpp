// The report writer: line helpers, band layouts over pages with their form
// feeds and headers, wrapped texts, bands side by side, and breaking off.
#include "edit/report/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../engine/screenfixture.h"
#include "console/msgbox.h"
#include "kttest.h"
#include "ui/app/appbreak.h"

namespace {

// Puts the text at column 1 of a fresh blank line and returns the whole line. The column returned
// by the writer depends on the field's width, not on the text's length: "abc" in width 5 gives 6.
std::string placed(const char* text, int width, int lineWidth = 8) {
  // The line comes filled with blanks and ended by a newline and a NUL; the caller releases it
  // with free.
  char* line = repAllocLine(lineWidth);
  const int next = repPutText(line, 1, text, width);
  std::string out(line);
  std::free(line);
  EXPECT_EQ(next, 1 + width);
  return out;
}

TEST(ReportLine, PlacingTextsAndValues) {
  EXPECT_EQ(placed("abc", 5), " abc    \n");      // padded with two blanks
  EXPECT_EQ(placed("abcdefg", 5), " abcd*  \n");  // too wide: width - 1 and '*'
  EXPECT_EQ(placed("abcde", 5), " abcde  \n");    // exactly the width
  EXPECT_EQ(placed("", 3), "        \n");
  EXPECT_EQ(placed("xy", 1), " *      \n");
  char* line = repAllocLine(10);
  const int32_t wide = 123456, narrow = 42;
  // Numbers are set to the right of their width, texts to the left. 123456 in width 4 keeps three
  // digits and the mark, "123*", while 42 becomes "  42" in columns 5 to 8.
  repPutValue(line, 0, &wide, 4, 0, 1);
  repPutValue(line, 5, &narrow, 4, 0, 1);
  EXPECT_EQ(std::string(line), "123*   42 \n");
  std::free(line);
}

TEST(ReportLine, CentringAndCollapsingBlanks) {
  // The 11 in the sums is the line's length with its newline. The old position does not matter:
  // "abc" moves from column 5 to (11 - 3) / 2 = 4. Blanks inside the text count as part of it, so
  // "a  b" is 4 wide and starts at column 3.
  const std::pair<std::string, std::string> centred[] = {
      {"ab        \n", "    ab    \n"},                                    // (11 - 2) / 2
      {"     abc  \n", "    abc   \n"}, {"          \n", "          \n"},  // blank: left alone
      {"abcdefghij\n", "abcdefghij\n"},                                    // full: left alone
      {" a  b     \n", "   a  b   \n"},
  };
  for (const auto& [before, after] : centred) {
    std::string line = before;
    repCentre(line.data());
    EXPECT_EQ(line, after) << before;
  }
  // Leading blanks go entirely, while each later run shrinks to one blank, even at the end: 11
  // characters become the 6 of "a b c ", so 5 are removed.
  const struct {
    std::string before, after;
    int removed;
  } collapsed[] = {
      {"  a   b c  ", "a b c ", 5},
      {"abc", "abc", 0},
      {"   ", "", 3},
      {"", "", 0},
  };
  for (const auto& c : collapsed) {
    std::string text = c.before;
    EXPECT_EQ(repCollapseBlanks(text.data()), c.removed) << c.before;
    // The text is shortened in place by an earlier NUL while the string object keeps its old size,
    // hence the comparison through c_str().
    EXPECT_EQ(std::string(text.c_str()), c.after);
  }
}

// A report into a memory stream with a header "P<page>" and a reader of
// what was written.
class ReportOut : public testing::Test {
 protected:
  void SetUp() override {
    stream_ = open_memstream(&buffer_, &size_);
    before_ = repSetStream(stream_);
  }
  // The earlier stream goes back first, so the writer is not left holding a closed one. The buffer
  // may be freed only after fclose, which still updates it.
  void TearDown() override {
    repSetStream(before_);
    std::fclose(stream_);
    std::free(buffer_);
  }
  // A fresh stream for the next report.
  void reopen() {
    // No report may be open here: until repSetStream below, the writer still holds the closed
    // stream.
    std::fclose(stream_);
    std::free(buffer_);
    buffer_ = nullptr;
    stream_ = open_memstream(&buffer_, &size_);
    repSetStream(stream_);
  }
  std::string written() {
    // A memory stream brings buffer_ and size_ up to date only on a flush or close.
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }
  Report* open(int width, int pageLength, bool withHeader = true) {
    return repNew(width, pageLength, withHeader ? &header_ : nullptr, withHeader ? 1 : -1);
  }
  static RepField text(const char* t, int column, int line, int width, int wrap = 0) {
    return {kRepText,
            t,
            wrap,
            static_cast<int16_t>(column),
            static_cast<int16_t>(line),
            static_cast<int16_t>(width),
            0,
            nullptr};
  }

  FILE* stream_ = nullptr;
  FILE* before_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
  // The second field is a number with no data pointer, which prints the page number: in width 2 at
  // column 1, page 1 gives "P 1".
  RepField headerFields_[2] = {text("P", 0, 0, 1), {1, nullptr, 0, 1, 0, 2, 0, nullptr}};
  RepBand header_{headerFields_, 2, 0, 0, 0, 0, 0};
};

TEST_F(ReportOut, NoStreamNoReport) {
  repSetStream(nullptr);
  EXPECT_EQ(repNew(10, 0, nullptr, -1), nullptr);
  repSetStream(stream_);
  Report* r = repNew(10, 0, nullptr, -1);
  ASSERT_NE(r, nullptr);
  repFree(r);
  repFree(nullptr);
}

// Bands of "bN" lines, each line a field; the report 4 wide.
void bandLayout(Report* r, int lines, int bands, int blank, bool centre) {
  for (int b = 0; b < bands; ++b) {
    // All texts are stored before any field takes a pointer to one; growing the vector later could
    // move the strings and leave those pointers dangling.
    std::vector<std::string> texts;
    for (int l = 0; l < lines; ++l) texts.push_back("b" + std::to_string(b + 1));
    std::vector<RepField> fields;
    for (int l = 0; l < lines; ++l)
      fields.push_back({kRepText, texts[l].c_str(), 0, 0, static_cast<int16_t>(l), 2, 0, nullptr});
    RepBand band{fields.data(),
                 static_cast<uint8_t>(lines),
                 static_cast<uint8_t>(blank),
                 static_cast<uint8_t>(centre),
                 0,
                 0,
                 0};
    EXPECT_EQ(repPrintBand(r, &band), 0);
    // Printing stores the band's height in lines in the band itself.
    EXPECT_EQ(band.height, lines);
  }
}

TEST_F(ReportOut, BandsOverPages) {
  struct Case {
    int pageLength, lines, bands, blank;
    bool header, centre;
    std::string printed;
  };
  // A band moves to a new page when its lines no longer fit: 4 + 4 + 4 is over 10, and with the
  // header 1 + 8 + 4 is too. Blank lines do not count for this and are cut instead: 2 lines with 4
  // blanks on a page of 5 print only 3 blanks. The first page has no form feed before it.
  const Case cases[] = {
      // Page 10, a 4-line band three times: the third starts page 2.
      {10, 4, 3, 0, false, false,
       "b1  \nb1  \nb1  \nb1  \nb2  \nb2  \nb2  \nb2  \n\fb3  \nb3  \nb3  \nb3  \n"},
      // The header carries the page number.
      {10, 4, 3, 0, true, false,
       "P 1 \nb1  \nb1  \nb1  \nb1  \nb2  \nb2  \nb2  \nb2  \n"
       "\fP 2 \nb3  \nb3  \nb3  \nb3  \n"},
      // Page length 0: no form feed, no header.
      {0, 4, 3, 0, true, false,
       std::string("b1  \n") + "b1  \nb1  \nb1  \nb2  \nb2  \nb2  \nb2  \n"
                               "b3  \nb3  \nb3  \nb3  \n"},
      // Blank lines after a band only as far as the page holds.
      {5, 2, 3, 2, false, false,
       "b1  \nb1  \n    \n    \n\fb2  \nb2  \n    \n    \n\fb3  \nb3  \n    \n    \n"},
      {5, 2, 2, 4, false, false, "b1  \nb1  \n    \n    \n    \n\fb2  \nb2  \n    \n    \n    \n"},
      {0, 1, 2, 1, false, true, " b1 \n    \n b2 \n    \n"},
      // A band taller than the page still prints whole.
      {2, 3, 2, 0, false, false, "b1  \nb1  \nb1  \n\fb2  \nb2  \nb2  \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pageLength << " " << c.lines << " " << c.bands << " "
                                    << c.blank << (c.header ? " header" : ""));
    reopen();
    Report* r = open(4, c.pageLength, c.header);
    ASSERT_NE(r, nullptr);
    bandLayout(r, c.lines, c.bands, c.blank, c.centre);
    repFree(r);
    EXPECT_EQ(written(), c.printed);
  }
}

TEST_F(ReportOut, FieldsPastTheLineAreCutAndMarked) {
  Report* r = open(4, 0, false);
  const int32_t amount = 98765;
  RepField fields[] = {
      text("abcdef", 2, 0, 5), {1, &amount, 0, 1, 1, 6, 0, nullptr}, text("far", 7, 2, 3)};
  RepBand band{fields, 3, 0, 0, 0, 0, 0};
  EXPECT_EQ(repPrintBand(r, &band), 0);
  repFree(r);
  EXPECT_EQ(written(), "  a*\n 98*\n    \n");
}

TEST_F(ReportOut, WrappedTextFieldsTakeTheirLines) {
  Report* r = open(12, 0, false);
  RepField fields[] = {text("Name", 0, 0, 4), text("one two three four", 5, 0, 7, 1),
                       text("end", 0, 1, 3)};
  RepBand band{fields, 3, 0, 0, 0, 0, 0};
  EXPECT_EQ(repPrintBand(r, &band), 0);
  EXPECT_EQ(band.height, 4);
  repFree(r);
  EXPECT_EQ(written(), "Name one    \nend  two    \n     three  \n     four   \n");
}

TEST_F(ReportOut, LongTextsWrapWhole) {
  std::string text;
  // Two words with their blank need 5 columns and the line has 4, so each word gets its own line.
  for (int i = 0; i < 40; ++i) text += "w" + std::to_string(i % 10) + "   ";
  Report* r = open(4, 0, false);
  EXPECT_EQ(repPrintWrapped(text.c_str(), r, nullptr), 0);
  repFree(r);
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "w" + std::to_string(i % 10) + "  \n";
  EXPECT_EQ(written(), expected);  // blanks collapsed, forty lines, none lost
}

TEST_F(ReportOut, WrappedTextsStartAPageWhenTheyDoNotFit) {
  Report* r = open(6, 4, false);
  // A band without fields but with one blank line serves as the gap before a text. The first text
  // uses 2 of the 4 lines; the second needs 1 + 2 = 3, so it starts a new page and takes its gap
  // along.
  RepBand gap{nullptr, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(repPrintWrapped("  aa   bb", r, &gap), 0);
  EXPECT_EQ(repPrintWrapped("cc dd ee ff", r, &gap), 0);
  repFree(r);
  EXPECT_EQ(written(), "      \naa bb \n\f      \ncc dd \nee ff \n");
}

TEST_F(ReportOut, BandTextEndsParagraphsAtABar) {
  Report* r = open(10, 0, false);
  const int32_t amount = 12;
  // As running text the fields ignore their columns and lines and are joined by single blanks, so
  // the padding of 12 in width 4 is lost. The bar itself is not printed.
  RepField fields[] = {text("Sum", 0, 0, 3),
                       {1, &amount, 0, 0, 0, 4, 0, nullptr},
                       text("|", 0, 0, 1),
                       text("next", 0, 0, 6)};
  RepBand band{fields, 4, 0, 0, 0, 0, 0};
  EXPECT_EQ(repPrintBandText(r, &band), 0);
  repFree(r);
  EXPECT_EQ(written(), "Sum 12    \nnext      \n");
}

TEST_F(ReportOut, BandsSideBySide) {
  Report* r = open(9, 0, false);
  RepField left[] = {text("a1", 0, 0, 2), text("a2", 0, 1, 2), text("a3", 0, 2, 2)};
  RepField right[] = {text("b1", 5, 0, 2)};
  RepBand bands[3] = {
      {left, 3, 0, 0, 0, 0, 0}, {right, 1, 0, 0, 0, 0, 0}, {nullptr, 0, 0, 0, 0, 0, 0}};
  // Only active bands take part. Each call prints one line across all of them, and a band turns
  // inactive after its last line.
  for (RepBand& b : bands) repBandSetActive(&b, true);
  // A count of 0 is answered with 1, as a failure.
  EXPECT_EQ(repPrintBands(r, bands, 0), 1);
  int turns = 0;
  // The limit on turns keeps a band that never ends from hanging the test; three turns match the
  // taller band.
  while ((repBandActive(&bands[0]) || repBandActive(&bands[1])) && turns++ < 10)
    EXPECT_EQ(repPrintBands(r, bands, 3), 0);
  EXPECT_EQ(turns, 3);
  EXPECT_FALSE(repBandActive(&bands[2]));  // no fields: made inactive
  // The finished band is back at its first line, ready to be activated again.
  EXPECT_EQ(bands[0].currentLine, 0);
  repFree(r);
  EXPECT_EQ(written(), "a1   b1  \na2       \na3       \n");
}

TEST_F(ReportOut, SideBySideBandsStartAPageOnlyBeforeTheirFirstLine) {
  Report* r = open(4, 5, false);
  RepField one[] = {text("x", 0, 0, 1)};
  RepBand single{one, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(repPrintBand(r, &single), 0);  // page 1, one line
  RepField tall[] = {text("1", 0, 0, 1), text("2", 0, 1, 1), text("3", 0, 2, 1),
                     text("4", 0, 3, 1)};
  // After the single line, 1 + 4 fills the page of 5 exactly. Checking the whole height again
  // before the second line would give 2 + 4 = 6 and break the band in the middle, so the check
  // belongs to the first line alone.
  RepBand band{tall, 4, 0, 0, 0, 0, 0};
  repBandSetActive(&band, true);
  while (repBandActive(&band)) ASSERT_EQ(repPrintBands(r, &band, 1), 0);
  // Activated again on a full page, the band starts page 2 with its first line.
  repBandSetActive(&band, true);
  while (repBandActive(&band)) ASSERT_EQ(repPrintBands(r, &band, 1), 0);
  repFree(r);
  EXPECT_EQ(written(), "x   \n1   \n2   \n3   \n4   \n\f1   \n2   \n3   \n4   \n");
}

int yes(const char*, int, int, int) { return 1; }

TEST_F(ReportOut, AConfirmedBreakStopsAtTheCurrentLine) {
  // The hook answers the question about breaking off with 1, so no real prompt is needed; it is
  // put back at the end.
  const MsgAskFn before = msgSetAskHook(yes);
  Report* r = open(4, 0, false);
  RepField fields[] = {text("a", 0, 0, 1), text("b", 0, 1, 1)};
  RepBand band{fields, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(repPrintBand(r, &band), 0);
  brkSet();
  EXPECT_EQ(repPrintBand(r, &band), 1);
  EXPECT_EQ(repPrintBand(r, &band), 1);  // every operation answers 1 from then on
  EXPECT_EQ(repPrintWrapped("more", r, nullptr), 1);
  EXPECT_EQ(repNewPage(r), 1);
  repFree(r);
  msgSetAskHook(before);
  EXPECT_EQ(written(), "a   \nb   \n");
}

TEST_F(ReportOut, ALineTheStreamRefusesEndsTheReport) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Without buffering, the full device refuses the line as it is written; a buffered stream could
  // hide the failure until it is closed.
  setvbuf(full, nullptr, _IONBF, 0);
  repSetStream(full);
  Report* r = open(4, 0, false);
  RepField fields[] = {text("a", 0, 0, 1)};
  RepBand band{fields, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(repPrintBand(r, &band), 1);
  EXPECT_EQ(repPrintBand(r, &band), 1);
  repFree(r);
  std::fclose(full);
}

class ReportStatus : public ScreenTest {};

TEST_F(ReportStatus, TheStatusLineSaysAReportIsBeingOutput) {
  FILE* sink = std::fopen("/dev/null", "w");
  FILE* before = repSetStream(sink);
  statLineSetText("before");
  statLineFlush();
  Report* r = repNew(10, 0, nullptr, -1);
  ASSERT_NE(r, nullptr);
  // The new status text reaches the screen only with this flush. After repFree the test flushes
  // nothing, so repFree itself must bring the old text back to the screen.
  statLineFlush();
  // CP866 has one byte per character, so the string's size is also its width in columns.
  const std::string shownText =
      kttest::iconvFromUtf8("CP866", "Выводится отчет ... CtrlBrk Прервать");
  EXPECT_EQ(row(24, 0, static_cast<int>(shownText.size())), shownText);
  repFree(r);
  EXPECT_EQ(row(24, 0, 6), "before");
  repSetStream(before);
  std::fclose(sink);
}

TEST(ReportCondemo, PrintsAReportToStandardOutput) {
  const std::string condemo = kttest::testBinDir() + "/condemo";
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  std::string out;
  ASSERT_EQ(kttest::runProgram({condemo, "report", "--page", "10", "--band-lines", "4", "--bands",
                                "3", "--width", "14"},
                               &out),
            0);
  const std::string page1 = "Page    1     \n";
  ASSERT_EQ(out.substr(0, page1.size()), page1);
  // One header line and two bands of 4 make 9 of the 10 lines, so the third band causes the only
  // form feed.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 1);
  EXPECT_NE(out.find("\fPage    2     \nband 3 line 1 \n"), std::string::npos) << out;
  // In width 9 the band's own text is cut to "band 1 l*", and the given text shows both rules for
  // running text: the double blank shrinks to one and the bar starts a new line.
  EXPECT_EQ(kttest::runProgram({condemo, "report", "--page", "0", "--band-lines", "1", "--bands",
                                "1", "--width", "9", "--text", "один  два|три"},
                               &out),
            0);
  EXPECT_NE(out.find("band 1 l*\nодин два \nтри      \n"), std::string::npos) << out;
  // A negative page length ends the program with exit code 2.
  EXPECT_EQ(kttest::runProgram({condemo, "report", "--page", "-1"}, &out), 2);
}

}  // namespace
