// Reading characters with positions and comment skipping, and the tokens:
// identifiers and keywords, special identifiers, numbers, money
// constants, strings and operators.
#include "ktl/ktllex.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "core/cpcase.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "money/ktlmoney.h"
#include "numeric/numeric96.h"

namespace {

// Splits script source into tokens for the compiler. Characters come from the source's reader
// through rawChar, which tracks positions, and nextChar, which drops comments; ktlLexNext then
// picks a scanner by the first character. Scanners leave their results in the shared lexer record,
// and pos.current holds one character of lookahead between tokens, so a scanner normally steps
// just past its last character. The order of calls is ktlLexBegin, ktlLexStart, repeated
// ktlLexNext, then ktlLexEnd. Template lines bypass the tokens and are read raw.
constexpr int kEnd = -1;
// Has to differ from kEnd, because the end of the text can itself be pushed back, as after a final
// "/".
constexpr int kNoChar = -2;  // no pushed-back character
constexpr int32_t kErrComment = 2, kErrString = 3, kErrNumber = 4, kErrMoney = 5;
constexpr int32_t kErrEndOfText = 6, kErrUnexpected = 7, kErrMissing = 8;
constexpr int32_t kErrLineEnd = 15, kErrBreak = 17, kErrSpecial = 20, kErrTemplate = 22;
constexpr int32_t kErrTooLong = 75;
constexpr int kMaxTemplateLine = kLexStringSize - 1;
// Text::add writes a terminator after the last character, so each limit must stay at least one
// below its array size.
constexpr int kMaxText = kLexTextSize - 1;
constexpr int kMaxString = kLexStringSize - 2;

// Words are compared with the upper-cased text, so they must be in capitals. Order matters too:
// ktlLexBegin hides the last kLexOptionWords entries, so a new ordinary keyword must not be
// appended at the end.
const ScriptKeyword keywords[kLexKeywordCount] = {
    {"MACRO", 9},   {"END", 10},     {"IF", 11},     {"ELIF", 12},     {"ELSE", 13},
    {"WHILE", 14},  {"RETURN", 33},  {"AND", 31},    {"OR", 32},       {"NOT", 34},
    {"IMPORT", 38}, {"VAR", 41},     {"CONST", 42},  {"ARRAY", 43},    {"CLASS", 25},
    {"WITH", 26},   {"ONERROR", 44}, {"LOCAL", 45},  {"PRIVATE", 46},  {"CPDOS", 48},
    {"CPWIN", 49},  {"FOR", 47},     {"BREAK", 50},  {"CONTINUE", 51}, {"FILE", 37},
    {"RECORD", 40}, {"MEM", 56},     {"TXT", 55},    {"APPEND", 57},   {"WRITE", 58},
    {"SORT", 59},   {"DBF", 60},     {"NORMAL", 53}, {"KEY", 54},      {"DIALOG", 61},
    {"BTR", 62},    {"BLOB", 63},
};

ScriptLexer* lexerOf(ScriptThreadState* st) {
  return st ? static_cast<ScriptLexer*>(st->lexer) : nullptr;
}

// Null while no compile session exists; callers have to check.
ScriptCompilePos* compilePos(ScriptLexer* lx) {
  return static_cast<ScriptCompilePos*>(lx->state->compilerSession);
}

// Raises a compile error at (line, column): errors of kind 5 take the
// position as arguments; for the others the compile position the kind
// reads is set for the raise and put back.
void raiseAt(ScriptLexer* lx, int32_t code, int32_t line, int32_t column, const char* text = "") {
  const int32_t kind = ktlErrorKind(code);
  if (kind == 5) {
    ktlRaiseError(code, line, column);
    return;
  }
  // With no compile session there is nowhere to put the position, so the error goes out without
  // line and column.
  ScriptCompilePos* pos = compilePos(lx);
  if (!pos) {
    ktlRaiseError(code, text);
    return;
  }
  const ScriptCompilePos saved = *pos;
  if (kind == 1 || kind == 6 || kind == 11)
    pos->prevLine = line, pos->prevColumn = column;
  else if (kind == 2)
    pos->stmtLine = line, pos->stmtColumn = column;
  else
    pos->line = line, pos->column = column;
  pos->tokenText = lx->text;
  // The destructor puts the position back whether the raise returns normally or leaves by a C++
  // exception.
  struct Restore {
    ScriptCompilePos* pos;
    ScriptCompilePos saved;
    ~Restore() { *pos = saved; }
  } restore{pos, saved};
  ktlRaiseError(code, text);
}

// ---- characters

int32_t newLineMessage(ScriptLexer* lx) {
  ScriptThreadState* st = lx->state;
  if (!st->statementMessages) return 0;
  // The flag is cleared before the host is called, so this message is the last one until something
  // sets the flag again.
  if (st->registrationKept) st->statementMessages = 0;
  int32_t where[2] = {lx->pos.readLine, lx->pos.readColumn};
  return ktlHostMsg(kMsgNewLine, where);
}

// The raw step: the pushed-back character first, else the reader's.
int rawChar(ScriptLexer* lx) {
  ScriptLexPos& p = lx->pos;
  // A pushed-back character brings its own position along. The read counters stay put, since they
  // already stand after it.
  if (p.pushed != kNoChar) {
    p.current = p.pushed;
    p.pushed = kNoChar;
    p.line = p.pushedLine, p.column = p.pushedColumn, p.offset = p.pushedOffset;
    return p.current;
  }
  if (p.newLinePending) {
    p.newLinePending = 0;
    ++p.readLine;
    p.readColumn = 0;
    if (newLineMessage(lx) != 0) ktlRaiseError(kErrBreak);
  }
  int c = p.reader ? p.reader(p.readerData) : kEnd;
  // The list separator is the one negative code let through; other negative values mean the end.
  if (c < 0 && c != kLexListSepChar) c = kEnd;
  if (c > 255) c &= 0xFF;
  p.line = p.readLine, p.column = p.readColumn, p.offset = p.readOffset;
  if (c != kEnd) {
    // A tab moves to the next multiple of 8: from column 3, (3 | 7) + 1 = 8; from column 8, 16.
    p.readColumn = c == '\t' ? (p.readColumn | 7) + 1 : p.readColumn + 1;
    // A line feed counts as two, so the characters of "a\nb" have offsets 0, 1 and 3.
    p.readOffset += c == '\n' ? 2 : 1;
    if (c == '\n') p.newLinePending = 1;
    // Done last, because the column step above must still see the tab as a tab.
    if (c == '\t' || c == '\r') c = ' ';
  }
  p.current = c;
  return c;
}

// Hands the current character back and makes the one read before it
// (at the saved position) current again.
void pushBack(ScriptLexer* lx, int before, int32_t line, int32_t column, int32_t offset) {
  // After "/" and "x" have been read, the call makes "/" current again, and the next rawChar
  // returns x with the position x had.
  ScriptLexPos& p = lx->pos;
  p.pushed = p.current;
  p.pushedLine = p.line, p.pushedColumn = p.column, p.pushedOffset = p.offset;
  p.current = before;
  p.line = line, p.column = column, p.offset = offset;
}

void skipBlockComment(ScriptLexer* lx) {
  const int32_t line = lx->pos.line, column = lx->pos.column;
  lx->commentDepth = 1;
  int prev = 0;
  while (lx->commentDepth > 0) {
    const int c = rawChar(lx);
    if (c == kEnd) {
      lx->commentDepth = 0;
      raiseAt(lx, kErrComment, line, column);
      return;
    }
    if (prev == '/' && c == '*') {
      ++lx->commentDepth;
      prev = 0;
    } else if (prev == '*' && c == '/') {
      --lx->commentDepth;
      prev = 0;
    } else {
      prev = c;
    }
  }
}

// The next character with comments skipped; a comment and a line feed
// become a blank.
int nextChar(ScriptLexer* lx) {
  int c = rawChar(lx);
  if (c == '/') {
    const int32_t line = lx->pos.line, column = lx->pos.column, offset = lx->pos.offset;
    const int d = rawChar(lx);
    if (d == '*') {
      // Puts the position back on the slash, because skipBlockComment takes its error position
      // from there.
      lx->pos.line = line, lx->pos.column = column;
      skipBlockComment(lx);
      c = ' ';
    } else if (d == '/') {
      while (c != '\n' && c != kEnd) c = rawChar(lx);
      c = ' ';
    } else {
      pushBack(lx, '/', line, column, offset);
    }
  } else if (c == '\n') {
    // Converted here and not in rawChar, because string literals and template lines must still see
    // where a line ends.
    c = ' ';
  }
  lx->pos.current = c;
  return c;
}

void skipBlanks(ScriptLexer* lx) {
  while (lx->pos.current == ' ') nextChar(lx);
}

// Expects codes as rawChar yields them, 0 to 255 or negative. A sign-extended char would miss the
// two upper ranges.
bool isLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 175) ||
         (c >= 224 && c <= 247);
}
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHexDigit(int c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A bounded text: appends while there is room, and says whether all fit.
struct Text {
  char* buf;
  int cap;  // characters, without the terminator
  int n = 0;
  bool cut = false;
  // Nothing is written before the first add, so a buffer that may stay empty has to be cleared by
  // the caller.
  void add(int c) {
    if (n < cap) {
      buf[n++] = char(c);
      buf[n] = '\0';
    } else {
      cut = true;
    }
  }
};

void dropValue(ScriptLexer* lx) { ktlValClear(&lx->value); }

void upperOfText(ScriptLexer* lx) {
  // Copies the full size of upper, so text must be at least as large. The original spelling stays
  // in text.
  std::memcpy(lx->upper, lx->text, sizeof lx->upper);
  cpStrUpr(lx->upper, lx->pos.codePageFlag ? cpKtAnsi : cpKtOem);
}

// ---- tokens

int32_t identifier(ScriptLexer* lx) {
  Text t{lx->text, kMaxText};
  // Digits and "$" may continue a name but not begin one; ktlLexNext sends those to the number and
  // money scanners.
  while (isLetter(lx->pos.current) || isDigit(lx->pos.current) || lx->pos.current == '$') {
    t.add(lx->pos.current);
    nextChar(lx);
  }
  upperOfText(lx);
  const int32_t count = lx->source.keywordCount;
  // Count and table both come from the source record, so the host's answer or
  // ktlLexSetKeywordCount decides which words are reserved here.
  for (int32_t i = 0; i < count && lx->source.keywords; ++i)
    if (std::strcmp(lx->upper, lx->source.keywords[i].text) == 0)
      return lx->source.keywords[i].token;
  return kTokIdent;
}

int32_t specialIdentifier(ScriptLexer* lx) {
  const int32_t line = lx->pos.line, column = lx->pos.column;
  Text t{lx->text, kMaxText - 1};  // the closing brace is always kept
  t.add('{');
  for (int c = nextChar(lx); c != '}'; c = nextChar(lx)) {
    if (c == kEnd) {
      upperOfText(lx);
      raiseAt(lx, kErrSpecial, line, column);
      return kTokIdent;
    }
    t.add(c);
  }
  // Releases the one character held back above for the brace.
  t.cap = kMaxText;
  t.add('}');
  nextChar(lx);
  upperOfText(lx);
  return kTokIdent;
}

// Digits (and hexadecimal letters) with apostrophes as separators, each
// using a unit of the budget; false when the budget ran out (the rest of
// the digits skipped).
bool digitRun(ScriptLexer* lx, Text& t, int budget, bool hex, int* stored) {
  *stored = 0;
  for (;;) {
    const int c = lx->pos.current;
    if (!(hex ? isHexDigit(c) : isDigit(c)) && c != '\'') return true;
    // The budget is tested before the character is stored, so 20 admits 19 characters and 4 admits
    // 3. Apostrophes use it up as well: "1'000" costs 5 units and stores 4 digits.
    if (--budget <= 0) {
      while (hex ? isHexDigit(lx->pos.current) : isDigit(lx->pos.current)) nextChar(lx);
      return false;
    }
    if (c != '\'') {
      t.add(c);
      ++*stored;
    }
    nextChar(lx);
  }
}

template <class T>
T parseWhole(const char* text, int base) {
  // An empty text gives 0, and a value out of range gives the largest T.
  T v = 0;
  const auto r = std::from_chars(text, text + std::strlen(text), v, base);
  if (r.ec == std::errc::result_out_of_range) v = std::numeric_limits<T>::max();
  return v;
}

int32_t number(ScriptLexer* lx, bool fromPoint) {
  const int32_t line = lx->pos.line, column = lx->pos.column;
  char digits[kLexTextSize] = "";
  Text t{digits, kMaxText};
  Text shown{lx->text, kMaxText};
  int type = kValBigInt;
  bool ok = true;
  const bool hex = lx->pos.current == '#';
  if (hex) {
    shown.add('#');
    nextChar(lx);
  }
  int stored = 0;
  if (fromPoint) {
    // Makes ".5" read as "0.5".
    t.add('0');
  } else {
    // At least one digit is required, so a lone "#" is an error.
    ok = digitRun(lx, t, 20, hex, &stored) && stored > 0;
  }
  if (lx->pos.current == '.') {
    if (hex) ok = false;
    type = kValDouble;
    t.add('.');
    nextChar(lx);
    ok = digitRun(lx, t, 20, false, &stored) && ok;
    // An exponent is recognised only after a point: "1.0e5" is one number, while "1e5" is the
    // number 1 followed by the identifier e5.
    if (lx->pos.current == 'e' || lx->pos.current == 'E') {
      t.add('e');
      nextChar(lx);
      if (lx->pos.current == '+' || lx->pos.current == '-') {
        t.add(lx->pos.current);
        nextChar(lx);
      }
      ok = digitRun(lx, t, 4, false, &stored) && ok;
    }
  }
  // The suffix is accepted and dropped; it changes neither the type nor the shown text.
  if (lx->pos.current == 'l' || lx->pos.current == 'L') nextChar(lx);
  for (int i = 0; i < t.n; ++i) shown.add(digits[i]);
  ktlValInitAs(&lx->value, type);
  if (!ok || t.cut) {
    raiseAt(lx, kErrNumber, line, column, lx->text);
    return kTokNumber;
  }
  if (type == kValDouble) {
    double d = 0;
    std::from_chars(digits, digits + t.n, d);
    lx->value.d = d;
    return kTokNumber;
  }
  const uint64_t u = hex ? parseWhole<uint64_t>(digits, 16) : 0;
  // Hexadecimal values above INT64_MAX are capped in s only so that the range test below sends
  // them to the 64-bit branch.
  const int64_t s =
      hex ? (u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u)) : parseWhole<int64_t>(digits, 10);
  // #7FFFFFFF fits and becomes an INTEGER; #FFFFFFFF is 4294967295 and stays 64-bit. The 64-bit
  // branch stores the bits of u, so sixteen F digits give -1.
  if (s >= INT32_MIN && s <= INT32_MAX) {
    lx->value.type = kValInteger;
    lx->value.i = hex ? int32_t(uint32_t(u)) : int32_t(s);
  } else {
    lx->value.i64 = hex ? int64_t(u) : s;
  }
  return kTokNumber;
}

int32_t money(ScriptLexer* lx) {
  const int32_t line = lx->pos.line, column = lx->pos.column;
  char digits[kLexTextSize] = "";
  Text t{digits, kMaxText};
  Text shown{lx->text, kMaxText};
  shown.add('$');
  nextChar(lx);
  int stored = 0;
  bool ok = true;
  // "$.5" becomes "0.5" for the parsers.
  if (lx->pos.current == '.') t.add('0');
  ok = digitRun(lx, t, 30, false, &stored);
  // The point is added even when the source has none, so "$12" is parsed and shown with a trailing
  // point.
  t.add('.');
  if (lx->pos.current == '.') {
    nextChar(lx);
    ok = digitRun(lx, t, 20, false, &stored) && ok;
  }
  if (lx->pos.current == 'l' || lx->pos.current == 'L') nextChar(lx);
  for (int i = 0; i < t.n; ++i) shown.add(digits[i]);
  const bool mode2 = lx->state->moneyMode == 2;
  ktlValInitAs(&lx->value, mode2 ? kValNumeric : kValMoney);
  // A lone "$" leaves just the added point, length 1, and is rejected. Every failure in this block
  // falls through to the one raise at the end, which still returns a number token.
  if (ok && !t.cut && t.n > 1) {
    if (mode2) {
      Numeric96_t n;
      numericParse(&n, digits);
      if (n.state == kNumericNormal) {
        *ktlValNumeric(&lx->value) = n;
        return kTokNumber;
      }
    } else {
      // The two runs store at most 29 and 19 digits, 49 characters with the point, so this cuts
      // off no digit.
      digits[79] = '\0';
      FDecimal_t v{};
      if (ktlMoneyFromStr(digits, 2, 80, &v)) {
        lx->value.i64 = v.value;
        return kTokNumber;
      }
    }
  }
  raiseAt(lx, kErrMoney, line, column, lx->text);
  return kTokNumber;
}

// Gives -1 for anything that is not a hexadecimal digit, which the caller must handle.
int hexValue(int c) {
  return isDigit(c)               ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}

// One literal after its opening quote into t.
enum Literal { kLitEnd, kLitClosed, kLitLineEnd };
// Reads with rawChar, so comment marks inside quotes stay text. On return the closing quote or the
// line feed is still current, and string() steps over it.
Literal literal(ScriptLexer* lx, Text& t, int32_t line, int32_t column) {
  for (;;) {
    int c = rawChar(lx);
    if (c == '"') return kLitClosed;
    if (c == kEnd) {
      raiseAt(lx, kErrString, line, column);
      return kLitEnd;
    }
    if (c == '\n') {
      raiseAt(lx, kErrLineEnd, line, column);
      return kLitLineEnd;
    }
    if (c == '\\') {
      c = rawChar(lx);
      if (c == kEnd) continue;
      switch (c) {
        case 'x':
        case 'X': {
          // Two characters are taken in any case, and one that is not hexadecimal counts as 0:
          // \x41 gives 4 * 16 + 1 = 65. Separate statements fix the order of the two reads.
          const int hi = hexValue(rawChar(lx));
          const int lo = hexValue(rawChar(lx));
          c = (hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo);
          break;
        }
        case 'f':
          c = '\f';
          break;
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        // Any other character stands for itself. This covers \" and \\, and it lets a backslash
        // directly before a line feed keep the feed in the text.
        default:
          break;
      }
    }
    t.add(c);
  }
}

// Adjacent literals, separated by blanks and comments only, form one.
int32_t string(ScriptLexer* lx) {
  const int32_t line = lx->pos.line, column = lx->pos.column;
  // One Text spans all the joined literals, so the length limit applies to their sum, and errors
  // point at the first opening quote.
  Text t{lx->strBuf, kMaxString};
  lx->strBuf[0] = '\0';
  for (;;) {
    const Literal end = literal(lx, t, line, column);
    // At the end of the text there is no character to step over, so the loop leaves before
    // nextChar.
    if (end == kLitEnd) break;
    nextChar(lx);
    if (end == kLitLineEnd) break;
    skipBlanks(lx);
    if (lx->pos.current != '"') break;
  }
  if (t.cut) raiseAt(lx, kErrTooLong, line, column);
  // text gets only as much as it can hold; the full string is in strBuf and the value.
  std::memcpy(lx->text, lx->strBuf, kMaxText);
  lx->text[kMaxText] = '\0';
  ktlValSet(&lx->value, kValString, lx->strBuf);
  return kTokString;
}

// "<", "=", ">" and "!" with a following "=".
int32_t comparison(ScriptLexer* lx, int c) {
  static const struct {
    int c;
    int32_t alone, withEquals;
  } forms[] = {{'<', 27, 29}, {'=', 17, 23}, {'>', 28, 30}, {'!', kTokInvalid, 24}};
  Text shown{lx->text, kMaxText};
  shown.add(c);
  // The "=" must follow directly: "<=" gives 29, but "< =" gives 27 and then a separate "=".
  const int d = nextChar(lx);
  for (const auto& f : forms)
    if (f.c == c) {
      if (d == '=') {
        shown.add('=');
        nextChar(lx);
        return f.withEquals;
      }
      return f.alone;
    }
  return kTokInvalid;
}

int32_t operatorToken(ScriptLexer* lx) {
  const int c = lx->pos.current;
  // Runs parallel to codes: "(" at index 0 maps to 5 and "]" at index 12 to 22. A new operator
  // needs an entry at the same index in both.
  static const char singles[] = "()*+,-./:;@[]";
  static const int32_t codes[] = {5, 6, 19, 15, 7, 16, 36, 20, 35, 8, 18, 21, 22};
  if (c == '<' || c == '=' || c == '>' || c == '!') return comparison(lx, c);
  lx->text[0] = c >= 0 ? char(c) : '\0';
  lx->text[1] = '\0';
  if (c == kLexListSepChar) {
    nextChar(lx);
    return kTokListSep;
  }
  // The test for c > 0 matters: strchr finds the terminator when given 0, and the index would then
  // run past codes.
  const char* at = c > 0 ? std::strchr(singles, c) : nullptr;
  const int32_t code = at ? codes[at - singles] : kTokInvalid;
  // "[" stays current so that the characters after it are still unread when a template follows.
  // Whoever handles this token must step past it, or ktlLexNext returns the same bracket again.
  if (code != kTokLBracket) nextChar(lx);
  return code;
}

void notePosition(ScriptLexer* lx) {
  ScriptCompilePos* pos = compilePos(lx);
  if (!pos) return;
  // The old position has to move to prev before it is overwritten.
  pos->prevLine = pos->line, pos->prevColumn = pos->column;
  pos->line = lx->pos.tokenLine, pos->column = lx->pos.tokenColumn;
  pos->tokenText = lx->text;
}

}  // namespace

const ScriptKeyword* ktlKeywords() { return keywords; }

ScriptLexer* ktlLexer() { return lexerOf(ktlThreadState()); }

bool ktlLexBegin() {
  ScriptThreadState* st = ktlThreadState();
  if (!st) return false;
  ScriptLexSource source{nullptr, keywords, kLexKeywordCount, 0, nullptr};
  // The host may replace the reader, the keywords or the code page hook in the record; a nonzero
  // answer refuses the start.
  if (ktlHostMsg(kMsgLexSource, &source) != 0) return false;
  auto* lx = static_cast<ScriptLexer*>(ktlAlloc(sizeof(ScriptLexer)));
  if (!lx) {
    ktlLexEnd();
    return false;
  }
  ktlValInit(&lx->value);
  lx->state = st;
  lx->source = source;
  // The option words at the end of the table stay ordinary identifiers until ktlLexSetKeywordCount
  // raises the count.
  lx->source.keywordCount = source.keywordCount - kLexOptionWords;
  lx->pos.pushed = kNoChar;
  st->lexer = lx;
  return true;
}

// Returns 0 when there was no lexer, so a second call does no harm. The value is cleared first
// because it lives inside the record being freed.
int ktlLexEnd() {
  ScriptThreadState* st = ktlThreadState();
  ScriptLexer* lx = lexerOf(st);
  if (!lx) return 0;
  ktlValClear(&lx->value);
  ktlFree(lx);
  st->lexer = nullptr;
  return 1;
}

void ktlSetStartLine(int32_t line) {
  if (ScriptThreadState* st = ktlThreadState()) st->lexerWord = line;
}

void ktlSetStartPos(int32_t line, int32_t column) {
  if (ScriptThreadState* st = ktlThreadState()) st->lexerWord = line, st->lexerWord2 = column;
}

int32_t ktlLexStart() {
  ScriptThreadState* st = ktlThreadState();
  ScriptLexer* lx = lexerOf(st);
  if (!lx) return kTokEnd;
  const int32_t line = st->lexerWord + 1, start = st->lexerWord2;
  st->lexerWord = st->lexerWord2 = 0;
  ScriptLexPos& p = lx->pos;
  p = ScriptLexPos{};
  p.readLine = p.line = line;
  p.readColumn = p.column = start;
  p.readOffset = p.offset = p.statementOffset = p.tokenOffset = start;
  p.tokenEndOffset = p.prevTokenEndOffset = start;
  p.pushed = kNoChar;
  p.token = kTokNone;
  p.tokenLine = p.tokenColumn = p.endLine = p.endColumn = p.prevEndLine = p.prevEndColumn = 1;
  p.reader = lx->source.reader;
  p.readerData = lx->source.readerData;
  p.codePage = lx->source.codePage;
  // Also lifts the end-of-text state, which would otherwise make ktlLexNext return at once.
  lx->token = kTokNone;
  lx->commentDepth = 0;
  if (p.codePage) p.codePage(0, p.readerData);
  // Loads the lookahead, which ktlLexNext expects to find in pos.current.
  nextChar(lx);
  return ktlLexNext();
}

int32_t ktlLexNext() {
  ScriptLexer* lx = ktlLexer();
  if (!lx) return kTokEnd;
  // The end is sticky: once reached, further calls return it without touching the reader.
  if (lx->token == kTokEnd) return kTokEnd;
  ScriptLexPos& p = lx->pos;
  skipBlanks(lx);
  // Taken after the blanks are skipped, so the position is that of the token's first character.
  p.tokenOffset = p.offset;
  p.tokenLine = p.line, p.tokenColumn = p.column;
  p.prevEndLine = p.endLine, p.prevEndColumn = p.endColumn;
  lx->text[0] = lx->upper[0] = '\0';
  dropValue(lx);
  const int c = p.current;
  int32_t token;
  bool isString = false;
  if (c == kEnd) {
    token = kTokEnd;
  } else if (isLetter(c)) {
    token = identifier(lx);
  } else if (isDigit(c) || c == '#') {
    token = number(lx, false);
  } else if (c == '.') {
    // Looks one character ahead and puts the point back, so ".5" goes to number() and ".x" to the
    // operators, both starting on the point.
    const int32_t line = p.line, column = p.column, offset = p.offset;
    const int d = nextChar(lx);
    pushBack(lx, '.', line, column, offset);
    if (isDigit(d)) {
      token = number(lx, true);
    } else {
      token = operatorToken(lx);
    }
  } else if (c == '$') {
    token = money(lx);
  } else if (c == '"') {
    token = string(lx);
    isString = true;
  } else if (c == '{') {
    token = specialIdentifier(lx);
  } else {
    token = operatorToken(lx);
  }
  if (!isString) {
    p.prevTokenEndOffset = p.tokenEndOffset;
    // The lookahead is normally the character after the token, so its offset is an exclusive end;
    // "[" is the exception, being still current.
    p.tokenEndOffset = p.offset;
    p.endLine = p.line, p.endColumn = p.column;
  }
  // The copy in the position lets ktlLexRestorePos bring the token back.
  lx->token = p.token = token;
  notePosition(lx);
  return token;
}

void ktlLexExpect(int32_t code) {
  ScriptLexer* lx = ktlLexer();
  if (!lx) return;
  // On a mismatch the token is not consumed, so recovery can still look at it.
  if (lx->token == code)
    ktlLexNext();
  else
    ktlRaiseError(kErrMissing, code);
}

// Sets end with 0, so 0 cannot be a member; a null set counts as empty.
bool ktlTokenInSet(const int32_t* set, int32_t code) {
  for (; set && *set; ++set)
    if (*set == code) return true;
  return false;
}

bool ktlLexTokenIn(const int32_t* set) {
  const ScriptLexer* lx = ktlLexer();
  return lx && ktlTokenInSet(set, lx->token);
}

// Raises one error however many tokens it then skips. The result is false at the end of the text
// even if a set contains the end token.
bool ktlLexSync(const int32_t* set1, const int32_t* set2, const int32_t* set3) {
  ScriptLexer* lx = ktlLexer();
  if (!lx) return false;
  auto inSets = [&] {
    return ktlTokenInSet(set1, lx->token) || ktlTokenInSet(set2, lx->token) ||
           ktlTokenInSet(set3, lx->token);
  };
  if (inSets()) return lx->token != kTokEnd;
  ktlRaiseError(lx->token == kTokEnd ? kErrEndOfText : kErrUnexpected);
  while (!inSets() && lx->token != kTokEnd) {
    // Without this step the bracket would stay current and the loop would meet it for ever.
    if (lx->token == kTokLBracket) nextChar(lx);
    ktlLexNext();
  }
  return lx->token != kTokEnd;
}

int ktlLexNextChar() {
  ScriptLexer* lx = ktlLexer();
  return lx ? nextChar(lx) : kEnd;
}

// Returns one line of template text, or null at the closing bracket, on an error or without a
// lexer. An empty line comes back as "", so callers must compare with null.
const char* ktlLexTemplateLine(int32_t startColumn, int32_t prevColumn) {
  ScriptLexer* lx = ktlLexer();
  if (!lx) return nullptr;
  ScriptLexPos& p = lx->pos;
  Text t{lx->strBuf, kMaxTemplateLine};
  lx->strBuf[0] = '\0';
  int read = 0;
  int32_t last = prevColumn;  // the column after the previous character
  for (;;) {
    // Raw reading keeps comment marks and quotes as text.
    const int c = rawChar(lx);
    if (c == kEnd) {
      raiseAt(lx, kErrTemplate, p.tokenLine, p.tokenColumn);
      return nullptr;
    }
    if (c == '\n') break;
    ++read;
    // Inner brackets are text: with the depth at 1, "[x]" takes it to 2 and back to 1. Only the
    // "]" that reaches 0 ends the template.
    if (c == '[') {
      ++lx->templateDepth;
    } else if (c == ']' && --lx->templateDepth == 0) {
      if (t.n > 0) {
        // The line first; the next call meets the "]" on an empty line.
        lx->templateDepth = 1;
        pushBack(lx, ' ', p.line, p.column, p.offset);
        return lx->strBuf;
      }
      nextChar(lx);
      p.prevTokenEndOffset = p.tokenEndOffset;
      p.tokenEndOffset = p.offset;
      p.prevEndLine = p.endLine, p.prevEndColumn = p.endColumn;
      p.endLine = p.line, p.endColumn = p.column;
      return nullptr;
    }
    // For a tab, readColumn already stands at the next tab stop, so the difference is the width to
    // fill.
    const int32_t column = p.column, after = p.readColumn;
    if (column >= startColumn) {
      // Tabs arrive as blanks and are expanded by width: with startColumn 4, a tab at column 5
      // ends at 8 and adds 3 blanks.
      if (c == ' ')
        for (int32_t n = after - (last > startColumn ? last : startColumn); n > 0; --n) t.add(' ');
      else
        t.add(c);
    }
    last = after;
  }
  // Characters left of startColumn are not stored but still count towards the limit on the line
  // read.
  if (read > kMaxTemplateLine || t.cut) {
    raiseAt(lx, kErrTooLong, p.tokenLine, p.tokenColumn);
    return nullptr;
  }
  return lx->strBuf;
}

void ktlLexSetCodePage(int mode) {
  ScriptLexer* lx = ktlLexer();
  if (!lx) return;
  // Both settings change before the next token is scanned, so its upper-casing follows the new
  // mode. The lookahead character was already read under the old one.
  if (lx->pos.codePage) lx->pos.codePage(mode != 0, lx->pos.readerData);
  lx->pos.codePageFlag = mode;
  ktlLexNext();
}

void ktlLexGetSource(ScriptLexSource* out) {
  if (const ScriptLexer* lx = ktlLexer()) *out = lx->source;
}

void ktlLexSetSource(const ScriptLexSource* in) {
  if (ScriptLexer* lx = ktlLexer()) {
    lx->source = *in;
    // rawChar reads through the copies in pos, so changing source alone would take effect only at
    // the next ktlLexStart.
    lx->pos.reader = in->reader;
    lx->pos.readerData = in->readerData;
    lx->pos.codePage = in->codePage;
  }
}

void ktlLexSavePos(ScriptLexPos* out) {
  // The saved position holds the token and the reader pointers, but not the text, the value,
  // templateDepth or the reader's own progress.
  if (const ScriptLexer* lx = ktlLexer()) *out = lx->pos;
}

void ktlLexRestorePos(const ScriptLexPos* in) {
  if (ScriptLexer* lx = ktlLexer()) {
    lx->pos = *in;
    // Restoring the token also undoes a sticky end, so scanning can go on from an earlier place.
    lx->token = in->token;
    lx->commentDepth = 0;
  }
}

void ktlLexSetKeywordCount(int32_t count) {
  // The count must not exceed the table's length, since identifier() reads every entry below it.
  if (ScriptLexer* lx = ktlLexer()) lx->source.keywordCount = count;
}

void ktlLexRaiseAt(int32_t code, int32_t line, int32_t column, const char* text) {
  ScriptLexer* lx = ktlLexer();
  if (lx)
    raiseAt(lx, code, line, column, text ? text : "");
  else
    ktlRaiseError(code, text ? text : "");
}

void ktlLexRaiseHere(int32_t code, const char* text) {
  ScriptLexer* lx = ktlLexer();
  // The -1 values go unused: without a lexer, ktlLexRaiseAt raises the error with no position.
  ktlLexRaiseAt(code, lx ? lx->pos.tokenLine : -1, lx ? lx->pos.tokenColumn : -1, text);
}
