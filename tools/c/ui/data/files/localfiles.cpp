// Local file information, name helpers, the folder macros, the captured
// files and the deferred copy back of a file edited on the terminal.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "data/files/termbody.h"
#include "data/files/termfiles.h"
#include "files/fsname.h"
#include "ktl/datecompare.h"
#include "money/cp866lit.h"
#include "ui/app/procwatch.h"
#include "ui/dialog/msgboxes.h"
#include "ui/tools/toolsdirs.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

// Copies the name with its terminator into a field of kTermNameField bytes; a name that does not
// fit is reported and leaves the field as it was.
bool putName(char* field, const std::string& name) {
  if (name.size() >= kTermNameField) {
    errno = ENAMETOOLONG;
    termSetError(ENAMETOOLONG, name.c_str());
    return false;
  }
  std::memcpy(field, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

// Every failure leaves out all zero, since the name is checked before any other field is set, and
// status is written only on success.
int fileInfoLocal64(const char* name, FileInfo* out, FsStat64* status) {
  *out = {};
  FsStat64 st{};
  if (!name || fsStat64(name, &st) != 0) return -1;
  char* full = fsFullPath(nullptr, name, 0);
  if (!full) return -1;
  const bool fits = putName(out->name, full);
  std::free(full);
  if (!fits) return -1;
  termBreakDown(st.mtime, &out->date, &out->time);
  out->size = st.size >= int64_t{0xFFFFFFFF} ? 0xFFFFFFFFu : static_cast<uint32_t>(st.size);
  out->atime = st.atime;
  out->mtime = st.mtime;
  out->ctime = st.ctime;
  if (status) *status = st;
  return 0;
}

int fileInfoLocal(const char* name, FileInfo* out) { return fileInfoLocal64(name, out, nullptr); }

// Copies info out whatever get returned, so get has to fill it on failure too, as fileInfoLocal
// does by zeroing it first. outName needs room for kTermNameField bytes.
int32_t fileInfoVia(int32_t (*get)(const char*, FileInfo*), const char* name, DateRec* date,
                    TimeRec* time, uint32_t* size, int64_t* mtime, char* outName) {
  FileInfo info;
  const int32_t result = get(name, &info);
  if (date) *date = info.date;
  if (time) *time = info.time;
  if (size) *size = info.size;
  if (mtime) *mtime = info.mtime;
  if (outName) std::memcpy(outName, info.name, kTermNameField);
  return result;
}

// These overloads differ only in the type of the last pointer, so a bare nullptr there would be
// ambiguous. The type of fileInfoVia's get parameter picks the two-argument fileInfoLocal.
int fileInfoLocal(const char* name, DateRec* date, TimeRec* time, uint32_t* size) {
  return fileInfoVia(fileInfoLocal, name, date, time, size, nullptr, nullptr);
}

int fileInfoLocal(const char* name, DateRec* date, TimeRec* time, int64_t* mtime) {
  return fileInfoVia(fileInfoLocal, name, date, time, nullptr, mtime, nullptr);
}

int fileInfoLocal(const char* name, DateRec* date, TimeRec* time, char* outName) {
  return fileInfoVia(fileInfoLocal, name, date, time, nullptr, nullptr, outName);
}

int fileInfoCompare(const FileInfo* a, const FileInfo* b) {
  if (const int order = dateCompare(&a->date, &b->date)) return order;
  return timeCompare(&a->time, &b->time);
}

std::string pathNormalize(const char* path) { return path ? fsFileName(path) : ""; }

// Works in place and returns a pointer into the same buffer, so the text must be writable, and
// heap text has to be freed through the original pointer.
char* strTrimBlanks(char* text) {
  if (!text) return text;
  text += std::strspn(text, " \t");
  std::size_t end = std::strlen(text);
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  text[end] = '\0';
  return text;
}

namespace {

std::mutex dirListLock;
std::string poolDirs, macroDirs;

}  // namespace

void sessSetDirLists(const char* pool, const char* macro) {
  std::lock_guard<std::mutex> hold(dirListLock);
  poolDirs = pool ? pool : "";
  macroDirs = macro ? macro : "";
}

std::size_t sessExpandDirMacros(char* text, std::size_t size) {
  std::string pool, macro;
  {
    // Copied under the lock, so the substitution runs without holding it.
    std::lock_guard<std::mutex> hold(dirListLock);
    pool = poolDirs;
    macro = macroDirs;
  }
  // The first nonzero need ends the expansion and is returned; macros handled before it are
  // already replaced in text.
  if (std::size_t need = fsSubstMacroList(text, size, "%POOLDIR%", pool.c_str())) return need;
  if (std::size_t need = fsSubstMacroList(text, size, "%MACRODIR%", macro.c_str())) return need;
  const struct {
    const char* macro;
    ToolsFolder folder;
  } folders[] = {{"%EXECDIR%", ToolsFolder::exec},
                 {"%TEXTDIR%", ToolsFolder::text},
                 {"%WORKDIR%", ToolsFolder::work},
                 {"%DATABASEDIR%", ToolsFolder::database}};
  for (const auto& f : folders)
    if (std::size_t need = fsSubstMacro(text, size, f.macro, toolsFolder(f.folder), true))
      return need;
  return 0;
}

// The table only maps names to descriptors: capturing a name again replaces the old one, and
// neither that nor release closes a file.
void CapturedFiles::capture(const std::string& name, int fd) { files_[name] = fd; }

int CapturedFiles::find(const std::string& name) const {
  const auto it = files_.find(name);
  return it == files_.end() ? -1 : it->second;
}

void CapturedFiles::release(const std::string& name) { files_.erase(name); }

CapturedFiles& capturedFilesTable() {
  static CapturedFiles table;
  return table;
}

namespace {

bool waitOption = true;
// Read when the copy runs, not when it is queued, so a change affects pending requests; waitOption
// is read when the process is registered.
bool removeOption = false;

void runWatched(intptr_t process, intptr_t data) {
  deferredCopyRun(process, reinterpret_cast<DeferredCopy*>(data));
}

// The pair differs: the terminal copy comes back over the local one.
bool copyBackWhenChanged(const DeferredCopy& request) {
  FileInfo local{}, terminal{};
  // fileInfoLocal leaves mtime 0 on failure, so -1 marks the missing file and forces the copy
  // below.
  if (fileInfoLocal(request.local, &local) != 0) local.mtime = -1;
  if (termGetFileInfo(request.terminal, &terminal) == -1) return false;
  // Any difference in time brings the terminal's copy back, also when the local file is the newer
  // one.
  if (local.mtime != -1 && fileInfoCompare(&local, &terminal) == 0) return true;
  return termCopyFromTerminal(request.terminal, request.local, nullptr, nullptr, nullptr) >= 0;
}

}  // namespace

void deferredCopySetOptions(bool waitMode, bool removeTerminalCopy) {
  waitOption = waitMode;
  removeOption = removeTerminalCopy;
}

bool deferredCopyBack(intptr_t process, int flag, const char* command, const char* local,
                      const char* terminal) {
  const bool failedStart = process == -1;
  if (failedStart) {
    msgBox(OEM("Ошибка при запуске внешнего редактора"));
    process = 0;
  }
  auto request = std::make_unique<DeferredCopy>();
  *request = {};
  request->flag = static_cast<uint8_t>(flag);
  if ((local && !putName(request->local, local)) ||
      (terminal && !putName(request->terminal, terminal)))
    return false;
  if (process != 0) {
    if (!local || !*local) return false;
    if (!procWatchAdd(process, waitOption ? 1 : 0, false, runWatched,
                      reinterpret_cast<intptr_t>(request.get())))
      return false;
    // The watcher's callback now owns the request and frees it through deferredCopyRun; when
    // registration fails, the unique_ptr still does.
    request.release();
    return true;
  }
  // Compares the pointers and not the text: only a caller that passes the same pointer for both
  // goes on without a process.
  if (!command || command != terminal) return false;
  // After a failed start the -1 skips the copy back, but the terminal copy may still be removed;
  // with 0 the copy back runs at once.
  deferredCopyRun(failedStart ? -1 : 0, request.release());
  return !failedStart;
}

void deferredCopyRun(intptr_t process, DeferredCopy* request) {
  std::unique_ptr<DeferredCopy> owned(request);
  if (!request) return;
  if (request->local[0] && process != -1) {
    copyBackWhenChanged(*request);
    if (char* full = fsFullPath(nullptr, request->local, 0)) {
      // The entry is released by full path, so it has to be captured under the full path too.
      capturedFilesTable().release(full);
      std::free(full);
    }
  }
  if (removeOption && request->terminal[0]) termRemoveFile(request->terminal);
}
