// Compiled module files (".ktm", "P-code" in the messages): a module's
// symbols and its statement and expression records as the parser built
// them, pointers replaced by indexes (ktlpcodefmt.h has the layout).
// Reading a file rebuilds the same records compiling the source builds.
//
// Writing: a module marked with flag 0x40 gets its file beside its source
// (or in the first directory of the compiled-module setting) when the
// host's mode (message 72) is 1002 or 1003.  The file is made in the
// target directory as a new file, synced and renamed over the target, so a
// failed write leaves no file and the old one intact; a link is never
// followed.  The host hears 96 with the path, 97 with a pointer to the
// success byte and notes (73) "(P-Code) ...".  A module the format cannot
// hold (a format flag above 16 bits, a width beyond 16 or a precision
// beyond 8 signed bits, more than 32,767 strings or references) gets no
// file: a failure note, and it runs from its source.
//
// Reading trusts nothing in the file: every record is decoded through a
// bounds-checked cursor; runtime errors 66 (open, short read, a name over
// 260 bytes), 67 (signature, version, any record the format does not
// allow), 68 (memory), 69 (an index out of range) and 70 (a reference that
// does not resolve) end the read, which passes the failure on with trap 1.
// A file that cannot be opened because access is denied is a silent
// false.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScriptModule;
struct ScriptSymbol;
struct PcodeCtx;

// Messages 105 and 106 bracket a generation run of the hosts.
inline constexpr int kMsgPcodeGenStart = 105;
inline constexpr int kMsgPcodeGenEnd = 106;
// Host modes of message 72.
inline constexpr int kPcodeModeWrite = 1002;
inline constexpr int kPcodeModeWriteQuiet = 1003;
inline constexpr int kPcodeModeNoTimes = 1004;

inline constexpr size_t kPcodeMsgBufSize = 2048;
inline constexpr size_t kPcodeNameBufSize = 520;
inline constexpr size_t kPcodeNoteSize = 340;

// The context of one thread state (made and freed with it): the writer's
// lists and the reader's tables, a 2048-byte message buffer.  The state's
// 520-byte name buffer is made and freed with it.
PcodeCtx* ktlPcodeCtxNew();
void ktlPcodeCtxFree(PcodeCtx* ctx);

// The hosts' generation entry: 105, ktlPcodeWriteAll under a trap, 106.
bool ktlPcodeGenerate(PcodeCtx* ctx);
// Writes every module of the state's list marked for generation.
bool ktlPcodeWriteAll(PcodeCtx* ctx);
// One module with a fresh context borrowing ctx's message buffer; the
// guarded form answers false when ctx is null or the trap fires.
bool ktlPcodeWriteOne(PcodeCtx* ctx, ScriptModule* module);
bool ktlPcodeWriteGuarded(PcodeCtx* ctx, ScriptModule* module);
// The per-module step of a module list walk: always 0.
struct PcodeJob {
  uint8_t generated;
  PcodeCtx* ctx;
  uint8_t success;
};
int ktlPcodeWriteModule(ScriptModule* module, PcodeJob* job);

// What a read serves: the file's path, a reader over the open file (read
// answers nonzero when exactly count bytes were read) and its close.  The
// read fills in the open file and the new module; the request closes the
// file (ktlPcodeRequestClose).  With null read and close functions the
// file is read through stdio.
struct PcodeRequest {
  const char* path;
  void* file;
  int (*read)(void* file, void* buffer, size_t count);
  void (*close)(void* file);
  ScriptModule* module;
};
void ktlPcodeRequestClose(PcodeRequest* request);
// Reads one compiled file into a new module record of the state's list
// (name and secondName as module creation takes them).  False with no
// error when access is denied or host message 38 vetoes the module; every
// other failure is a runtime error passed on as trap 1.
bool ktlPcodeRead(PcodeCtx* ctx, const char* name, const char* secondName, PcodeRequest* request);

// Sends the format filled with text (empty for null), at most 339
// characters, as host message 73.
void ktlPcodeNote(const char* format, const char* text);
// "%s " after at most 75 characters of message, filled with name, as
// message 73; then leaves through the innermost trap with code 2.
void ktlPcodeFail(const char* message, const char* name);

// The writer's string and reference numbering of ctx.
int16_t ktlPcodeStrIndex(PcodeCtx* ctx, const char* text, const char* spelling);
int16_t ktlPcodeRefIndex(PcodeCtx* ctx, ScriptSymbol* symbol);
