// The lexer of the script language: one per compiler session, hung on the
// current thread state by ktlLexBegin and freed by ktlLexEnd.  A reader
// the host supplies (message 7) delivers the source one character at a
// time; readers deliver a line end (CR LF, or a lone CR) as one LF.
//
// Positions: lines count from 1, columns from 0, a tab moves the column
// to the next multiple of 8; the running offset counts a LF as two, so it
// equals the byte offset of the CR LF form of the text.
//
// Tokens are the parser's codes (kTok...); constants leave their value in
// the lexer's value cell, which owns what it holds (a counted text, a
// pooled NUMERIC payload).  Lexical errors are compile errors raised at
// the token's start (comments and strings: at their start); the lexer
// goes on with the token it has.  Fixed buffers (token texts of 255
// characters, strings and template lines of 2046 and 2047) are never
// written past: what does not fit is reported with the errors below.
//
// While a compile position (ScriptCompilePos, ktlerror.h) is the state's
// compiler session, the lexer keeps its current and previous token and
// the current token's text there.
#pragma once

#include <cstdint>

#include "ktl/ktlvalue.h"

struct ScriptThreadState;

// Token codes.
enum : int32_t {
  kTokNone = 0,
  kTokInvalid = 1,
  kTokIdent = 2,
  kTokNumber = 3,
  kTokString = 4,
  kTokLParen = 5,
  kTokRParen = 6,
  kTokComma = 7,
  kTokSemicolon = 8,
  kTokMacro = 9,
  kTokKwEnd = 10,  // the keyword END (kTokEnd is the end of the text)
  kTokIf = 11,
  kTokElif = 12,
  kTokElse = 13,
  kTokWhile = 14,
  kTokPlus = 15,
  kTokMinus = 16,
  kTokAssign = 17,
  kTokAt = 18,
  kTokStar = 19,
  kTokSlash = 20,
  kTokLBracket = 21,
  kTokRBracket = 22,
  kTokEq = 23,
  kTokNe = 24,
  kTokClass = 25,
  kTokWith = 26,
  kTokLt = 27,
  kTokGt = 28,
  kTokLe = 29,
  kTokGe = 30,
  kTokAnd = 31,
  kTokOr = 32,
  kTokReturn = 33,
  kTokNot = 34,
  kTokColon = 35,
  kTokDot = 36,
  kTokFile = 37,
  kTokImport = 38,
  kTokListSep = 39,
  kTokRecord = 40,
  kTokVar = 41,
  kTokConst = 42,
  kTokArray = 43,
  kTokOnError = 44,
  kTokLocal = 45,
  kTokPrivate = 46,
  kTokFor = 47,
  kTokCpDos = 48,
  kTokCpWin = 49,
  kTokBreak = 50,
  kTokContinue = 51,
  // The options of file declarations, keywords only while they are read.
  kTokNormal = 53,
  kTokKey = 54,
  kTokTxt = 55,
  kTokMem = 56,
  kTokAppend = 57,
  kTokWrite = 58,
  kTokSort = 59,
  kTokDbf = 60,
  kTokDialog = 61,
  kTokBtr = 62,
  kTokBlob = 63,
  kTokEnd = 64,
};

// The character a reader may deliver for the list separator.
inline constexpr int kLexListSepChar = -10;

struct ScriptKeyword {
  const char* text;  // upper case
  int32_t token;
};

using ScriptLexReader = int (*)(intptr_t data);  // 0 to 255, -1 at the end
using ScriptLexCodePageFn = void (*)(int ansi, intptr_t data);

// Data of message 7: the host may fill it; a nonzero answer refuses.
struct ScriptLexSource {
  ScriptLexReader reader;
  const ScriptKeyword* keywords;
  int32_t keywordCount;
  intptr_t readerData;
  ScriptLexCodePageFn codePage;
};

inline constexpr int kMsgLexSource = 7;
inline constexpr int kMsgNewLine = 3;
inline constexpr int kLexKeywordCount = 37;
inline constexpr int kLexOptionWords = 11;
inline constexpr int kLexTextSize = 256;
inline constexpr int kLexStringSize = 2048;

// The built-in keyword table (37 rows, the 11 file options last).
const ScriptKeyword* ktlKeywords();

// A saved position (no token text or value).
struct ScriptLexPos {
  int32_t line, column, current, pushed;
  int32_t token, tokenLine, tokenColumn;
  int32_t endLine, endColumn, prevEndLine, prevEndColumn;
  ScriptLexReader reader;
  intptr_t readerData;
  int32_t statementOffset, offset, tokenOffset, tokenEndOffset, prevTokenEndOffset;
  int32_t codePageFlag;
  ScriptLexCodePageFn codePage;
  // Where the reader stands: the next character's line, column and offset,
  // a line feed pending, and where a pushed-back character was read.
  int32_t readLine, readColumn, readOffset, newLinePending;
  int32_t pushedLine, pushedColumn, pushedOffset;
};

struct ScriptLexer {
  int32_t token;
  char text[kLexTextSize];
  char upper[kLexTextSize];
  ScriptValue value;
  int32_t templateDepth;
  char strBuf[kLexStringSize];
  ScriptLexSource source;
  int32_t commentDepth;
  ScriptLexPos pos;
  ScriptThreadState* state;
};

bool ktlLexBegin();
int ktlLexEnd();
ScriptLexer* ktlLexer();
void ktlSetStartLine(int32_t line);
void ktlSetStartPos(int32_t line, int32_t column);
int32_t ktlLexStart();
int32_t ktlLexNext();
void ktlLexExpect(int32_t code);
// Sets are zero-terminated arrays of codes, or null.  False once the text
// has ended.
bool ktlLexSync(const int32_t* set1, const int32_t* set2, const int32_t* set3);
bool ktlLexTokenIn(const int32_t* set);
bool ktlTokenInSet(const int32_t* set, int32_t code);
int ktlLexNextChar();
// One raw line of an output template (the caller has set the template
// depth to 1 and the current character to a blank): the characters up to
// the line feed or the "]" that closes the template, those left of
// startColumn dropped, blanks widened to keep the columns (the first
// measured from prevColumn).  The line in the string buffer, or null for
// none: after the closing "]" (the lexer then stands on the next
// character), and after error 22 (end of text) or 75 (a line over 2047
// characters), both at the token's start.
const char* ktlLexTemplateLine(int32_t startColumn, int32_t prevColumn);
void ktlLexSetCodePage(int mode);
void ktlLexGetSource(ScriptLexSource* out);
void ktlLexSetSource(const ScriptLexSource* in);
void ktlLexSavePos(ScriptLexPos* out);
void ktlLexRestorePos(const ScriptLexPos* in);
// The number of active keyword rows (26, or 37 inside file options).
void ktlLexSetKeywordCount(int32_t count);
// Raises a compile error at (line, column): the position the error's kind
// reads is set for the raise and put back; kinds that name the token name
// the current one.
void ktlLexRaiseAt(int32_t code, int32_t line, int32_t column, const char* text = "");
// The same at the current token's start.
void ktlLexRaiseHere(int32_t code, const char* text = "");
