// Case, case-blind comparison, search and letter tests of 8-bit text by
// code-page selector.  Each call takes one of three paths:
// - wide, when cpmapper is bound: through UTF-16 with the record's
//   conversions and locale and the platform's wide case functions
//   (characters below 127 keep the plain ASCII rule);
// - ANSI, unbound with selector 1 or 3 (or any byte above 3): the
//   platform's ANSI character functions;
// - OEM, unbound with selector 0 or 2: the runtime's own CP866 rules.
// Only the low byte of the selector counts.  The ...Def forms use selector 0.
// Comparisons answer negative, 0 or positive (the wide compare -2 when the
// platform compare fails); searches return a pointer into the text, the
// text itself for an empty wanted text, null when not found.  The n forms
// stop at the terminator or after n characters, whichever comes first.
#pragma once

#include <cstddef>

#include "core/codepage.h"

int cpToUpper(int ch, CodePageId id);
int cpToLower(int ch, CodePageId id);
int cpStrICmp(const char* a, const char* b, CodePageId id);
int cpStrNICmp(const char* a, const char* b, size_t n, CodePageId id);
const char* cpStrIStr(const char* text, const char* wanted, CodePageId id);
char* cpStrUpr(char* s, CodePageId id);
char* cpStrNUpr(char* s, size_t n, CodePageId id);
char* cpStrLwr(char* s, CodePageId id);
char* cpStrNLwr(char* s, size_t n, CodePageId id);
// National letters (and, on the wide path, every letter the platform knows).
bool cpIsLetter(int ch, CodePageId id);
// Identifier characters: a Latin letter, a national letter or '_' to start;
// digits too after the start.
bool cpIsIdentStart(int ch, CodePageId id);
bool cpIsIdentChar(int ch, CodePageId id);

inline int cpToUpperDef(int ch) { return cpToUpper(ch, cpKtOem); }
inline int cpToLowerDef(int ch) { return cpToLower(ch, cpKtOem); }
inline int cpStrICmpDef(const char* a, const char* b) { return cpStrICmp(a, b, cpKtOem); }
inline int cpStrNICmpDef(const char* a, const char* b, size_t n) {
  return cpStrNICmp(a, b, n, cpKtOem);
}
inline const char* cpStrIStrDef(const char* text, const char* wanted) {
  return cpStrIStr(text, wanted, cpKtOem);
}
inline char* cpStrUprDef(char* s) { return cpStrUpr(s, cpKtOem); }
inline char* cpStrNUprDef(char* s, size_t n) { return cpStrNUpr(s, n, cpKtOem); }
inline char* cpStrLwrDef(char* s) { return cpStrLwr(s, cpKtOem); }
inline char* cpStrNLwrDef(char* s, size_t n) { return cpStrNLwr(s, n, cpKtOem); }
inline bool cpIsIdentStartDef(int ch) { return cpIsIdentStart(ch, cpKtOem); }
inline bool cpIsIdentCharDef(int ch) { return cpIsIdentChar(ch, cpKtOem); }
