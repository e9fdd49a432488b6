/*
 * Searches a directory by mask on top of opendir and readdir, with one pair of templates serving
 * both record layouts. findFirst splits the pattern, opens the directory and allocates a FindState
 * whose address is the handle; findNext continues from it. Both take entries from nextEntry and
 * copy them out with fill. The handle has to be given to fsFindClose once, also after findNext has
 * reported the end.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "core/ktexception.h"
#include "files/fsapi.h"
#include "files/fssysname.h"

namespace {

// The open search behind a find handle.
struct FindState {
  DIR* dir;
  std::string sysDir;  // with its trailing '/'
  std::string mask;    // in the current code page; "*.*" matches everything
};

// What one directory entry says, before it goes into either record.
struct Entry {
  bool isDir;
  int64_t size, atime, mtime, ctime;
  std::string name;
};

bool matches(const std::string& mask, const std::string& name) {
  return mask == "*.*" || fsWildMatch(mask.c_str(), name.c_str()) == 0;
}

// Reads on to the next entry that the mask takes.  A link that leads nowhere
// is described by the link itself.
bool nextEntry(FindState* fs, Entry& e) {
  for (struct dirent* d; (d = ::readdir(fs->dir));) {
    std::string name;
    try {
      name = fsFromSysText(d->d_name);
    } catch (const KTException&) {
      continue;  // a name the current code page cannot hold cannot be named
    }
    // The record's name field has 260 bytes with the terminator, and fill copies without checking,
    // so a name of 259 bytes passes and one of 260 is passed over.
    if (name.size() >= 260 || !matches(fs->mask, name)) continue;
    struct stat st;
    std::string path = fs->sysDir + d->d_name;
    // An entry that neither call can describe, such as one deleted since readdir, is still
    // returned, as a non-directory with zero size and times.
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0)
      std::memset(&st, 0, sizeof st);
    e = Entry{S_ISDIR(st.st_mode), st.st_size, st.st_atime, st.st_mtime, st.st_ctime, name};
    return true;
  }
  return false;
}

template <typename Rec>
void fill(const Entry& e, Rec* rec) {
  using Time = decltype(rec->timeWrite);
  rec->attrib = e.isDir ? kFsAttrSubdir : 0;
  // The stat record has no creation time, so the status change time takes its place.
  rec->timeCreate = static_cast<Time>(e.ctime);
  rec->timeAccess = static_cast<Time>(e.atime);
  rec->timeWrite = static_cast<Time>(e.mtime);
  // The field's width picks the branch at compile time. In a 32-bit field 2147483647 is kept and
  // 2147483648 becomes 0.
  if constexpr (sizeof rec->size == 4)
    rec->size = e.size > INT32_MAX ? 0 : static_cast<int32_t>(e.size);
  else
    rec->size = e.size;
  std::memcpy(rec->name, e.name.c_str(), e.name.size() + 1);
}

template <typename Rec>
intptr_t findFirst(const char* pattern, Rec* rec) {
  if (!pattern || !rec) {
    errno = EINVAL;
    return -1;
  }
  std::string text = pattern;
  for (char& c : text)
    if (c == '\\') c = '/';
  size_t slash = text.find_last_of('/');
  // The slash stays with the directory, so "a\b\*.txt" gives "a/b/" and "*.txt". A pattern without
  // a slash leaves the directory empty, and "." is opened instead.
  std::string dir = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  auto* fs = new FindState{nullptr, fsToSysName(dir.c_str()), text.substr(dir.size())};
  fs->dir = ::opendir(fs->sysDir.empty() ? "." : fs->sysDir.c_str());
  Entry e;
  if (!fs->dir || fs->mask.empty() || !nextEntry(fs, e)) {
    // The error is saved first because closedir and delete may change errno. A failed opendir
    // keeps its own reason; an empty mask or a search without a match gives ENOENT.
    int err = fs->dir ? ENOENT : errno;
    if (fs->dir) ::closedir(fs->dir);
    delete fs;
    errno = err;
    return -1;
  }
  fill(e, rec);
  return reinterpret_cast<intptr_t>(fs);
}

template <typename Rec>
int findNext(intptr_t handle, Rec* rec) {
  if (handle == -1 || !handle || !rec) {
    errno = EINVAL;
    return -1;
  }
  Entry e;
  if (!nextEntry(reinterpret_cast<FindState*>(handle), e)) {
    errno = ENOENT;
    return -1;
  }
  fill(e, rec);
  return 0;
}

}  // namespace

intptr_t fsFindFirst64i32(const char* pattern, FsFind64i32* rec) { return findFirst(pattern, rec); }
int fsFindNext64i32(intptr_t handle, FsFind64i32* rec) { return findNext(handle, rec); }
intptr_t fsFindFirst32i64(const char* pattern, FsFind32i64* rec) { return findFirst(pattern, rec); }
int fsFindNext32i64(intptr_t handle, FsFind32i64* rec) { return findNext(handle, rec); }

int fsFindClose(intptr_t handle) {
  if (handle == -1 || !handle) {
    errno = EINVAL;
    return -1;
  }
  auto* fs = reinterpret_cast<FindState*>(handle);
  ::closedir(fs->dir);
  delete fs;
  return 0;
}
