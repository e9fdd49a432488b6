// Files on the remote terminal and the local file services beside them.
//
// A name beginning with "$" names a file on the terminal.  Every terminal
// entry asks whether a terminal is attached before it builds a request; in
// this system none ever is, so each one sets the last error to -3 with the
// name concerned and answers its failure value (-1, 0, false or null) without
// sending anything.  With a terminal link installed (termlink.h) the requests
// go to the module "KTEXTT" with every body zeroed before it is filled.
//
// Names in requests are OEM; with the ANSI code page current (1 or 3) they
// are converted on the way out and back on the way in.  A name that needs
// more than 259 bytes in a request or in a 260-byte field fails whole with
// ENAMETOOLONG as the last error: it is never cut.
//
// Local services work without a terminal: fileCopyLocal copies in 4096-byte
// blocks, untranslated, and gives the target the source's access and
// modification times (at nanoseconds); a failed or stopped copy deletes the
// target.  fileInfoLocal breaks the modification time down in local time
// (zero date and time when that fails).  Sizes of 4 GiB and more are kept in
// a FileInfo as 0xFFFFFFFF; fileInfoLocal64 gives the whole status too.
//
// Progress procedures get (phase, size or name, bytes so far, user data):
// phase 0 before the first block, 1 after each block (a non-zero answer stops
// the copy with -998), 2 at the end, whether the copy worked or not, so a
// window opened at 0 is always closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "dates/dates.h"
#include "files/fsapi.h"

inline constexpr std::size_t kTermNameField = 260;
inline constexpr std::size_t kTermBlockSize = 4096;

// Last-error codes of the terminal services; codes above 0 are errno values.
enum : int32_t {
  kTermErrDeclined = -999,  // the user declined an overwrite; never shown
  kTermErrBreak = -998,     // the progress procedure stopped the copy; never shown
  kTermErrIo = -4,
  kTermErrNoTerminal = -3,
  kTermErrNotFound = -2,
  kTermErrNoMemory = -1,
};

void termSetError(int32_t code, const char* name);
int32_t termLastError();
const char* termLastErrorName();
// The OEM text of the code, null for codes without one (0, -5, -998, -999).
const char* termErrorText(int32_t code);
// The message a caller shows for the last error: null for -998 and -999.
const char* termLastErrorMessage();

struct FileInfo {
  char name[kTermNameField];
  DateRec date;
  TimeRec time;  // hundredths 0
  uint32_t size;
  int64_t atime;  // -1 when not available
  int64_t mtime;
  int64_t ctime;
};

struct FileInfoEx {
  char name[kTermNameField];
  DateRec date;
  TimeRec time;
  uint32_t size;
  uint32_t attrib;
  int64_t atime, mtime, ctime;
};

typedef int (*FileProgressFn)(int phase, intptr_t sizeOrName, int64_t done, void* user);

bool termAttached();

int64_t termCopyToTerminal(const char* local, const char* target, const char* dirList,
                           FileProgressFn progress, void* user, bool share = true);
int64_t termCopyFromTerminal(const char* source, const char* local, const char* dirList,
                             FileProgressFn progress, void* user);
int64_t fileCopyLocal(const char* source, const char* target, const char* dirList,
                      FileProgressFn progress, void* user, bool share = false);
int32_t termCopyOnTerminal(const char* source, const char* target);
int termRenameFile(const char* oldName, const char* newName);
int termMakeDir(const char* name);
int termRemoveDir(const char* name);
int termRemoveFile(const char* name);
int termGetCurDir(char* buffer, std::size_t size);
uint32_t termGetDrives();
bool termIsDirectory(const char* name);
// out holds at least kTermNameField bytes.
char* termFullPath(const char* name, char* out, int32_t* flag);
int32_t termFileInfo(FileInfoEx* out, const char* name, FileInfoEx* second);
int32_t termGetFileInfo(const char* name, FileInfo* out);
// The convenience forms: any output may be null; outName holds
// kTermNameField bytes.
int32_t termGetFileInfo(const char* name, DateRec* date, TimeRec* time, uint32_t* size,
                        char* outName);
int32_t termGetFileInfo(const char* name, DateRec* date, TimeRec* time, int64_t* mtime,
                        char* outName);
int termDirExists(const char* name, int32_t* result);

int fileInfoLocal(const char* name, FileInfo* out);
// The convenience forms, outputs as for termGetFileInfo.
int fileInfoLocal(const char* name, DateRec* date, TimeRec* time, uint32_t* size);
int fileInfoLocal(const char* name, DateRec* date, TimeRec* time, int64_t* mtime);
int fileInfoLocal(const char* name, DateRec* date, TimeRec* time, char* outName);
int fileInfoLocal64(const char* name, FileInfo* out, FsStat64* status);
int fileInfoCompare(const FileInfo* a, const FileInfo* b);
// The file's name and extension, without drive and directory.
std::string pathNormalize(const char* path);
// Past the leading blanks, with the trailing blanks cut off in place.
char* strTrimBlanks(char* text);

// The folder lists and folders sessExpandDirMacros puts in.  The lists are
// ';'-separated; the folders are the tools folders (toolsdirs.h).
void sessSetDirLists(const char* poolDirs, const char* macroDirs);
std::size_t sessExpandDirMacros(char* text, std::size_t size);

// Files captured through the terminal, by their exact canonical names: the
// handle the program holds open on each.
class CapturedFiles {
 public:
  void capture(const std::string& name, int fd);
  // The handle, or -1 when the name is not captured.
  int find(const std::string& name) const;
  void release(const std::string& name);

 private:
  std::map<std::string, int> files_;
};
CapturedFiles& capturedFilesTable();

#pragma pack(push, 1)
struct DeferredCopy {
  uint8_t flag;
  char local[kTermNameField];
  char terminal[kTermNameField];
};
#pragma pack(pop)
static_assert(sizeof(DeferredCopy) == 521);

// Options of the deferred copy: wait mode of the process watch (on by
// default) and removal of the terminal copy after the copy back (off).
void deferredCopySetOptions(bool waitMode, bool removeTerminalCopy);
bool deferredCopyBack(intptr_t process, int flag, const char* command, const char* local,
                      const char* terminal);
void deferredCopyRun(intptr_t process, DeferredCopy* request);
