// The built-in extension module "ktexts": script procedures that work with
// the remote terminal's files, clock and scripts, or on the local machine
// when no terminal is attached.
//
// A name beginning with "$" names a file on the terminal; the "$" is dropped
// and the name is the local file when no terminal is present.  Local names
// are searched along the host's file folder (its file context).
//
//   CallRemoteKTL (module, [procedure], parameters...): runs a procedure on
//     the terminal (request 1); nothing without a terminal.  The reply's
//     packed value is the result; a short reply raises error 42
//     "невозможно загрузить ktextt.d32", a failed run "невозможно выполнить
//     макропроцедуру".
//   CopyFile (source, target, [replace: INTEGER/BIGINT], [progress: BOOL],
//     [progress text]): without a replace flag the progress flag is the
//     third parameter; an existing local target is kept unless replacing.
//   RenameFile, RemoveFile, MakeDir, RemoveDir: BOOL.
//   GetCurDir ([terminal: BOOL]): STRING.
//   GetFileInfo (name, out DATE, out TIME, out BIGINT size, out STRING name).
//   ExistDir (name): 0 writable, 1 access denied, 2 any other failure.
//   GetRemoteDate / GetRemoteTime ([terminal only: BOOL]): the terminal's
//     clock (request 113), else the local one; hundredths = ms / 10.
// With them comes the script class TDirList (hostdirlist.h).
//
// Packed values (the script values on the wire): a type byte, then the
// payload of the type; ktextsPack appends one, ktextsUnpack reads one into
// a cell and answers the bytes it took, 0 when the buffer is too short for
// it (a STRING needs its zero).  A list unpacks in reverse order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ktl/ktlvalue.h"

void ktextsPack(std::string& out, const ScriptValue* cell);
std::size_t ktextsUnpack(const unsigned char* data, std::size_t size, ScriptValue* cell);

// The terminal's date and time words (either output may be null): true
// when the date or the time was obtained.  localDateTime fills them from
// the local clock.
bool termDateTime(uint32_t* date, uint32_t* time);
void localDateTime(uint32_t* date, uint32_t* time);

// The terminal's environment (request 112): termSetVar sends "name=value"
// (the name alone without a value) and answers the terminal's result, -2
// without a reply, -1 for an empty name; termGetVar copies a found value
// into the buffer (cut to size - 1 bytes and ended) and answers its
// length, else 0.
int32_t termSetVar(const char* name, const char* value);
int32_t termGetVar(const char* name, char* buffer, std::size_t size);

// Host messages 149 and 150 with a remote terminal (requests 206, 207):
// the locale text into the buffer (cut to size - 1 and ended) answering 1,
// and the language id when positive; 0 otherwise or without one.
int32_t ktextsLocaleInfo(int32_t locale, int32_t item, char* buffer, int32_t size);
int32_t ktextsLangId(int32_t language);

// Lists "ktexts" with the interpreter's built-in extension modules.
void ktextsRegister();
