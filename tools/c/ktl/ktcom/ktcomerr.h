// TKtComErr: the errors of a failed KTCOM call as a script object.
//
// An instance holds the error source (the KTCOM environment the host gave
// with message 121), the call's result code and a copy of the errors the
// source's context recorded: u16 count, then per error code (i32), level
// (i32), u16 length and the text (cut to 2047 characters).  Its methods
// take an index: Count() the errors plus one; index 0 is the call's own
// error (its code, level 2, and the runtime's text for the code), index i
// the copied error i - 1.  Message texts are ANSI when the host answers
// message 48 non-zero (the copied ones converted from OEM).  An index that
// is no INTEGER, or past the errors, gives "" or 0.
//
// ktcomSetError(code) records a failed call: in silent mode, or for code
// 22 (the user's break), the source's errors are cleared, and 22 raises
// error 17; otherwise a TKtComErr becomes the Err value of the thread's
// error object.  ktlShowBridgeError sends message 129 {source, code} for
// the TKtComErr in the error object's Err value.  ktcomShowError (the
// built-in ShowKTCOMError) does nothing for anything but a TKtComErr with
// a source; otherwise, under the source application's lock, it hands the
// copied errors back (application slot 40), sends 129 and leaves the lock
// on every path, also when the host's answer unwinds.
#pragma once

#include <cstdint>

#include "ktl/ktcom/ktcom.h"

struct ScriptValue;
struct TKtlError;

inline constexpr int32_t kKtComErrTextMax = 2047;

// Message 129's data.
struct KtlBridgeErrorReq {
  KtComEnv* source;
  int32_t code;
};

// Registers the class with the current module.
void ktcomRegisterErrClass();
// A new TKtComErr (one reference) over the source's recorded errors, or
// null without a thread state.
void* ktcomErrNew(KtComEnv* source, int32_t code);
// A new TKtComErr over an outside error object (interface 10, read as an
// error list): its environment as the source, its errors copied, its first
// error's code as the code (1 when it holds none); null when the object
// has no interface 10.
void* ktcomErrFromObject(IKtObj* error);
// Whether the cell holds a TKtComErr; its source and code when it does.
bool ktcomErrOf(const ScriptValue* cell, KtComEnv** source, int32_t* code);
// The copied error buffer of a TKtComErr object, or null.
const uint8_t* ktcomErrBuffer(void* object);
void ktlShowBridgeError(const TKtlError* error);
void ktcomShowError(const ScriptValue* err);
