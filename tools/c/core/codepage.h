// Code pages of the runtime.  A CodePageId of 0 to 3 is a selector (ktoem,
// ktansi, lcoem, lcansi) that the process-wide code-page record maps to a
// code page; any other value is a code page used unchanged.  Until cpmapper
// is bound (cpbinding.h) the record maps the selectors to 866, 1251, 866,
// 1251 and converts through the platform layer; bound, 0 and 1 become
// cpmapper's own OEM and ANSI layouts.
//
// cpToWide and cpFromWide return what the record's functions return: units
// or bytes written, the size needed when the output size is 0, 0 on failure.
// cpConvert never reports: a failed conversion leaves the destination as the
// conversion left it.  The ANSI/OEM functions return the destination, which
// may be the source itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cpmapperintf.h"

using CodePageId = uint32_t;

inline constexpr CodePageId cpKtOem = 0;
inline constexpr CodePageId cpKtAnsi = 1;
inline constexpr CodePageId cpLcOem = 2;
inline constexpr CodePageId cpLcAnsi = 3;

// The record now in force (read-only for callers).
const CpMapperInterface& cpRecord();
// The code page a CodePageId stands for under the current record.
uint32_t cpMapId(CodePageId id);
// Changes each time a record is installed or the default restored, so a
// cache of conversions can tell that its answers may have changed.
uint32_t cpRecordGeneration();

CodePageId cpGetCurrent();
CodePageId cpSetCurrent(CodePageId id);

int cpToWide(char16_t* dst, int dstSize, const char* src, int srcLen, CodePageId id);
int cpFromWide(char* dst, int dstSize, const char16_t* src, int srcLen, CodePageId id);
char* cpConvert(CodePageId target, char* dst, int dstSize, CodePageId source, const char* src,
                int srcLen);

char* cpAnsiToOem(char* dst, const char* src);
char* cpOemToAnsi(char* dst, const char* src);
char* cpAnsiToOemBuf(char* dst, const char* src, size_t n);
char* cpOemToAnsiBuf(char* dst, const char* src, size_t n);

// Sets the calling thread's locale to the user default.  Every thread here
// works in the one locale of the code-page record (0x0419), which is the user
// default, so there is nothing a thread could have changed.
void cpSetThreadLocale();

// The platform code: 4, the NT family, on which the wide paths run.
int sysPlatformId();
// 2 for every platform but Win32s.
int sysPlatformFamily();
