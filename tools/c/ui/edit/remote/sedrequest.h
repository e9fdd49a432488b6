// The bodies of the editor requests to the terminal's extension module
// "KTEXTT", built and read by pure functions (all integers little-endian).
//
// Procedure 202, a remote editor operation: byte 0 the operation, bytes 1-4
// the argument (i32), bytes 5-8 the binding handle (u32), then the text
// with its NUL (one NUL when empty) and, for operation 9 only, a second
// text with its NUL.  The reply of an operation is good when it holds more
// than 3 bytes and its first i32 is 0; operation 0 then has the new
// handle in bytes 4-7 and operation 7 the file name from byte 4 (up to a
// NUL or the reply's end).
//
// Procedure 201, the edit manager: byte 0 the kind, bytes 1-4 an i32, then
// texts with their NULs.  Kind 1 starts (flags: 1 the run menu, 4 a macro
// path follows, 0x1000 no remote terminal; the application name; the
// macro path when flag 4), 2 stops, 3 asks the form designer's handle (the
// reply's first i32).  Asynchronous 201 requests from the terminal carry a
// kind character ('d', 'e', 'f'), an i32 and a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "edit/remote/sedlib.h"

inline constexpr int32_t kSedRequestProc = 202;
inline constexpr int32_t kEdmRequestProc = 201;
inline constexpr const char* kEditorModule = "KTEXTT";

std::string sedRequestBody(int op, int32_t argument, uint32_t handle, const char* text,
                           const char* text2);

struct SedRequest {
  int op = 0;
  int32_t argument = 0;
  uint32_t handle = 0;
  std::string text, text2;
};
// False when the body is shorter than its fields or a text has no NUL.
bool sedRequestParse(const void* body, std::size_t size, SedRequest* request);

// Whether the reply of the operation is good; its handle or name into the
// answer (may be null).
bool sedReplyParse(int op, const void* reply, std::size_t size, SedAnswer* answer);

inline constexpr int kEdmStart = 1, kEdmStop = 2, kEdmDesignerHandle = 3;
inline constexpr int32_t kEdmRunMenu = 1, kEdmMacroPath = 4, kEdmNoRemoteTerminal = 0x1000;

// Kind 1 with its texts (the macro path only with kEdmMacroPath); other
// kinds the kind and the i32 alone.
std::string edmRequestBody(int kind, int32_t value, const char* appName, const char* macroPath);
// A kind 1 or 2 reply is good with more than 3 bytes and a first i32 of 0;
// kind 3 answers its first i32 (false when 3 bytes or less).
bool edmReplyParse(int kind, const void* reply, std::size_t size, int32_t* value);

struct EdmAsyncRequest {
  char kind = 0;
  int32_t value = 0;
  std::string text;
};
// An asynchronous request from the terminal: the kind character, the i32,
// the text (an absent text is empty; a text without its NUL is refused).
bool edmAsyncParse(const void* body, std::size_t size, EdmAsyncRequest* request);

// Sends a body to "KTEXTT" as the procedure and copies the reply; false
// when the channel gives no request or no reply.
bool edTermRequest(int32_t procedure, const std::string& body, std::string* reply);

// The little-endian i32 at p.
int32_t sedGetI32(const unsigned char* p);
void sedPutI32(unsigned char* p, int32_t value);
