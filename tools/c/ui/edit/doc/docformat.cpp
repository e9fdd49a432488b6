// The lexer of source rows, its keyword tables, and the row formatters.
#include "edit/doc/docformat.h"

#include <cstdio>
#include <cstring>

#include "con/concells.h"
#include "core/cpcase.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"

namespace {

// Turns the row at the document's position into display text in docLineBuf, with a block highlight
// span, and moves the position on to the next row. For plain rows each character also passes
// through a lexer: lexFeed drives lexStep, and when a token ends, lexPaint asks paintIndex for its
// colour and writes it into the colour string behind docLineBuf. The word lists and the two syntax
// tables decide what counts as a keyword or an operator. A LexState must go through lexSetUp
// before its first row, and docLineBuf is shared, so each formatted row overwrites the one before.
constexpr const char* kCommon[] = {
    "class", "if",     "else", "while", "this",  "return",   "true",    "false", "private",
    "const", "import", "null", "for",   "break", "continue", "macro",   "var",   "end",
    "and",   "or",     "not",  "elif",  "local", "with",     "onerror", nullptr};
constexpr const char* kMacTypes[] = {"integer",  "double",  "string", "object", "variant",
                                     "money",    "bool",    "date",   "time",   "methodref",
                                     "DateTime", "procref", "for",    "bigint", nullptr};
// A name that also stands in an earlier list never gets this list's class: "date" and "time" are
// found in kMacTypes first.
constexpr const char* kMacBuiltins[] = {"println",
                                        "print",
                                        "valtype",
                                        "date",
                                        "datesplit",
                                        "timesplit",
                                        "time",
                                        "strlen",
                                        "index",
                                        "strbrk",
                                        "substr",
                                        "trim",
                                        "strupr",
                                        "strlwr",
                                        "mkstr",
                                        "getparm",
                                        "setparm",
                                        "runerror",
                                        "getint",
                                        "getdouble",
                                        "getmoney",
                                        "getstring",
                                        "getstringr",
                                        "getdate",
                                        "gettrue",
                                        "execmacro",
                                        "execmacro2",
                                        "run",
                                        "getenv",
                                        "StrSplit",
                                        "MonName",
                                        "SetDelim",
                                        "Message",
                                        "Message2",
                                        "Exit",
                                        "StrSet",
                                        "Menu",
                                        "InitProgress",
                                        "UseProgress",
                                        "RemProgress",
                                        "MsgBox",
                                        "Version",
                                        "SetColumn",
                                        "FlushColumn",
                                        "CurrentLine",
                                        "SetOutput",
                                        "UserNumber",
                                        "CodeFor",
                                        "StrFor",
                                        "ReplaceMacro",
                                        "SetDefPrec",
                                        "ExecMacroFile",
                                        "Exp",
                                        "Log",
                                        "Log10",
                                        "Sqrt",
                                        "Pow",
                                        "floor",
                                        "Abs",
                                        "Min",
                                        "Max",
                                        "Mod",
                                        "Random",
                                        "ExistFile",
                                        "DelFile",
                                        "GenObject",
                                        "GenSetProp",
                                        "GenGetProp",
                                        "GenRun",
                                        "GenPropID",
                                        "GenNumProps",
                                        "System",
                                        "GenClassName",
                                        "GenAttach",
                                        "ClearColumn",
                                        "IsStandAlone",
                                        "TestEvent",
                                        "TArray",
                                        "TBfile",
                                        "ToOEM",
                                        "ToANSI",
                                        "SetOutHandler",
                                        "ansi_to_oem",
                                        "oem_to_ansi",
                                        "ansi_to_utf8",
                                        "oem_to_utf8",
                                        "utf8_to_oem",
                                        "utf8_to_ansi",
                                        "IsGUI",
                                        "GenEnum",
                                        "PrintProps",
                                        "PrintLocs",
                                        "PrintGlobs",
                                        "PrintStack",
                                        "ExecExp",
                                        "Round",
                                        "CmdArgs",
                                        "DtTm",
                                        "DtTmSplit",
                                        "DateShift",
                                        "IsEqClass",
                                        "StrSubst",
                                        "SetBuffSize",
                                        "DebugBreak",
                                        "Trace",
                                        "StrSplit2",
                                        "ErrPrint",
                                        "ModuleFileName",
                                        "ModuleName",
                                        "SplitFile",
                                        "MergeFile",
                                        "FindPath",
                                        "GetSysDir",
                                        "PrintModule",
                                        "GetPRNinfo",
                                        "SetPRNinfo",
                                        "R2M",
                                        "CallR2M",
                                        "PrintSymModule",
                                        "PrintFiles",
                                        "InstLoadModule",
                                        "PrintRefs",
                                        "GCollect",
                                        "StrongRef",
                                        "ShowDictError",
                                        "StrIsNumber",
                                        "CheckBits",
                                        "TestBits",
                                        "ShiftBits",
                                        "AndBits",
                                        "OrBits",
                                        "NotBits",
                                        "XorBits",
                                        "ZeroValue",
                                        "ClassKind",
                                        "SysGetProperty",
                                        "SysPutProperty",
                                        "GetCallStack",
                                        "KtlOpenConsole",
                                        "KtlCloseConsole",
                                        "ToKTTrace",
                                        "SendNotify",
                                        "KtlWait",
                                        "GetSystemInfo",
                                        nullptr};
static_assert(sizeof kMacBuiltins / sizeof kMacBuiltins[0] == 145, "144 built-in names");

// C keeps the first 15 words of the script modules' first group.
constexpr const char* kCWords[] = {
    "class",   "if",        "else",     "while",    "this",    "return",    "true",     "false",
    "private", "const",     "import",   "null",     "for",     "break",     "continue", "auto",
    "double",  "int",       "struct",   "do",       "try",     "catch",     "throw",    "switch",
    "typedef", "sizeof",    "union",    "virtual",  "public",  "protected", "void",     "unsigned",
    "signed",  "char",      "short",    "operator", "new",     "delete",    "inline",   "char",
    "long",    "goto",      "extern",   "case",     "default", "bool",      "enum",     "float",
    "friend",  "namespace", "template", "static",   nullptr};
// The lexer does not tie these words to a preceding '#': "define" gets class 2 anywhere on a row.
// In "#if" the '#' is class 2 but "if" is class 1, since it is found in kCWords.
constexpr const char* kCPreprocessor[] = {"ifdef",  "ifndef",  "elif",   "endif",
                                          "define", "include", "pragma", nullptr};

// The order matters, as synKeywordClass answers with the first match: "for" stands in kCommon and
// kMacTypes and so is class 1, and "date" is class 3 rather than 2. The entry with the null list
// ends the search.
constexpr SyntaxGroup kMacGroups[] = {
    {kCommon, 1}, {kMacTypes, 3}, {kMacBuiltins, 2}, {nullptr, 0}};
constexpr SyntaxGroup kCGroups[] = {{kCWords, 1}, {kCPreprocessor, 2}, {nullptr, 0}};

// A negative value, which stands for the end of the text or row, is no line end here, so callers
// test for it separately.
bool isEnd(int b) { return b == '\r' || b == '\n'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Starts a token of a state at a column with its first character.
void begin(LexState* s, int state, int c, int column) {
  // Puts the character in text[0] only; an identifier also needs it appended from text[1] on,
  // which lexStep does.
  s->state = state;
  s->start = column;
  s->length = 1;
  s->text[0] = static_cast<char>(c);
}

// Counts a character of the token at a column.
void count(LexState* s, int c, int column) {
  // text[0] is the one-character memory that lexStep uses to spot an escaped quote or the '*'
  // before a closing '/'.
  s->text[0] = static_cast<char>(c);
  // The length comes from the column, not from a tally, so columns filled by a tab inside the
  // token are included: a start at 4 and a character at column 16 give 13.
  s->length = column - s->start + 1;
}

// Answers the index into the eight colours for the token just ended, or -1 for one that is not
// painted. It must run before lexReset, which clears the state and text it reads.
int paintIndex(LexState* s) {
  switch (s->state) {
    case kLexIdent: {
      // The stored text of an overlong identifier is cut short and could match a keyword by its
      // first part, so it is not looked up.
      if (s->spare) return -1;
      *s->write = '\0';
      // The keyword class is not the colour index: classes 1, 2 and 3 map to indexes 0, 2 and 1.
      // The terminator just written always fits, as text has two bytes beyond the 126 that
      // lexAppend allows.
      switch (synKeywordClass(s->table->groups, s->text + 1, s->codePage)) {
        case 1:
          return kSynClass1;
        case 2:
          return kSynClass2;
        case 3:
          return kSynClass3;
        default:
          return -1;
      }
    }
    case kLexBrace:
      return kSynBrace;
    case kLexString:
      return kSynString;
    case kLexNumber:
      return kSynNumber;
    case kLexOperator:
      // An operator token is a single character, so text[0] is the whole of it. '#' shares the
      // colour of the class 2 words, which include the preprocessor words.
      return s->text[0] == '#' ? kSynClass2 : kSynOperator;
    case kLexLineComment:
    case kLexBlockComment:
      return kSynComment;
    default:
      return -1;
  }
}

// The block's highlight span of a row on a line: the columns [from, to) of
// the block, relative to the left column and clipped to the width.
void blockSpan(TextDoc* doc, int32_t left, int32_t width, int32_t line, bool wrapped, uint8_t attr,
               int* spanCount, ConSpan* spans) {
  *spanCount = 0;
  const int mode = doc->blockMode;
  // The corners are first line, first column, last line, last column. The lines must be in order,
  // while the columns of a rectangle may come either way round.
  const int32_t* c = doc->blockCorners;
  if (!mode || line < 0 || line < c[0] || line > c[2]) return;
  // Starts from the whole visible row; a block mode that neither branch below handles keeps it,
  // and so do the middle lines of a stream block.
  int32_t from = left, to = left + width;
  const bool streamLike = mode == kBlockStream || (wrapped && mode == kBlockBytes);
  // A stream block is cut only on its first and last lines, and its last column is exclusive.
  if (streamLike) {
    if (line == c[0]) from = c[1];
    if (line == c[2]) to = c[3];
  } else if (mode == kBlockColumns || mode == kBlockBytes) {
    // A rectangle includes both corner columns, hence the + 1: corners 7 and 3 give [3, 8) on each
    // of its lines.
    from = c[1] < c[3] ? c[1] : c[3];
    to = (c[1] < c[3] ? c[3] : c[1]) + 1;
  }
  from -= left;
  to -= left;
  // With left 10 and a block over columns [5, 21), the shift gives -5 and 11, and clipping leaves
  // [0, 11). A block wholly off to one side ends up empty and yields no span. After clipping both
  // ends lie within 0 and width, so the narrowing below keeps their values as long as width fits
  // 16 bits.
  if (from < 0) from = 0;
  if (to > width) to = width;
  if (to <= from) return;
  spans[0] = {static_cast<uint16_t>(from), static_cast<uint16_t>(to), attr};
  *spanCount = 1;
}

// Copies the columns [left, left + width) of a built row into docLineBuf.
int clipRow(const char* row, int32_t length, int32_t left, int32_t width) {
  int32_t n = 0;
  // left must not be negative, as it indexes the row directly. A left at or beyond the row's
  // length gives an empty string.
  for (int32_t col = left; col < length && n < width; ++col) docLineBuf[n++] = row[col];
  docLineBuf[n] = '\0';
  return n;
}

// A NUL copied as it is would end the NUL-terminated row early.
char shown(int b) { return b == 0 ? ' ' : static_cast<char>(b); }

}  // namespace

// '{' is missing from these operators, so in script modules it opens a token that runs to '}'. '!'
// is listed but stays provisional until the next character is seen.
const SyntaxTable synMacTable = {kMacGroups, "+-*/[](),;:.@=!<>#", false};
// '{' and '}' are operators here. As lexStep tests operators before braces, the brace state is
// never entered for C.
const SyntaxTable synCTable = {kCGroups, "+-*/[](),;:.@=!<>|^%&{}#", true};

void lexSetUp(LexState* state, const SyntaxTable* table, const uint8_t* colours, uint8_t codePage) {
  *state = LexState{};
  state->table = table;
  state->colours = colours;
  state->codePage = codePage;
  lexReset(state);
}

// Clears only the token; the table, colours and code page from lexSetUp stay, so this is enough
// between tokens and rows.
void lexReset(LexState* state) {
  state->state = kLexNone;
  state->start = state->length = state->spare = 0;
  state->text[0] = '\0';
  // write points into the object's own text, so a copied LexState still points into the original
  // until it is reset.
  state->write = state->text + 1;
}

int lexAppend(LexState* state, int c) {
  // Refuses the 127th character and leaves the text as it was, which keeps the last byte free for
  // the terminator.
  if (state->write - (state->text + 1) >= kLexTokenMax) return -1;
  *state->write++ = static_cast<char>(c);
  return 0;
}

// A negative c means the row's end. Identifiers, numbers, line comments and operators end there
// and get painted, apart from a provisional '!'; an open string, brace or block comment answers 0
// and stays unpainted.
int lexStep(LexState* s, int c, int column, bool* consumed) {
  *consumed = true;
  const char* ops = s->table->operators;
  switch (s->state) {
    case kLexNone:
      if (c < 0) return 0;
      // The order of these tests decides between kinds. A character that fits none of them, such
      // as a blank, leaves the state at kLexNone and is passed over.
      if (cpIsIdentStart(c, s->codePage)) {
        begin(s, kLexIdent, c, column);
        s->write = s->text + 1;
        lexAppend(s, c);
      } else if (isDigit(c) || c == '$' || c == '\'') {
        // An apostrophe starts a number and may also continue one, so 'a' with its quotes is one
        // number token, 'a' being a hex digit.
        begin(s, kLexNumber, c, column);
      } else if (c != 0 && std::strchr(ops, c)) {
        begin(s, kLexOperator, c, column);
      } else if (c == '"') {
        begin(s, kLexString, c, column);
      } else if (c == '{') {
        begin(s, kLexBrace, c, column);
      }
      return 0;
    case kLexIdent:
      if (c >= 0 && cpIsIdentChar(c, s->codePage)) {
        // After an overflow the token goes on being counted, so that its end is still found at the
        // right column; only its painting is given up.
        if (lexAppend(s, c) < 0) s->spare = 1;
        count(s, c, column);
        return 0;
      }
      *consumed = false;
      // The character that ends an identifier is not part of it and must be offered again: in "a+"
      // the '+' ends "a" and then starts its own token.
      return 1;
    case kLexBrace:
      if (c < 0) return 0;
      count(s, c, column);
      return c == '}' ? 1 : 0;
    case kLexString:
      if (c < 0) return 0;
      // text[0] still holds the previous character here, so a quote straight after a backslash
      // does not close the string.
      if (c == '"' && s->text[0] != '\\') {
        count(s, c, column);
        return 1;
      }
      count(s, c, column);
      return 0;
    case kLexLineComment:
      if (c < 0 || isEnd(c)) {
        *consumed = false;
        return 1;
      }
      count(s, c, column);
      return 0;
    case kLexBlockComment:
      if (c < 0) return 0;
      if (c == '/' && s->text[0] == '*' && s->length > 2) {
        count(s, c, column);
        return 1;
      }
      count(s, c, column);
      return 0;
    case kLexNumber:
      // Letters are accepted without checking the number's form, so 0x1F is one token. A sign is
      // not in the set: 1e-5 becomes 1e, - and 5.
      if (c >= 0 && (isDigit(c) || std::strchr("eExXaAbBcCdDeEfF.'", c))) {
        count(s, c, column);
        return 0;
      }
      *consumed = false;
      return 1;
    case kLexOperator:
      // Only a table without bangAlways comes here. In "!=" the '!' is kept, ends as a
      // one-character operator, and '=' then starts another.
      if (!s->table->bangAlways && s->text[0] == '!' && c != '=') {
        // A lone '!' is no operator: dropped, and c starts again.
        lexReset(s);
        // The reset puts the state at kLexNone, so this recursion goes one level deep and the
        // inner call sets *consumed.
        return c < 0 ? 0 : lexStep(s, c, column, consumed);
      }
      if (s->text[0] == '/' && (c == '/' || c == '*')) {
        // The token keeps its start column, so the leading '/' is painted as part of the comment.
        s->state = c == '/' ? kLexLineComment : kLexBlockComment;
        count(s, c, column);
        return 0;
      }
      *consumed = false;
      return 1;
    default:
      return 0;
  }
}

// Leaves the colours untouched when the token has no colour index, no colour set was given or its
// attribute is 0.
void lexPaint(LexState* state, int left, int end, char* colours) {
  const int index = paintIndex(state);
  if (index < 0 || !state->colours) return;
  const uint8_t attr = state->colours[index];
  if (attr == 0) return;
  // Tokens may start left of the view or run past it. With left 10, a token at column 8 of length
  // 5 paints columns 10 to 12, at indexes 0 to 2.
  for (int col = state->start; col < state->start + state->length; ++col)
    if (col >= left && col < end) colours[col - left] = static_cast<char>(attr);
}

void lexFeed(LexState* lex, int c, int column, int left, int end, char* colours) {
  // A character that ends a token without belonging to it goes round again after the reset. From
  // kLexNone lexStep answers 0, so the second pass takes it and returns.
  for (int tries = 0; tries < 3; ++tries) {
    bool consumed = true;
    if (!lexStep(lex, c, column, &consumed)) return;
    lexPaint(lex, left, end, colours);
    lexReset(lex);
    // The row's end must not go round again: once the last token is painted there is nothing left
    // to start.
    if (consumed || c < 0) return;
  }
}

int synKeywordClass(const SyntaxGroup* groups, const char* word, uint8_t codePage) {
  // The first match in group order wins, and a word in no list gives class 0, which paintIndex
  // leaves unpainted.
  for (const SyntaxGroup* g = groups; g && g->words; ++g)
    for (const char* const* w = g->words; *w; ++w)
      if (cpStrICmp(*w, word, codePage) == 0) return g->keywordClass;
  return 0;
}

int docFormatText(TextDoc* doc, int32_t left, int32_t width, int32_t line, int* spanCount,
                  ConSpan* spans, uint8_t blockAttr, LexState* lex) {
  // docLineBuf holds the text and its NUL in front of the colour string, so a wider row would run
  // into the colours.
  if (width > docMaxLine) width = docMaxLine;
  if (width < 0) width = 0;
  const int32_t end = left + width;
  char* colours = docRowColours();
  if (lex) {
    lexReset(lex);
    // Columns that no token paints must keep the row's own attribute, and the buffer still holds
    // the colours of the previous row.
    std::memset(colours, kAttrKeep, static_cast<size_t>(width));
  }
  blockSpan(doc, left, width, line, false, blockAttr, spanCount, spans);
  int32_t col = 0, n = 0;
  // Reads to the line's end even past the right edge, because the position must reach the next row
  // and a token that starts in view may end beyond it.
  for (;;) {
    const int b = docPeek(doc);
    if (b < 0 || isEnd(b)) {
      // Without this the last identifier, number, operator or line comment of the row would never
      // end and so would stay unpainted.
      if (lex) lexFeed(lex, -1, col, left, end, colours);
      docSkipLineEnd(doc);
      break;
    }
    // A skipped comment takes no columns and is not fed to the lexer, so the text after it closes
    // up. When nothing is skipped, '<' goes on as an ordinary character.
    if (b == '<' && docSkipComment(doc, b, nullptr) > 0) continue;
    ++doc->windowCursor;
    // Fed before col moves, so the lexer gets the character's first column. It sees a tab once,
    // and the raw byte rather than the blank shown for it.
    if (lex) lexFeed(lex, b, col, left, end, colours);
    // A tab at column 3 with its next stop at 8 fills columns 3 to 7, of which only those inside
    // the view are stored.
    const int32_t next = b == '\t' ? docTabStop(col) : col + 1;
    for (; col < next; ++col)
      if (col >= left && col < end) docLineBuf[n++] = b == '\t' ? ' ' : shown(b);
  }
  docLineBuf[n] = '\0';
  // Cuts the colour string to the same length as the text.
  if (lex) colours[n] = '\0';
  return n;
}

// Rows of the wrapped view are not coloured: the lexer is ignored and the colour string is left as
// it was.
int docFormatWrapped(TextDoc* doc, int32_t left, int32_t width, int32_t line, int* spanCount,
                     ConSpan* spans, uint8_t blockAttr, LexState*) {
  if (width > docMaxLine) width = docMaxLine;
  if (width < 0) width = 0;
  // Passing true makes a byte block follow the text like a stream, where docFormatText treats it
  // as a rectangle.
  blockSpan(doc, left, width, line, true, blockAttr, spanCount, spans);
  int32_t column = 0, length = 0;
  docReadWrapped(doc, left, width, &column, &length);
  if (length > width) length = width;
  docLineBuf[length] = '\0';
  return length;
}

// Lays out a full row of fixed columns first and lets clipRow cut the view from it. The block is
// not highlighted here.
int docFormatHexDump(TextDoc* doc, int32_t left, int32_t width, int32_t, int* spanCount, ConSpan*,
                     uint8_t, LexState*) {
  *spanCount = 0;
  // The offset takes 10 columns and each byte 3, so 16 bytes end at column 58 and 8 bytes at 34.
  // Width 58 is thus the least that shows all 16 in hex; the characters start one column further
  // on and need 75 columns in all.
  const int perRow = width >= 58 ? 16 : 8;
  const int charsAt = perRow == 16 ? 58 : 34;
  // Must be taken before docReadBytes, which moves the position on.
  const int32_t offset = docPos(doc);
  char bytes[16];
  const int32_t got = docReadBytes(doc, bytes, perRow);
  if (got <= 0) {
    docLineBuf[0] = '\0';
    return 0;
  }
  char row[128];
  // The blanks keep the characters in their columns when the last row is short.
  std::memset(row, ' ', sizeof row);
  char head[16];
  std::snprintf(head, sizeof head, "%08X  ", static_cast<unsigned>(offset));
  // Copies the eight digits and two blanks but not the NUL that snprintf put after them.
  std::memcpy(row, head, 10);
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < got; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char* at = row + 10 + 3 * i;
    at[0] = kDigits[b >> 4];
    at[1] = kDigits[b & 15];
    // The dash parts the two halves of a 16-byte row. As an example of the layout, byte 2 with
    // value 0xA7 puts 'A' and '7' at columns 16 and 17 and its character at column 61.
    at[2] = perRow == 16 && i == 7 ? '-' : ' ';
    row[charsAt + 1 + i] = shown(b);
  }
  // The length ends at the last byte's character: 5 bytes in a 16-byte row give 59 + 5 = 64
  // columns.
  return clipRow(row, charsAt + 1 + got, left, width);
}

int docFormatHexRaw(TextDoc* doc, int32_t left, int32_t width, int32_t, int* spanCount, ConSpan*,
                    uint8_t, LexState*) {
  *spanCount = 0;
  if (width > docMaxLine) width = docMaxLine;
  const int32_t offset = docPos(doc);
  // The bytes a row takes follow from the width: 80 columns show 70 bytes after the offset. At 10
  // columns or fewer nothing is read, so the row is empty and the position stays.
  const int32_t want = width > 10 ? width - 10 : 0;
  char row[docMaxLine + 16];
  // Has to come before the read, as its terminating NUL falls on row[10], where the first byte
  // then goes.
  std::snprintf(row, sizeof row, "%08X  ", static_cast<unsigned>(offset));
  const int32_t got = want > 0 ? docReadBytes(doc, row + 10, want) : 0;
  if (got <= 0) {
    docLineBuf[0] = '\0';
    return 0;
  }
  // Works in place after the read, so that clipRow copies no NUL into the finished row.
  for (int32_t i = 0; i < got; ++i) row[10 + i] = shown(static_cast<unsigned char>(row[10 + i]));
  return clipRow(row, 10 + (got > 0 ? got : 0), left, width);
}
