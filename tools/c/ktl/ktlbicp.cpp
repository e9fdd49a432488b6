/*
 * Converts the caller's first argument between code pages and returns the result as text. The
 * public functions at the end just pick a converter or a page: the ANSI/OEM pair goes through
 * byteForByte, the four UTF-8 ones through toUtf8 and fromUtf8. Input that is no text, or that
 * raises a KTException in the UTF-8 paths, ends as "" rather than as an error.
 */
#include "ktl/ktlbicp.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/codepage.h"
#include "core/ktexception.h"
#include "files/fssysname.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlstate.h"

namespace {

void byteForByte(char* (*convert)(char*, const char*, size_t)) {
  const char* text = ktlArgText(0);
  if (!text) {
    ktlRetText("");
    return;
  }
  const ScriptThreadState* st = ktlThreadState();
  // Without a thread state the flag counts as unset and the text is converted.
  if (st && st->noForcedCpConversion && !ktlArgBool(1, false)) {
    ktlRetText(text);
    return;
  }
  std::string out(std::strlen(text), '\0');
  convert(out.data(), text, out.size());
  ktlRetText(out.c_str());
}

void toUtf8(CodePageId cp) {
  const char* text = ktlArgText(0);
  try {
    ktlRetText(text && *text ? fsCpToUtf8(text, cp).c_str() : "");
  } catch (const KTException&) {
    ktlRetText("");
  }
}

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, surrogates or values past U+10FFFF.
bool wellFormed(const unsigned char* p) {
  while (*p) {
    const unsigned c = *p++;
    int more = 0;
    uint32_t v = 0, least = 0;
    if (c < 0x80) continue;
    if ((c & 0xE0) == 0xC0) {
      more = 1, v = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, v = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, v = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // The closing zero byte fails the continuation test, so a sequence cut short by the end of the
    // text is refused before p passes it.
    for (; more > 0; --more, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
      v = (v << 6) | (*p & 0x3F);
    }
    // The bytes C0 AF decode to 0x2F, which is below the least value 0x80 of a two-byte form, and
    // are refused.
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  }
  return true;
}

void fromUtf8(CodePageId cp) {
  const char* text = ktlArgText(0);
  if (text && !wellFormed(reinterpret_cast<const unsigned char*>(text))) text = nullptr;
  try {
    ktlRetText(text && *text ? fsUtf8ToCp(text, cp).c_str() : "");
  } catch (const KTException&) {
    ktlRetText("");
  }
}

}  // namespace

void ktlBiAnsiToOem() { byteForByte(cpAnsiToOemBuf); }
void ktlBiOemToAnsi() { byteForByte(cpOemToAnsiBuf); }
void ktlBiAnsiToUtf8() { toUtf8(cpKtAnsi); }
void ktlBiOemToUtf8() { toUtf8(cpKtOem); }
void ktlBiUtf8ToOem() { fromUtf8(cpKtOem); }
void ktlBiUtf8ToAnsi() { fromUtf8(cpKtAnsi); }
