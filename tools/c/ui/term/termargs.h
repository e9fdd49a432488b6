// Argument blocks of the terminal-side services, and the running of a
// service on the terminal.
//
// A TermArgs holds one KTCOM argument block made by the terminal's
// application object for count positions (1..count; position 0 the
// method's result, marked by reference) and the code-page flag its texts
// travel with (ansi: 1251, else 866).  The block is released when the
// holder ends.
//
// termArgBind (block, termApp, count, ansi): a new block; false when there
// is no application object or it makes none.
// termSetOwner (block, position, owner): 1 and 2 go as 32-bit numbers (a
// window of the terminal by number), anything else as an object.
// termPutArg (block, position, fieldType, value): marks the position by
// reference and stores a dictionary field value in its kind: FT_INT16 16-bit,
// FT_INT32 32-bit; the float, double and old money types as a double (the
// 10-byte extended ones converted); FT_DOUBLEM, FT_LDMON, FT_LDMONR,
// FT_DOUBLER 8-byte money and FT_DECIMAL 8-byte decimal, as held; the text
// types as text, FT_CHR a one-character text; FT_UCHR a byte; FT_DATE a
// date; FT_TIME and FT_SHTM a time.  FT_BINARY, FT_NUMERIC and FT_INT64 are
// not passed: false.
// termGetArg (block, position, fieldType, value, size): reads the position
// back into the field by the same kinds (a float narrowed, an extended value
// made again from the double, a text copied into size bytes, FT_CHR its
// first character); the money types are not read back; false when the
// position does not hold the kind.
// termCallCheck (block, position, kind, out): reads a position of the kind
// into out (4 bytes for the numbers, a byte for truth values and bytes, the
// text pointer for texts, the object for objects, 8 bytes for doubles,
// money and decimals) and throws XKTComError ("KTCom exception", the
// block's environment, the failing result) when it cannot.
// termNewService (termApp, className, out): the service class of
// "KTDgSrv" with one reference in out; 0, or the failing result (out null).
// termRunService (block, termApp, className, method): creates the service
// class in "KTDgSrv" (interface 6), invokes the method with the block and
// releases the service; 0 on success.  A message box (method 1) the service
// cannot show goes to the application object's slot 86 with 1 and the
// block, on terminals of version 16 or later; on older ones the run
// answers 3.  Other methods answer the failing call's result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ktl/ktcom/ktcom.h"
#include "ui/term/termlink.h"

struct TermArgs {
  TermArgs() = default;
  TermArgs(const TermArgs&) = delete;
  TermArgs& operator=(const TermArgs&) = delete;
  ~TermArgs();
  IKtArgs* block = nullptr;
  int ansi = 0;
};

inline constexpr const char* kTermServiceModule = "KTDgSrv";
inline constexpr const char* kTermDialogClass = "CKTModalDlgSrv";
inline constexpr const char* kTermIndicatorClass = "CKTIndicatorSrv";
// Terminals older than this offer none of the services.
inline constexpr int32_t kTermServiceVersion = 3;
// Terminals from this version on show message boxes through slot 86.
inline constexpr int32_t kTermMsgBoxFallbackVersion = 16;

bool termArgBind(TermArgs& args, TermApp* termApp, int32_t count, int ansi);
void termSetOwner(TermArgs& args, int32_t position, intptr_t owner);
bool termPutArg(TermArgs& args, int32_t position, int fieldType, const void* value);
bool termGetArg(TermArgs& args, int32_t position, int fieldType, void* value, std::size_t size);
void termCallCheck(TermArgs& args, int32_t position, KtArgType kind, void* out);
int32_t termNewService(TermApp* termApp, const char* className, IKtObj** out);
int32_t termRunService(TermArgs& args, TermApp* termApp, const char* className, int32_t method);

// Typed setters of one position; a null text leaves the position empty.
void termPutText(TermArgs& args, int32_t position, const char* text);
void termPutI32(TermArgs& args, int32_t position, int32_t value);
void termPutU32(TermArgs& args, int32_t position, uint32_t value);
void termPutBool(TermArgs& args, int32_t position, bool value);
