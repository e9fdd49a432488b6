// Rows of a document for display: the text of one line from a left column
// and width (NUL shown as a blank, tabs expanded, hidden comments left
// out) with the block's highlight span and, for source files, a colour
// string from a small lexer; one display line of a word-wrapped view; and
// two hex views (a dump of 16 or 8 bytes a row, and the raw bytes).
//
// Every formatter starts at the document's position, which is the row's
// start, and leaves it at the next row's start.  The row goes to docLineBuf
// (NUL-terminated, at most the width); the colour string, one attribute a
// column with kAttrKeep keeping the row's own, to docLineBuf + docMaxLine
// + 1.  Spans are relative to the left column and clipped to the width.
// Answers the row's length.
//
// The lexer starts afresh on every row and paints only tokens that end on
// it; an identifier longer than 126 characters is not painted.
#pragma once

#include <cstdint>

#include "con/conrender.h"
#include "edit/doc/textdoc.h"

// A language: keyword groups (ended by a null list), operator characters,
// and whether '!' is always an operator (else only before '=').
struct SyntaxGroup {
  const char* const* words;  // null-terminated
  int keywordClass;          // 1, 2 or 3
};
struct SyntaxTable {
  const SyntaxGroup* groups;
  const char* operators;
  bool bangAlways;
};
extern const SyntaxTable synMacTable;  // script modules (".mac")
extern const SyntaxTable synCTable;    // C and C++ sources

// Colour indexes of the eight syntax colours.
inline constexpr int kSynClass1 = 0, kSynClass3 = 1, kSynClass2 = 2, kSynNumber = 3,
                     kSynOperator = 4, kSynString = 5, kSynBrace = 6, kSynComment = 7;

// Lexer states.
inline constexpr int kLexNone = 0, kLexIdent = 1, kLexBrace = 2, kLexString = 3,
                     kLexLineComment = 4, kLexBlockComment = 5, kLexNumber = 6, kLexOperator = 7;
inline constexpr int kLexTokenMax = 126;

struct LexState {
  int state;
  int start;   // column of the token's first character
  int length;  // columns of the token
  int spare;   // non-zero: an identifier too long to paint
  char* write;
  char text[kLexTokenMax + 2];  // the last character read, the identifier, NUL
  const SyntaxTable* table;
  const uint8_t* colours;  // 8 attributes by colour index; 0 paints nothing
  uint8_t codePage;
};

void lexSetUp(LexState* state, const SyntaxTable* table, const uint8_t* colours, uint8_t codePage);
void lexReset(LexState* state);
int lexAppend(LexState* state, int c);
// 1 when c ended a token; *consumed says whether c belongs to it.
int lexStep(LexState* state, int c, int column, bool* consumed);
void lexPaint(LexState* state, int left, int end, char* colours);
// Feeds a character at a column (-1: the row's end) until the lexer has
// taken it, painting each token that ends into the row's colours.
void lexFeed(LexState* state, int c, int column, int left, int end, char* colours);
int synKeywordClass(const SyntaxGroup* groups, const char* word, uint8_t codePage);

// The format-line entries.
using DocFormatLine = int (*)(TextDoc* doc, int32_t left, int32_t width, int32_t line,
                              int* spanCount, ConSpan* spans, uint8_t blockAttr, LexState* lex);
int docFormatText(TextDoc* doc, int32_t left, int32_t width, int32_t line, int* spanCount,
                  ConSpan* spans, uint8_t blockAttr, LexState* lex);
int docFormatWrapped(TextDoc* doc, int32_t left, int32_t width, int32_t line, int* spanCount,
                     ConSpan* spans, uint8_t blockAttr, LexState* lex);
int docFormatHexDump(TextDoc* doc, int32_t left, int32_t width, int32_t line, int* spanCount,
                     ConSpan* spans, uint8_t blockAttr, LexState* lex);
int docFormatHexRaw(TextDoc* doc, int32_t left, int32_t width, int32_t line, int* spanCount,
                    ConSpan* spans, uint8_t blockAttr, LexState* lex);

// The colour string of the last row formatted.
inline char* docRowColours() { return docLineBuf + docMaxLine + 1; }
