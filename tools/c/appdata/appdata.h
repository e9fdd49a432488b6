// Per-user data of the console programs: the application data folder (one
// folder per company, one below it per program family), the user's
// documents folder, and small files read and written whole under a lock.
//
// The data folder is XDG_DATA_HOME (when absolute), else ~/.local/share;
// folders made here get mode 0700.  The documents folder is
// XDG_DOCUMENTS_DIR of the user-dirs file, else ~/Documents when it exists.
// Path buffers hold appPathMax bytes; paths cross them in the runtime's
// current code page.  No operation says why it failed.
//
// Locks are open-file-description byte-range locks over the file's bytes:
// a reader waits for a writer, a writer fails at once when another holder
// has any byte; they bind only programs that take them the same way.
#pragma once

#include <cstdint>

constexpr int appPathMax = 260;
// The company folder used when the caller names none.
extern const char* const appDefaultCompany;

// The path buffer holding <data folder>/<company>/<subfolder>, all created;
// null for a null path or an empty subfolder, or when a folder cannot be
// made or the path does not fit.
char* appDataDir(char* path, const char* subfolder, const char* company);
// The path buffer holding <data folder>/<company> itself, created; null for
// a null path or when the folder cannot be made or the path does not fit.
char* appCompanyDir(char* path, const char* company);
// The documents folder, or null with an empty buffer.
char* appMyDocumentsDir(char* path);

// 0 with a malloc'ed block (free it with free) holding the whole file and
// its size; -1 with null and 0.
int fileReadLocked(const char* name, void** data, int32_t* size);
// 0 when the whole block was written and the file cut after it; -1
// otherwise, also for a negative size.
int fileWriteLocked(const char* name, const void* data, int32_t size);
