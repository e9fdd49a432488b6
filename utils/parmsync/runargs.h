// The seven argument texts of a run, in the buffers the updater has always
// kept them in (259 characters, the connect string 262), and the checks
// that every one of them passes before the run connects or writes.
//
// The user and both schemas end up inside statements and the password
// inside the client's connect command, so each is held to what those
// places take: the user and the schemas are Oracle simple identifiers (an
// ASCII letter, then letters, digits, '_', '$' and '#', at most 128 bytes);
// the password holds no '"'; neither it nor the connect string holds a
// control character (CR, LF, tab, ESC, DEL...), so none of them can start a
// line of its own in the client's input.  A null text is empty.
#pragma once

#include <string_view>

struct RunArgs {
  char user[260];
  char password[260];
  char connect[263];
  char target[260];
  char scriptFolder[260];
  char workFolder[260];
  char dist[260];
};

RunArgs& Args();

// Copies the texts into Args(); answers the name of the first argument
// that fails its check (UTF-8), or null.  A text that does not fit its
// buffer is not copied.
const char* CopyRunArgs(const char* user, const char* password, const char* connect,
                        const char* target, const char* scriptFolder, const char* workFolder,
                        const char* dist);
// Whether the connect string is one word of the Oracle client's CONNECT
// command: no blank (after which the client would read more words, "AS
// SYSDBA" among them) and no '"'.  Checked only when that client runs.
bool IsClientConnectWord(std::string_view connect);
// The target schema in ASCII upper case.
void UpperCaseTarget();
// Wipes every buffer; nothing of a password stays after the run.
void WipeRunArgs();
