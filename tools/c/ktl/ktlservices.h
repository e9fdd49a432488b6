// Small services the whole interpreter uses: memory with the interpreter's
// out-of-memory rule, the file search along directory lists, the script
// language's character classes, in-place text trimming and justification,
// case functions of the suite's OEM code page, trace lines and the current
// source file.
//
// Memory: blocks are zeroed; a request of 0 bytes gets one byte.  A failed
// allocation sends host message 15 (when a thread state exists); ktlAlloc
// then answers null, ktlAllocOrThrow throws to the innermost trap with code
// 1, or, outside every trap, logs the failure and throws std::bad_alloc to
// its native caller.  While the state's arena flag is set, the arena forms
// take their blocks from the compiler's arena, which frees them all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ScriptThreadState;

void* ktlAlloc(size_t n);
void* ktlAllocOrThrow(size_t n);
void ktlFree(void* block);
void* ktlAllocArena(size_t n, bool useArena);
void* ktlAllocArenaOrThrow(size_t n);
void ktlFreeArena(void* block, bool useArena);
void ktlFreeArena(void* block);

// The compiler's arena of a state: blocks of the state's arena block size
// (4096 bytes when it is 0; a larger request gets a block of its own); a
// request is rounded up to 16 bytes and cut, zeroed, from the end of the
// free room of the first block that has it.  Null when memory is short.
// Drop frees every block at once (the records of every module compiled
// in the arena: release those modules first).
void* ktlArenaAlloc(ScriptThreadState* state, size_t n);
void ktlArenaDrop(ScriptThreadState* state);

// The name along the ';'-list with the default extension (fsSearchPath):
// 1 and the full name in out when a candidate exists on disk, else 0.
// ktlFindFileHost (sys/ktlhost.h) is the same search asking the host first.
int ktlFindFile(std::string& out, const char* name, const char* dirList, const char* defExt,
                bool tryBareName);

// Whether the path names a regular file.
bool ktlIsFile(const std::string& path);
// The file of that name in the directory (the name may hold directories
// of its own), else one whose last part matches it in any case; "" when
// neither exists.
std::string ktlFileInDir(const std::string& dir, const std::string& file);
// The file found so in the first directory of a ';' list that holds it (a
// backslash read as '/'; with absoluteOnly relative entries are skipped); "".
std::string ktlFindInDirList(const char* list, const std::string& file, bool absoluteOnly);

// Character classes of the suite's OEM code page.
inline bool ktlIsCyrillic(int c) {
  c &= 0xFF;
  return (c >= 128 && c <= 175) || (c >= 224 && c <= 247);
}
inline bool ktlIsIdentChar(int c) {
  c &= 0xFF;
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || ktlIsCyrillic(c);
}
inline bool ktlIsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool ktlIsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// In place; null and empty texts are left alone.  Left trimming removes
// blanks and tabs; right trimming also line feeds and carriage returns.
char* ktlTrimLeft(char* text);
char* ktlTrimRight(char* text);
char* ktlTrim(char* text);
// Trailing blanks dropped, the rest right-aligned in n - 1 characters, or
// n - 1 '*' when it does not fit.  text holds at least n bytes.
char* ktlRightJustify(char* text, int n);
// "'" after every third digit of the integral part, counted from its right
// end; the integral part ends before the first '.', else before the first
// '-', else at the end, and the run stops at the first non-digit.
void ktlThousands(std::string& text);

int ktlStrICmp(const char* a, const char* b);
char* ktlStrUpr(char* text);
char* ktlStrLwr(char* text);
char* ktlStrNUpr(char* text, size_t n);
char* ktlStrNLwr(char* text, size_t n);

// A trace line of the state's channel with the text in single quotes;
// 1 when the state has no channel (nothing written), else 0.
int ktlTraceWrite(ScriptThreadState* state, const char* file, int line, const char* group,
                  const char* op, int level, const char* text);

// The file name of the running statement's module, else of the first
// loaded module; null when none is loaded.  line gets the statement's line
// (-1 while the statement positions are not kept).
const char* ktlCurSourceFile(ScriptThreadState* state, int32_t* line);
