// Value conversions between a client's buffer and the module's ODBC buffer.
//
// Each binding carries one conversion to the database (client value into the
// module's row) and one from the database (module row into the client's
// buffer).  A conversion gets the destination with its length in bytes and
// indicator, and the source with its length and indicator; it writes the
// value and sets the destination indicator: toward ODBC a byte count or
// SQL_NTS, toward the client a byte count (NULLs never reach a conversion).
//
// Texts cross in the suite's 8-bit code pages; the text conversion mode of
// the command (1 ANSI to OEM toward the database, 2 OEM to ANSI, else none)
// is applied on the way.  With null conversion on, empty values travel as the
// suite's one-character markers.
#pragma once

#include <sql.h>

#include <cstdint>

#include "core/codepage.h"

// What the conversions read of their command.
struct ConvContext {
  bool nullConversion = false;
  int32_t textConversion = 0;
  CodePageId codePage = cpKtOem;
  bool isOracle = false;
  bool needLongDataLen = false;  // the driver wants a value's length before its data
};

using BindConverter = void (*)(const ConvContext& cx, void* dst, int32_t dstLength,
                               SQLLEN* dstIndicator, const void* src, int32_t srcLength,
                               const SQLLEN* srcIndicator);

struct ConvPair {
  BindConverter toDatabase = nullptr;
  BindConverter fromDatabase = nullptr;
};

// The client's date and time layouts.
struct ClientDate {
  uint8_t day, month;
  uint16_t year;
};
struct ClientTime {
  uint8_t hundredths, seconds, minutes, hours;
};
struct ClientTimestamp {
  ClientDate date;
  ClientTime time;
};
static_assert(sizeof(ClientDate) == 4 && sizeof(ClientTime) == 4 && sizeof(ClientTimestamp) == 8);

// Bytes of the widest decimal text, "-922337203685477.5808", with its
// terminator (the element holds a right-aligned field of at least 19).
inline constexpr int32_t kDecimalTextSize = 22;
inline constexpr int32_t kNumericTextSize = 48;

namespace conv {
extern const ConvPair plainCopy, binaryCopy, int64Text, uint64Text, decimalNumeric, decimalText,
    numericNumeric, numericText, date, time, timestamp, text, oneChar, oneCharWide, wideTextWide,
    wideTextNarrow, lobMemory, clobMemory, lobAtExecution;
}  // namespace conv

// Thrown by a conversion whose value cannot be represented; the operation
// that moved the value reports it as "Conversion error".
struct ConvFailure {};
