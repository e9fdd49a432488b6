// TStream: scripts move values, records and arrays through KTCOM byte
// streams (IKtStream), made by ktcomCreateStream or taken from a KTCOM
// object.
//
// TStream(source, modes): an OBJECT source gives its KTCOM object's
// stream; a STRING is a file (searched with ".txt" along the text
// directories, else completed in the first), opened by the mode letters,
// case ignored, the last winning: a append, c create, r read (the
// default), w write; no source makes a memory stream ("MemStream").
// Failures: runtime error 42 "Невозможно создать объект FileStream", or
// "Неправильно заданы параметры" when no stream came.
//
// Write/Read move a value in its native form by type and length;
// WriteVal/ReadVal in the typed form: the value's type code, then INTEGER
// 4 bytes, BIGINT 8, NUMERIC 16, STRING a 32-bit length and the bytes,
// MONEY 8, DOUBLE 8, DATE and TIME 4; another type writes its code alone
// and answers FALSE.  A short read answers FALSE; a text length is checked
// against the bytes left before anything is read.  Write2/Read2 move a
// record (through the record seam below) or an array: byte-mode arrays a
// byte an element, others typed elements.  A stream error is recorded as
// the thread's KTCOM error and fails the method.
#pragma once

#include <cstdint>

#include "com/comstream.h"
#include "ktl/ktcom/ktcom.h"
#include "ktl/ktlvalue.h"

// Copy(source, count) reads a KTCOM object's stream, a TStream's, or the
// COM IStream that the "ktlx" bridge gives for any other object: message
// 84 asks for the provider table of "ktlx", whose comInterface answers 0
// with a counted interface of the id.
struct KtlxProvider {
  int32_t (*comInterface)(void* object, const ComGuid* iid, void** out);
};
inline constexpr const char kKtlxProviderName[] = "ktlx";

// Registers "TStream" with the current module.
void ktlRegisterStreamClass();

// TStreamDoc(source, modes or encoding, ...): text lines through a stream
// in an encoding.  An OBJECT source's stream is read (the encoding and
// the line-end style follow); a file name opens a raw file stream by the
// mode letters (a append, c or w write, r read), the encoding and the
// line-end style following; no source reads an empty memory stream.  The
// encoding defaults to the host's "TXT_ENCODE_OUT" (then "TXT_ENCODE_IN")
// for writing, "TXT_ENCODE_IN" for reading.  WriteLine(text or array,
// count), ReadLine(variable or array, count): with a count n the line
// after the n-th is read but not stored and stays as Str; TRUE when the
// last read got a line.  A failure is the stream's last result, else "I/O
// error: %s", as the KTCOM error.
void ktlRegisterStreamDocClass();

// The KTCOM object behind a script object (a KTCOM wrapper), not counted;
// null for any other object.
IKtObj* strmKtcomObj(void* script);

// The stream of a TStream object, not counted; null for any other object.
IKtStream* ktlStreamOfObject(void* script);
// The byte stream behind a script object, counted: a TStream's, or the
// IKtStream (interface 8) of a KTCOM wrapper's object; null for others.
IKtStream* ktlStreamTake(void* script);

// A script stream's KTCOM stream: ktcomCreateStream for the file (null:
// a memory stream), its name ("MemStream" for memory) into the cell; null
// after runtime error 42 "Невозможно создать объект FileStream" ("KTCOM not
// supported" without an environment).
IKtStream* ktlStreamOpen(const char* path, int32_t mode, bool raw, ScriptValue* name);
// Runtime error 42 "Неправильно заданы параметры".
void ktlStreamBadParameters();
// The stream's dispatch part wrapped by the thread's RCW into out
// (UNDEFINED when there is none).
void ktlStreamWrapInto(IKtStream* s, ScriptValue* out);

// The typed form of one value: true when it all went (false with *err set
// for a stream error, false alone for a type with no typed form).
bool ktlStreamWriteVal(IKtStream* s, const ScriptValue* cell, int32_t* err);
// Reads one typed value into the cell: false at the end, for a truncated
// value or an unknown type byte.
bool ktlStreamReadVal(IKtStream* s, ScriptValue* cell, int32_t* err);

// The record seam: a record object's buffer and length, answered by the
// record bindings for their objects (false for others).
struct KtlStreamRecord {
  void* buffer;
  int32_t length;
};
using KtlStreamRecordFn = bool (*)(void* object, KtlStreamRecord* out);
void ktlStreamSetRecordAccess(KtlStreamRecordFn fn);
