// Macro files captured for a terminal's editor: each is held open for
// reading and writing with writes by others denied, remembered by its
// lower-case full name, and freed with its pending times applied.
//
//   vcsFileAdd (name): true when the file was not captured and now is;
//     false for an empty name, a name without a full form or a file
//     captured already.
//   vcsFileRelease (name): true when it was captured and is now freed.
//   vcsFileState (name): the open handle when captured, -1 when not (or
//     an empty name), 0 when the full name cannot be formed.
//   vcsFileSet (name, access, modification; or none = now): stored for the
//     release when captured, applied at once otherwise; -1 for an empty
//     name, else 0.
//
// vcsCaptureHandler serves request 203 (body: u8 operation, u32 mode, the
// terminal name and its zero, the server name and its zero): 0 capture,
// 1 return (0x100 keeps the capture), 2 release (0x10000 sends no copy),
// 3 find, 100 transfer (mode 1 to the terminal, 0 to the server).  Reply:
// u32 status (0 done, -1 failed, length 4) and its texts.  A server name
// is a base name only (no '/', '\', "..") with ".mac", found along the
// macro path; any other is refused with -1 and nothing touched.  A
// truncated body is refused the same way.  Names arrive in the OEM layout
// and the reply's texts leave in it; between, they are names in the
// current file code page (converted while an ANSI one is current).
//
// vcsAsyncAttachTable () and vcsAsyncDetachTable () nest: the first attach
// registers "VCS_ASYNC_TABLE" with vcsAsyncProc when a terminal is
// present, the matching last detach removes it; a detach without an
// attach does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

bool vcsFileAdd(const char* name);
bool vcsFileRelease(const char* name);
int vcsFileState(const char* name);
int vcsFileSet(const char* name, const int64_t* accessTime, const int64_t* modifyTime);

// The reply's length.
int32_t vcsCaptureHandler(const unsigned char* body, std::size_t size, unsigned char* reply,
                          std::size_t replySize);
bool vcsAsyncAttachTable();
void vcsAsyncDetachTable();
int32_t vcsAsyncProc(int32_t code, const unsigned char* body, std::size_t size,
                     unsigned char* reply, std::size_t replySize);
