// Local file lists, their order, and the find-first/find-next walk.
#include "data/files/filelist.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/codepage.h"
#include "core/cpcase.h"
#include "data/files/termbody.h"
#include "data/files/termfiles.h"
#include "files/fsdir.h"
#include "files/fsname.h"
#include "ktl/datecompare.h"
#include "ui/hostseam.h"

// Cuts at each separator character, so " a ;;b" with ";" gives "a" and "b". Without separators the
// whole text is one piece. text must not point into a string held by out, which is cleared before
// text is copied.
void strSplitList(std::vector<std::string>* out, const char* text, const char* separators) {
  out->clear();
  const std::string all = text ? text : "";
  const char* cuts = separators ? separators : "";
  std::size_t begin = 0;
  while (begin <= all.size()) {
    const std::size_t end = std::min(all.find_first_of(cuts, begin), all.size());
    std::string part = fsTrim(all.substr(begin, end - begin));
    if (!part.empty()) out->push_back(part);
    begin = end + 1;
  }
}

namespace {

// The name masks of a mask's last part, split on ',' and ';' and trimmed.
std::vector<std::string> nameMasks(const std::string& text) {
  std::vector<std::string> masks;
  strSplitList(&masks, text.c_str(), ",;");
  return masks;
}

// A mask's folder (with its '/') into dir, and its name masks.
std::vector<std::string> splitMask(std::string text, std::string* dir) {
  fsNormSlashes(text);
  const std::size_t slash = text.rfind('/');
  *dir = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  return nameMasks(slash == std::string::npos ? text : text.substr(slash + 1));
}

FileListEntry entryOf(const DirScan& scan) {
  FileListEntry entry;
  entry.name = scan.name;
  entry.directory = (scan.mode & 0x4000) != 0;
  const uint64_t size = entry.directory || scan.size < 0 ? 0 : static_cast<uint64_t>(scan.size);
  // size stops at 0xFFFFFFFF while the two halves keep the full value: 5 GiB gives size
  // 0xFFFFFFFF, sizeLow 0x40000000 and sizeHigh 1.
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
  std::string dir;
  const std::vector<std::string> masks = splitMask(mask && *mask ? mask : "*.*", &dir);
  // A null or empty mask became "*.*" above, so only a mask of separators or blanks, or one that
  // ends in a slash, has no name mask.
  if (masks.empty()) {
    errno = EINVAL;
    termSetError(EINVAL, mask);
    return false;
  }
  if (what < kListFiles || what > kListBoth) what = kListBoth;
  if (mode == kListDelete) what = kListFiles;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    int flags = 0;
    // Folders come with the first mask only, or each further mask would list them again; in plain
    // mode a file that matches two masks is listed for each.
    if (what == kListBoth) flags = (i == 0 ? kDirAllDirs : 0) | kDirMatchingFiles;
    if (what == kListFolders) flags = i == 0 ? kDirMatchingDirs : 0;
    if (what == kListFiles) flags = kDirMatchingFiles;
    if (flags == 0) continue;
    const std::string pattern = dir + masks[i];
    // Cleared so that ENOENT below can only come from this open; it means no entries for this
    // mask, and the other masks still count.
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
      // A failed unlink leaves deleted false and does not stop the walk or change the result, so
      // the caller has to look at each entry's flag.
      if (mode == kListDelete && !entry.directory)
        entry.deleted = fsUnlink(scan->fullPath.c_str()) == 0;
      list->entries.push_back(std::move(entry));
    } while (fsDirNext(scan) == 0);
    fsDirClose(scan);
  }
  return true;
}

bool termVersionAtLeast() {
  TermRequest request(60, 4, nullptr);
  if (!request) return false;
  const unsigned char* reply = request.call(8);
  if (!reply) return false;
  const uint16_t want[4] = {3, 70, 51, 0};
  for (int i = 0; i < 4; ++i) {
    const uint16_t part = termGetU16(reply + 2 * i);
    if (part != want[i]) return part > want[i];
  }
  return true;
}

namespace {

// Reads the entries of one listing reply; false on a malformed reply.
bool readEntries(FileList* list, const unsigned char* reply, int32_t size, bool typed,
                 uint32_t* handle) {
  *handle = termGetU32(reply);
  const uint16_t count = termGetU16(reply + 4);
  // The fixed head ends with the two-byte length of the name that follows it. The longer head adds
  // two 32-bit size halves, which moves the date from offset 4 to 12. A plain entry with a
  // five-byte name takes 20 bytes.
  const std::size_t head = list->extended ? 23 : 15;
  std::size_t at = 6;
  for (uint16_t i = 0; i < count; ++i) {
    // The head has to fit before its length field is read; entries read before a bad one stay in
    // the list.
    if (at + head > static_cast<std::size_t>(size)) return false;
    const unsigned char* e = reply + at;
    const unsigned char* d = list->extended ? e + 12 : e + 4;
    const uint16_t length = termGetU16(e + head - 2);
    if (at + head + length > static_cast<std::size_t>(size)) return false;
    FileListEntry entry;
    entry.size = termGetU32(e);
    if (list->extended) {
      entry.sizeLow = termGetU32(e + 4);
      entry.sizeHigh = termGetU32(e + 8);
    } else {
      entry.sizeLow = entry.size;
    }
    // The byte after the time goes to done in a compared listing, where directory stays false, and
    // to directory in other listings.
    entry.date = {d[0], d[1], termGetU16(d + 2)};
    entry.time = {0, d[6], d[5], d[4]};
    (typed ? entry.done : entry.directory) = d[7] != 0;
    entry.deleted = d[8] != 0;
    entry.name = termNameIn(reinterpret_cast<const char*>(e + head), length);
    list->entries.push_back(std::move(entry));
    at += head + length;
  }
  return true;
}

// Lists one mask in as many replies as the terminal needs: the first request carries the mask, and
// each later one only the handle from the reply before, until a reply returns handle 0.
bool listOnce(FileList* list, const std::string& mask, int what, uint16_t type,
              const std::string& target) {
  const int32_t procedure = list->extended ? 109 : 102;
  std::string name;
  if (!termNameOut(mask.c_str(), &name)) return false;
  uint32_t handle = 0;
  {
    const std::size_t extra = type >= 2 ? target.size() + 1 : 0;
    TermRequest open(procedure, 15 + name.size() + 1 + extra, mask.c_str());
    if (!open) return false;
    open.putU32(5, static_cast<uint32_t>(what));
    open.putU32(9, static_cast<uint32_t>(name.size() + 1));
    open.putU16(13, type);
    open.putText(15, name);
    if (extra) open.putText(15 + name.size() + 1, target);
    int32_t size = 0;
    const unsigned char* reply = open.call(6, &size);
    if (!reply) return false;
    if (!readEntries(list, reply, size, type >= 2, &handle)) {
      termSetError(kTermErrIo, mask.c_str());
      return false;
    }
  }
  while (handle != 0) {
    TermRequest next(procedure, 15, mask.c_str());
    if (!next) return false;
    next.putU32(0, handle);
    next.putU8(4, 1);
    int32_t size = 0;
    const unsigned char* reply = next.call(6, &size);
    if (!reply || !readEntries(list, reply, size, type >= 2, &handle)) {
      if (reply) termSetError(kTermErrIo, mask.c_str());
      // The listing is still open on the terminal after a failure, so code 3 is posted with its
      // handle; a bad reply may already have set the handle to 0, and then nothing is sent.
      TermRequest abort(procedure, 15, mask.c_str());
      if (abort && handle != 0) {
        abort.putU32(0, handle);
        abort.putU8(4, 3);
        abort.post();
      }
      return false;
    }
  }
  return true;
}

}  // namespace

bool fileListFill(FileList* list, const char* mask, int what, int mode, const char* compare,
                  bool extended, int) {
  list->entries.clear();
  list->cursor = 0;
  list->extended = false;
  if (!termAttached()) {
    termSetError(kTermErrNoTerminal, mask);
    return false;
  }
  list->extended = extended && termVersionAtLeast();
  if (mode == 1 || mode == 2 || mode == 3) what = kListFiles;
  std::string text = mask && *mask ? mask : "*.*";
  if (what < kListFiles || what > kListBoth) what = kListBoth;
  uint16_t type = 0;
  if (mode == 1) type = 1;
  if ((mode == 2 || mode == 3) && compare && *compare) type = static_cast<uint16_t>(mode);
  // A typed listing sends its mask whole in one request; modes 2 and 3 without a compare folder
  // keep type 0 and go on as a plain list of files.
  if (type != 0) return listOnce(list, text, what, type, compare ? compare : "");
  std::string dir;
  const std::vector<std::string> masks = splitMask(text, &dir);
  if (masks.empty()) {
    termSetError(EINVAL, mask);
    return false;
  }
  for (std::size_t i = 0; i < masks.size(); ++i) {
    // Later masks lose the folder bit: 3 becomes 1, and 2 becomes 0 and is skipped.
    const int listed = i == 0 ? what : what & kListFiles;
    if (listed == 0) continue;
    if (!listOnce(list, dir + masks[i], listed, 0, "")) return false;
  }
  return true;
}

void fileListSort(FileList* list, int key, bool foldersFirst) {
  const bool extended = list->extended;
  auto byKey = [key, extended](const FileListEntry& a, const FileListEntry& b) {
    switch (key) {
      case kSortSize:
        // A local list compares the capped size, so files of 4 GiB and more tie and the stable
        // sort keeps their order.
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
  // The year takes seven bits from 1980 on and seconds are stored in twos: 15 March 2024, 13:45:30
  // gives 44, 3, 15, 13, 45 and 15, packed as 0x586F6DAF.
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
    // Moving the cursor to the end keeps the walk stopped, so no later call can step past the long
    // name.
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

// Reads the whole list up front and hands it out as the search handle. The caller owns it and has
// to pass it to termFindClose, also after termFindNext returned false. With neither folders nor
// files asked for, what is 0 and the fill takes both.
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

namespace {

std::string joined(const char* folder, const std::string& name) {
  std::string path = folder ? folder : "";
  // "$" takes no slash, so "$" and "a.txt" join as "$a.txt".
  if (!path.empty() && path.back() != '/' && path != "$") path += '/';
  return path + name;
}

}  // namespace

bool fileListCopy(FileList* list, const char* sourceFolder, bool fromTerminal,
                  const char* targetFolder, bool toTerminal, bool move, FileProgressFn progress,
                  void* user, bool share) {
  bool all = true;
  const char* serverPath = hostTransferPath();
  for (FileListEntry& entry : list->entries) {
    if (entry.directory) continue;
    const std::string source = joined(sourceFolder, entry.name);
    const std::string target = joined(targetFolder, entry.name);
    int64_t result = -1;
    if (fromTerminal && toTerminal) {
      result = termCopyOnTerminal(source.c_str(), target.c_str());
    } else if (fromTerminal) {
      result = termCopyFromTerminal(source.c_str(), target.c_str(), serverPath, progress, user);
    } else if (toTerminal) {
      result =
          termCopyToTerminal(source.c_str(), target.c_str(), serverPath, progress, user, share);
    } else {
      result = fileCopyLocal(source.c_str(), target.c_str(), serverPath, progress, user, share);
    }
    // A result of 0 counts as success, and a failed file does not keep the others from being
    // tried.
    entry.done = result >= 0;
    // A source is removed only after its copy succeeded; a failed removal shows only in deleted,
    // and the file still counts as done.
    if (entry.done && move)
      entry.deleted =
          fromTerminal ? termRemoveFile(source.c_str()) == 0 : fsUnlink(source.c_str()) == 0;
    all = all && entry.done;
  }
  return all;
}
