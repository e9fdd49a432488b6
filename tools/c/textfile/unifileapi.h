// The plain function interface over TUniFile.  Every function accepts a null
// file and then answers the value named in brackets.  uniFileOpen... create
// the file object with a 2048-byte buffer and return null (deleting it) when
// the open fails; the error output, when given, receives the errno of a
// failed open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textfile/unifile.h"

TUniFile* uniFileOpenEx(const char* name, int32_t mode, TextEncoding encoding,
                        CodePageId programCodePage, bool denyWrite, int32_t eolStyle, int* err);
TUniFile* uniFileOpenLE(const char* name, int32_t mode, TextEncoding encoding,
                        CodePageId programCodePage, bool denyWrite, int32_t eolStyle);
TUniFile* uniFileOpen(const char* name, int32_t mode, TextEncoding encoding,
                      CodePageId programCodePage, bool denyWrite);
TUniFile* uniFileOpenErr(const char* name, int32_t mode, TextEncoding encoding,
                         CodePageId programCodePage, bool denyWrite, int* err);
// Writes what is pending, closes and deletes; true when everything was
// written [false].
bool uniFileClose(TUniFile* f);

// "ktansi" 1, "lcoem" 2, "lcansi" 3, "utf8" 4, "utf16le" 5, "utf16be" 6,
// exactly; anything else, "ktoem" and null included, 0.
TextEncoding uniFileEncodingByName(const char* name);
TextEncoding uniFileGetEncoding(TUniFile* f);  // [0]
// Changes the encoding unless a mark already made it a Unicode one.
void uniFileSetEncoding(TUniFile* f, TextEncoding encoding);
bool uniFileError(TUniFile* f);            // [true]
int uniFileHandle(TUniFile* f);            // [-1]
bool uniFileSetRaw(TUniFile* f, bool on);  // the previous flag [false]
void uniFileUngetc(TUniFile* f, int ch);

int uniFileGetc(TUniFile* f);  // 0 to 255, -1 at the end or on error [-1]
int32_t uniFileRead(TUniFile* f, char* buffer, int32_t n);  // [-1]
char* uniFileGets(TUniFile* f);                             // [null]
char* uniFileLineBuffer(TUniFile* f, size_t n);             // [null]

bool uniFilePutc(TUniFile* f, int ch);                           // [false]
int32_t uniFileWrite(TUniFile* f, const char* text, int32_t n);  // [-1]
bool uniFilePuts(TUniFile* f, const char* text);                 // [false]
bool uniFilePrint(TUniFile* f, const char* format, ...)
    __attribute__((format(printf, 2, 3)));  // [false]
bool uniFilePrintLn(TUniFile* f, const char* format, ...)
    __attribute__((format(printf, 2, 3)));  // [false]
int uniFilePrintf(TUniFile* f, const char* format, ...)
    __attribute__((format(printf, 2, 3)));  // the length or -1 [-1]

bool uniFileFlush(TUniFile* f);                            // [false]
bool uniFileRewind(TUniFile* f);                           // [false]
bool uniFileTruncate(TUniFile* f, TextEncoding encoding);  // [false]
