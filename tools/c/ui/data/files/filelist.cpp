// Local file lists, their order, and the find-first/find-next walk.
#include "data/files/filelist.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cpcase.h"
#include "core/codepage.h"
#include "data/files/termbody.h"
#include "data/files/termfiles.h"
#include "files/fsdir.h"
#include "files/fsname.h"
#include "ktl/datecompare.h"

namespace {

// The name masks of a mask's last part, split on ',' and ';' and trimmed.
std::vector<std::string> nameMasks(const std::string& text) {
  std::vector<std::string> masks;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(",;", begin), text.size());
    std::string part = fsTrim(text.substr(begin, end - begin));
    if (!part.empty()) masks.push_back(part);
    begin = end + 1;
  }
  return masks;
}

FileListEntry entryOf(const DirScan& scan) {
  FileListEntry entry;
  entry.name = scan.name;
  entry.directory = (scan.mode & 0x4000) != 0;
  const uint64_t size =
      entry.directory || scan.size < 0 ? 0 : static_cast<uint64_t>(scan.size);
  entry.size = size >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  entry.sizeLow = static_cast<uint32_t>(size);
  entry.sizeHigh = static_cast<uint32_t>(size >> 32);
  termBreakDown(scan.mtime, &entry.date, &entry.time);
  return entry;
}

}  // namespace

bool fileListFillLocal(FileList* list, const char* mask, int what, int mode, int) {
  list->entries.clear();
  list->cursor = 0;
  list->extended = false;
  std::string text = mask && *mask ? mask : "*.*";
  fsNormSlashes(text);
  const std::size_t slash = text.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  const std::vector<std::string> masks =
      nameMasks(slash == std::string::npos ? text : text.substr(slash + 1));
  if (masks.empty()) {
    errno = EINVAL;
    termSetError(EINVAL, mask);
    return false;
  }
  if (what < kListFiles || what > kListBoth) what = kListBoth;
  if (mode == kListDelete) what = kListFiles;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    int flags = 0;
    if (what == kListBoth) flags = (i == 0 ? kDirAllDirs : 0) | kDirMatchingFiles;
    if (what == kListFolders) flags = i == 0 ? kDirMatchingDirs : 0;
    if (what == kListFiles) flags = kDirMatchingFiles;
    if (flags == 0) continue;
    const std::string pattern = dir + masks[i];
    errno = 0;
    DirScan* scan = fsDirOpen(pattern.c_str(), flags, nullptr);
    if (!scan) {
      if (errno == ENOENT) continue;
      termSetError(errno, pattern.c_str());
      list->entries.clear();
      return false;
    }
    do {
      FileListEntry entry = entryOf(*scan);
      if (mode == kListDelete && !entry.directory)
        entry.deleted = fsUnlink(scan->fullPath.c_str()) == 0;
      list->entries.push_back(std::move(entry));
    } while (fsDirNext(scan) == 0);
    fsDirClose(scan);
  }
  return true;
}

bool fileListFill(FileList* list, const char* mask, int, int, const char*, bool, int) {
  list->entries.clear();
  list->cursor = 0;
  termSetError(kTermErrNoTerminal, mask);
  return false;
}

void fileListSort(FileList* list, int key, bool foldersFirst) {
  const bool extended = list->extended;
  auto byKey = [key, extended](const FileListEntry& a, const FileListEntry& b) {
    switch (key) {
      case kSortSize:
        return extended ? a.size64() < b.size64() : a.size < b.size;
      case kSortDate: {
        const int order = dateCompare(&a.date, &b.date);
        return order != 0 ? order < 0 : timeCompare(&a.time, &b.time) < 0;
      }
      default:
        return cpStrICmp(a.name.c_str(), b.name.c_str(), cpGetCurrent()) < 0;
    }
  };
  std::stable_sort(list->entries.begin(), list->entries.end(),
                   [&](const FileListEntry& a, const FileListEntry& b) {
                     if (foldersFirst && a.directory != b.directory) return a.directory;
                     return byKey(a, b);
                   });
}

uint32_t fileDosTime(const DateRec& date, const TimeRec& time) {
  if (date.year < 1980 || date.month == 0 || date.day == 0) return (1u << 21) | (1u << 16);
  if (date.year > 2107) return 127u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u;
  return uint32_t(date.year - 1980) << 25 | uint32_t(date.month & 0x0F) << 21 |
         uint32_t(date.day & 0x1F) << 16 | uint32_t(time.hour & 0x1F) << 11 |
         uint32_t(time.min & 0x3F) << 5 | uint32_t((time.sec / 2) & 0x1F);
}

namespace {

bool fillFind(FileList* list, TermFindData* out) {
  if (list->cursor >= list->entries.size()) return false;
  const FileListEntry& entry = list->entries[list->cursor];
  if (entry.name.size() >= kTermNameField) {
    termSetError(ENAMETOOLONG, entry.name.c_str());
    list->cursor = list->entries.size();
    return false;
  }
  std::memset(out, 0, sizeof *out);
  out->attrib = entry.directory ? 16 : 0;
  std::memcpy(out->name, entry.name.c_str(), entry.name.size());
  out->time = fileDosTime(entry.date, entry.time);
  out->size = entry.size;
  ++list->cursor;
  return true;
}

}  // namespace

FileList* termFindFirst(const char* mask, bool folders, bool files, TermFindData* out) {
  auto* list = new FileList;
  const int what = (folders ? kListFolders : 0) | (files ? kListFiles : 0);
  const bool filled = mask && mask[0] == '$'
                          ? fileListFill(list, mask, what, kListPlain, nullptr, false, 0)
                          : fileListFillLocal(list, mask, what, kListPlain, 0);
  if (!filled || !fillFind(list, out)) {
    delete list;
    return nullptr;
  }
  return list;
}

bool termFindNext(FileList* list, TermFindData* out) { return list && fillFind(list, out); }

void termFindClose(FileList* list) { delete list; }
