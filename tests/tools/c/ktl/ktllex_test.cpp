// The lexer: token tables per rule, numbers judged by Python, positions
// and offsets of LF and CR LF copies, errors at their positions, keywords
// of file options, the new-line message and the bounded buffers.
#include "ktl/ktllex.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ktl/ktlerror.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"
#include "kttest.h"

namespace {

// Feeds texts to the lexer and compares the tokens, values, positions and errors that come back.
// The fixture's host answers the lexer's source request with a read function and the address of
// its own reader, and collects the compile errors. A test puts a text into that reader, calls
// ktlLexStart for the first token and ktlLexNext for the rest up to the end token; the tokens
// helper does this and writes each token as text for the tables. The lexer lives from ktlLexBegin
// in SetUp to ktlLexEnd in TearDown.
struct Reader {
  std::string text;
  size_t at = 0;
  // A line end (CR LF or a lone CR) as one LF, as every source reader does.
  static int read(intptr_t data) {
    auto* r = reinterpret_cast<Reader*>(data);
    // At the end the offset stays put, so further reads give -1 again.
    if (r->at >= r->text.size()) return -1;
    // Unsigned, because a byte such as 0xFF would otherwise come out as -1 and look like the end
    // of the text.
    const unsigned char c = static_cast<unsigned char>(r->text[r->at++]);
    if (c != '\r') return c;
    if (r->at < r->text.size() && r->text[r->at] == '\n') ++r->at;
    return '\n';
  }
};

struct Error {
  int32_t code, line, column;
  std::string detail;
};

class Lex : public ktltest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    module.head.name = module.fileName = "t.mac";
    // The session's position record is a member of the fixture, which is why TearDown sets the
    // pointer back to null.
    st->compilerSession = &pos;
    st->compiling = 1;
    host.onMessage = [this](int code, void* data) {
      if (code == kMsgLexSource) {
        auto* source = static_cast<ScriptLexSource*>(data);
        source->reader = Reader::read;
        // The address stays the same for the whole test, so a new text is given by assigning to
        // reader, which also sets its offset to 0.
        source->readerData = reinterpret_cast<intptr_t>(&reader);
      } else if (code == kMsgCompileError) {
        const auto* rec = static_cast<const ScriptErrRec*>(data);
        errors.push_back({rec->code, rec->line, rec->column, rec->text});
      }
      // Returning 0 after an error lets the lexer go on, so a test sees the tokens that follow a
      // bad one.
      return 0;
    };
    ASSERT_TRUE(ktlLexBegin());
  }
  void TearDown() override {
    ktlLexEnd();
    st->compilerSession = nullptr;
    StateTest::TearDown();
  }

  // Every token of the text: "code" and, for constants, "=TYPE:text", for
  // identifiers "=UPPER", for operators "=text".
  std::vector<std::string> tokens(const std::string& text) {
    // Text, errors and the error count start afresh, so one test can lex many texts without their
    // errors adding up.
    reader = {text};
    errors.clear();
    st->errorCount = 0;
    std::vector<std::string> out;
    ScriptLexer* lx = ktlLexer();
    for (int32_t t = ktlLexStart();; t = ktlLexNext()) {
      std::string item = std::to_string(t);
      if (t == kTokNumber || t == kTokString) {
        // The lexer keeps its own value; the copy is described and then cleared, as it may hold a
        // text of its own.
        ScriptValue copy;
        ktlValInit(&copy);
        ktlValCopy(&lx->value, &copy);
        item += "=" + ktltest::describe(copy);
        ktlValClear(&copy);
      } else if (t == kTokIdent) {
        item += "=" + std::string(lx->upper);
      }
      if (t == kTokEnd) break;
      out.push_back(item);
      // The lexer stops on "[" so that a parser can read a template from there. Outside a template
      // the character has to be passed by hand before the next token.
      if (t == kTokLBracket) ktlLexNextChar();
    }
    return out;
  }

  Reader reader;
  ScriptModule module{};
  ScriptCompilePos pos{-1, -1, -1, -1, -1, -1, nullptr, &module};
  std::vector<Error> errors;
};

using List = std::vector<std::string>;

// Comments nest, and inside braces one counts as a single blank, which gives the three blanks of
// "{A B   D}". String literals with just blanks or comments between them join into one token, a
// tab in a literal becomes a blank, and an unknown escape loses its backslash. A minus sign is a
// token of its own. Money raws count ten-thousandths, so $12.50 is 125000. Characters that fit no
// rule give token 1 without an error.
TEST_F(Lex, TokensOfEachRule) {
  const struct {
    const char* text;
    List want;
  } cases[] = {
      {"macro Macro END if elif else while return and or not import var const array class with "
       "onerror local private cpdos cpwin for break continue file record",
       {"9",  "9",  "10", "11", "12", "13", "14", "33", "31", "32", "34", "38", "41", "42",
        "43", "25", "26", "44", "45", "46", "48", "49", "47", "50", "51", "37", "40"}},
      {"mem txt blob", {"2=MEM", "2=TXT", "2=BLOB"}},
      {"a/**/b a/* x /* y */ z */b", {"2=A", "2=B", "2=A", "2=B"}},
      {"x // rest\ny", {"2=X", "2=Y"}},
      {"n$1 _a9", {"2=N$1", "2=_A9"}},
      {"\x80\xA0 \xE0", {"2=\x80\x80", "2=\x90"}},
      {"{a b /*c*/ d}", {"2={A B   D}"}},
      {"2147483647 2147483648", {"3=INTEGER 2147483647", "3=BIGINT 2147483648"}},
      {"#7FFFFFFF #FFFFFFFF #ffffffffffffffff",
       {"3=INTEGER 2147483647", "3=BIGINT 4294967295", "3=BIGINT -1"}},
      {"1'000'000 .5 2.5e3 7l",
       {"3=INTEGER 1000000", "3=DOUBLE 0.5", "3=DOUBLE 2500", "3=INTEGER 7"}},
      {"- 5", {"16", "3=INTEGER 5"}},
      {"a.b", {"2=A", "36", "2=B"}},
      {"$12.50 $.5 $3", {"3=MONEY R=125000", "3=MONEY R=5000", "3=MONEY R=30000"}},
      {"\"a\" /* c */ \"b\"  \"c\"", {"4=STRING abc"}},
      {"\"\\x41\\\\\\\"\\q\"", {"4=STRING A\\\"q"}},
      {"\"\ta\"", {"4=STRING  a"}},
      {"<= < = == != > >= !", {"29", "27", "17", "23", "24", "28", "30", "1"}},
      {"( ) , ; + - * / @ [ ] : .",
       {"5", "6", "7", "8", "15", "16", "19", "20", "18", "21", "22", "35", "36"}},
      {"~ ` \x01 \xB0", {"1", "1", "1", "1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens(c.text), c.want) << c.text;
    // The message is built only when the check fails, so errors[0] is not read from an empty list.
    EXPECT_TRUE(errors.empty()) << c.text << ": error " << errors[0].code;
  }
}

TEST_F(Lex, OptionWordsAreKeywordsOnlyWhenSwitchedOn) {
  // The first 26 entries, MACRO to RECORD, are active from the start. Raising the count adds
  // entries 26 to 36, the eleven words with tokens 53 to 63; until then "txt" is a plain
  // identifier.
  EXPECT_EQ(ktlLexer()->source.keywordCount, 26);
  ktlLexSetKeywordCount(kLexKeywordCount);
  EXPECT_EQ(tokens("normal key txt mem append write sort dbf dialog btr blob"),
            (List{"53", "54", "55", "56", "57", "58", "59", "60", "61", "62", "63"}));
  const ScriptKeyword* k = ktlKeywords();
  EXPECT_STREQ(k[0].text, "MACRO");
  EXPECT_STREQ(k[25].text, "RECORD");
  EXPECT_STREQ(k[36].text, "BLOB");
}

TEST_F(Lex, ErrorsAtTheirPositions) {
  const struct {
    const char* text;
    int32_t code, line, column;
    List want;
  } cases[] = {
      {"a\n/* open\n", 2, 2, 0, {"2=A"}},
      {"x /* a /* b */", 2, 1, 2, {"2=X"}},
      {"  \"open", 3, 1, 2, {"4=STRING open"}},
      {"\"line\nx", 15, 1, 0, {"4=STRING line", "2=X"}},
      {"{open", 20, 1, 0, {"2={OPEN"}},
      {"#1.5", 4, 1, 0, {"3=DOUBLE 0"}},
      {"12345678901234567890", 4, 1, 0, {"3=BIGINT 0"}},
      {"1.5e12345", 4, 1, 0, {"3=DOUBLE 0"}},
      {" $", 5, 1, 1, {"3=MONEY R=0"}},
      {"$99999999999999999999", 5, 1, 0, {"3=MONEY R=0"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens(c.text), c.want) << c.text;
    // Stops here unless there is exactly one error, since the lines below read errors[0].
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_EQ(errors[0].code, c.code) << c.text;
    EXPECT_EQ(errors[0].line, c.line) << c.text;
    EXPECT_EQ(errors[0].column, c.column) << c.text;
  }
}

TEST_F(Lex, MoneyConstantsAreNumericInModeTwo) {
  st->moneyMode = 2;
  // The constant keeps both decimals as written, where the other mode gives a MONEY raw.
  EXPECT_EQ(tokens("$12.50"), (List{"3=NUMERIC 12.50"}));
}

TEST_F(Lex, LongTextsAreCutWithoutWritingPastTheBuffers) {
  // An identifier is cut to 255 characters without an error, and the token after it is not
  // affected.
  const std::string ident(300, 'q');
  const List got = tokens(ident + " z");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "2=" + std::string(255, 'Q'));
  EXPECT_TRUE(errors.empty());

  // A string keeps 2046 characters and reports error 75 once, although a second literal would have
  // been joined to it.
  const std::string body(3000, 's');
  const List strings = tokens("\"" + body + "\" \"tail\" z");
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[0], "4=STRING " + body.substr(0, 2046));
  EXPECT_EQ(strings[1], "2=Z") << "the rest of the joined literals is skipped";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 75);

  const List special = tokens("{" + std::string(400, 'w') + "}");
  ASSERT_EQ(special.size(), 1u);
  // The braces count towards the limit: 1 + 253 + 1 makes the same 255 as for identifiers, and the
  // closing brace survives the cut.
  EXPECT_EQ(special[0], "2={" + std::string(253, 'W') + "}");
}

TEST_F(Lex, PositionsAndOffsetsAgreeForLfAndCrLfCopies) {
  const std::string lf = "macro m(a)\n\tx = \"s\" + 1; // c\n  /* b\n */ y\nend\n";
  std::string crlf;
  // The same text with two bytes per line end; tokens, lines and columns must not change.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Seen {
    int32_t line, column, offset, endOffset;
  };
  auto walk = [&](const std::string& text) {
    reader = {text};
    std::vector<Seen> seen;
    ScriptLexer* lx = ktlLexer();
    for (int32_t t = ktlLexStart(); t != kTokEnd; t = ktlLexNext())
      seen.push_back(
          {lx->pos.tokenLine, lx->pos.tokenColumn, lx->pos.tokenOffset, lx->pos.tokenEndOffset});
    return seen;
  };
  const std::vector<Seen> a = walk(lf), b = walk(crlf);
  ASSERT_EQ(a.size(), b.size());
  const std::vector<std::pair<std::string, std::pair<int, int>>> where = {
      {"macro", {1, 0}}, {"x", {2, 8}}, {"y", {4, 4}}, {"end", {5, 0}}};
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].line, b[i].line) << i;
    EXPECT_EQ(a[i].column, b[i].column) << i;
    EXPECT_EQ(a[i].offset, b[i].offset) << i;
    EXPECT_EQ(a[i].endOffset, b[i].endOffset) << i;
  }
  for (const auto& [word, lineColumn] : where) {
    // Offsets are looked up in the CR LF copy but compared with the walk over the LF copy, so a
    // lone LF must count as two bytes: x is at 13, after 10 characters, a line end and a tab, not
    // at 12. The search for " y" finds the blank, hence the 1 added below.
    const size_t at = crlf.find(word == "x" ? "x =" : word == "y" ? " y" : word);
    const size_t offset = word == "y" ? at + 1 : at;
    // Without this flag a word whose offset matches no token would pass unnoticed.
    bool found = false;
    for (const Seen& s : a)
      if (s.offset == int32_t(offset)) {
        found = true;
        EXPECT_EQ(s.line, lineColumn.first) << word;
        EXPECT_EQ(s.column, lineColumn.second) << word;
      }
    EXPECT_TRUE(found) << word << " at the CR LF byte offset " << offset;
  }
}

TEST_F(Lex, TheNewLineMessageCanStopTheCompilation) {
  st->statementMessages = 1;
  std::vector<int32_t> lines;
  // The former handler is copied into the new one before it is replaced, because the lexer still
  // needs it to get its source.
  host.onMessage = [&, previous = host.onMessage](int code, void* data) {
    if (code == kMsgNewLine) {
      lines.push_back(static_cast<int32_t*>(data)[0]);
      return lines.size() == 2 ? 1 : 0;
    }
    return previous(code, data);
  };
  reader = {"a\nb\nc\nd"};
  std::vector<int32_t> seen;
  // The stop leaves the loop as a trap, which ktlGuarded catches and returns as a nonzero value.
  const int32_t trap = ktlGuarded([&] {
    for (int32_t t = ktlLexStart(); t != kTokEnd; t = ktlLexNext()) seen.push_back(t);
  });
  EXPECT_NE(trap, 0);
  EXPECT_EQ(lines, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(ktlErrObj()->code, 17);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Lex, SyncSkipsToARecoveryTokenAndExpectReportsTheMissingOne) {
  reader = {"a b ; c"};
  ktlLexStart();
  // A token set is an array closed by 0.
  const int32_t semicolon[] = {kTokSemicolon, 0};
  EXPECT_TRUE(ktlLexSync(semicolon, nullptr, nullptr));
  EXPECT_EQ(ktlLexer()->token, kTokSemicolon);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 7);
  // An expected token that is there is passed, which brings the lexer to c. One that is missing
  // gives error 8 with its text as the detail.
  ktlLexExpect(kTokSemicolon);
  EXPECT_EQ(ktlLexer()->token, kTokIdent);
  ktlLexExpect(kTokRParen);
  EXPECT_EQ(errors.back().code, 8);
  EXPECT_EQ(errors.back().detail, ")");
  // No semicolon follows c, so the skip runs to the end of the text and fails with error 7. A
  // further try starts at the end and gives error 6 instead.
  EXPECT_FALSE(ktlLexSync(semicolon, nullptr, nullptr));
  EXPECT_EQ(errors.back().code, 7);
  EXPECT_FALSE(ktlLexSync(semicolon, nullptr, nullptr)) << "at the end of text";
  EXPECT_EQ(errors.back().code, 6);
  EXPECT_TRUE(ktlTokenInSet(semicolon, kTokSemicolon));
  EXPECT_FALSE(ktlTokenInSet(nullptr, kTokSemicolon));
}

// As module loading compiles an imported text: save, lex another source,
// restore and go on with the first.
TEST_F(Lex, SavedPositionsResumeTheOuterText) {
  reader = {"a b c"};
  ktlLexStart();
  ScriptLexPos saved;
  ScriptLexSource outer;
  // Both parts are needed to return: the position record for the place in the text, and the source
  // for the reader it comes from.
  ktlLexSavePos(&saved);
  ktlLexGetSource(&outer);
  Reader inner{"\n\nx"};
  // A copy of the outer source keeps the read function and changes just the data. The inner Reader
  // has its own offset, so that of the outer text does not move.
  ScriptLexSource other = outer;
  other.readerData = reinterpret_cast<intptr_t>(&inner);
  ktlLexSetSource(&other);
  EXPECT_EQ(ktlLexStart(), kTokIdent);
  EXPECT_STREQ(ktlLexer()->upper, "X");
  EXPECT_EQ(ktlLexer()->pos.tokenLine, 3);
  EXPECT_EQ(ktlLexNext(), kTokEnd);
  ktlLexSetSource(&outer);
  ktlLexRestorePos(&saved);
  EXPECT_EQ(ktlLexNext(), kTokIdent);
  EXPECT_STREQ(ktlLexer()->upper, "B");
  EXPECT_EQ(ktlLexer()->pos.tokenLine, 1);
  EXPECT_EQ(ktlLexer()->pos.tokenColumn, 2);
}

TEST(LexOfState, AStateDestroyedInASessionFreesItsLexer) {
  ScriptThreadState* st = ktlStateCreate(nullptr);
  ASSERT_NE(st, nullptr);
  // ktlLexBegin works on the current state, so the new one has to be switched to first. After
  // ktlStateDestroy the pointer must not be used again, and ktlLexer gives null.
  ktlSwitchState(st);
  ASSERT_TRUE(ktlLexBegin());
  EXPECT_NE(st->lexer, nullptr);
  ktlStateDestroy(st);  // the leak check of the sanitizer build sees the rest
  EXPECT_EQ(ktlLexer(), nullptr);
}

// The output statement's template: the parser stands on "[", sets the
// depth to 1 and a blank as the current character, then reads lines.
TEST_F(Lex, TemplateLinesKeepTheirColumns) {
  auto lines = [&](const std::string& text, int32_t start) {
    reader = {text};
    errors.clear();
    std::vector<std::string> out;
    EXPECT_EQ(ktlLexStart(), kTokLBracket);
    ScriptLexer* lx = ktlLexer();
    lx->templateDepth = 1;
    lx->pos.current = ' ';
    // The bound keeps the test finite if the end of the template were not recognised.
    for (int i = 0; i < 10; ++i) {
      const char* line = ktlLexTemplateLine(start, start);
      if (!line) break;
      out.push_back(line);
    }
    return out;
  };
  // The start column is the one after the bracket. The tab at column 3 reaches to column 8 and
  // gives five blanks, and the second line loses one of its four, as its text begins at column 1.
  EXPECT_EQ(lines("[ab\tc  d\n    xy]z", 1), (List{"ab     c  d", "   xy"}));
  EXPECT_EQ(ktlLexNext(), kTokIdent) << "after the template the text goes on";
  EXPECT_STREQ(ktlLexer()->upper, "Z");
  // Inner brackets belong to the text; the template ends when the depth is back at 0.
  EXPECT_EQ(lines("[a[b]c]", 1), (List{"a[b]c"}));
  EXPECT_EQ(lines("[\n]", 1), (List{""}));
  EXPECT_TRUE(errors.empty());

  // An unclosed template gives no line at all, and its error points at the bracket in column 2,
  // not at the end of the text.
  EXPECT_EQ(lines("  [open", 3), List{});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 22);
  EXPECT_EQ(errors[0].column, 2);
  // A line that is too long is refused with error 75, not cut as a string would be; 2046
  // characters still fit.
  EXPECT_EQ(lines("[" + std::string(3000, 'x') + "\n]", 1), List{});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 75);
  EXPECT_EQ(lines("[" + std::string(2046, 'x') + "\n]", 1), List{std::string(2046, 'x')});
}

// Python reads each number text as the lexer should: an integer between
// -2^31 and 2^31-1 is INTEGER, larger ones BIGINT, texts with a point
// DOUBLE (compared by repr).
TEST_F(Lex, NumbersAgreeWithPython) {
  // The constant seed makes the same 500 numbers on each run, so a failure can be repeated.
  std::mt19937 random(79);
  std::uniform_int_distribution<int> length(1, 19), digit(0, 9), hexDigit(0, 15), kind(0, 2);
  std::ostringstream lines;
  for (int i = 0; i < 500; ++i) {
    std::string text;
    const int k = kind(random);
    if (k == 0) {
      for (int n = length(random); n > 0; --n) text += char('0' + digit(random));
    } else if (k == 1) {
      text = "#";
      // Sixteen hexadecimal digits fill 64 bits, the most a BIGINT can hold.
      for (int n = std::min(length(random), 16); n > 0; --n)
        text += "0123456789ABCDEF"[hexDigit(random)];
    } else {
      for (int n = length(random) % 8 + 1; n > 0; --n) text += char('0' + digit(random));
      text += ".";
      // There may be no digit after the point, so texts such as "12." are tried as well.
      for (int n = length(random) % 10; n > 0; --n) text += char('0' + digit(random));
      // About four in ten get an exponent, from e-0 to e-63 in steps of 7.
      if (digit(random) < 4) text += "e-" + std::to_string(digit(random) * 7);
    }
    const List got = tokens(text);
    ASSERT_EQ(got.size(), 1u) << text;
    ASSERT_TRUE(errors.empty()) << text;
    // Dropping the "3=" leaves three words for the judge: "#1F" gives the line "#1F INTEGER 31".
    lines << text << ' ' << got[0].substr(2) << '\n';
  }
  kttest::TempDir dir;
  kttest::writeFile(dir.file("numbers.txt"), lines.str());
  // The judge prints just the lines it disagrees with. Hexadecimal values from 2^63 up are taken
  // as negative, so sixteen F digits mean -1.
  kttest::writeFile(dir.file("judge.py"), R"PY(
import sys
for line in open(sys.argv[1]):
    text, typ, value = line.split()
    if "." in text:
        ok = typ == "DOUBLE" and float(value) == float(text)
    else:
        n = int(text[1:], 16) if text[0] == "#" else int(text)
        want = "INTEGER" if n < 2**31 else "BIGINT"
        if want == "BIGINT" and text[0] == "#" and n >= 2**63: n -= 2**64
        ok = typ == want and int(value) == n
    if not ok: print(line.strip())
)PY");
  std::string out;
  // The exit status is checked as well, since a judge that failed to run could also leave the
  // output empty.
  EXPECT_EQ(kttest::runProgram({KT_PYTHON, dir.file("judge.py"), dir.file("numbers.txt")}, &out),
            0);
  EXPECT_EQ(out, "");
}

}  // namespace
