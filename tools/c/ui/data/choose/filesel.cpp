/*
 * Builds the rows of a folder listing, local or on the terminal, and turns their size and date
 * into text. Both listings follow the same path: put ".." first, split the masks, gather the
 * entries that pass, then sort everything behind "..". Failure to read a folder is not reported
 * separately; the caller simply gets the short list.
 */
#include "ui/data/choose/filesel.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/cpcase.h"
#include "core/ktexception.h"
#include "files/fsapi.h"
#include "files/fssysname.h"
#include "money/cp866lit.h"
#include "process/process.h"
#include "ui/app/apprunwait.h"
#include "ui/data/files/filelist.h"

namespace {

constexpr auto kUp = cp866Lit("<Вверх>");
constexpr auto kFolder = cp866Lit("<Папка>");
constexpr int kChooseByExtension = 1, kChooseByTime = 2, kChooseBySize = 3;

// fsWildMatch answers 0 for a match. "*.*" is tested by itself so that a name without a dot, such
// as README, passes too. An empty list matches nothing.
bool matchesAny(const std::vector<std::string>& masks, const std::string& name) {
  for (const std::string& mask : masks)
    if (mask == "*.*" || fsWildMatch(mask.c_str(), name.c_str()) == 0) return true;
  return false;
}

// "a.tar.gz" gives "gz"; ".profile" and "name." give an empty extension.
std::string extensionOf(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

int byName(const FileSelEntry& a, const FileSelEntry& b) {
  return cpStrICmp(a.name.c_str(), b.name.c_str(), cpKtOem);
}

// Folders precede files under every key. Where the key's values are equal the name decides, so
// under the size key folders, all of size 0, stand by name.
bool before(const FileSelEntry& a, const FileSelEntry& b, int key) {
  if (a.folder != b.folder) return a.folder;
  if (key == kChooseByExtension) {
    const int e = cpStrICmp(extensionOf(a.name).c_str(), extensionOf(b.name).c_str(), cpKtOem);
    if (e != 0) return e < 0;
  } else if (key == kChooseByTime && a.mtime != b.mtime) {
    return a.mtime > b.mtime;
  } else if (key == kChooseBySize && a.size != b.size) {
    return a.size > b.size;
  }
  return byName(a, b) < 0;
}

// Entries before first are left alone, which keeps ".." on top. The stable sort leaves names that
// differ only in case in the order they were listed.
void sortAfter(std::vector<FileSelEntry>& out, std::size_t first, int sortKey) {
  const int key = sortKey >= 0 && sortKey <= kChooseBySize ? sortKey : 0;
  std::stable_sort(out.begin() + static_cast<long>(first), out.end(),
                   [key](const FileSelEntry& a, const FileSelEntry& b) { return before(a, b, key); });
}

}  // namespace

std::vector<FileSelEntry> fileSelListRemote(const std::string& folder, const std::string& masks,
                                            bool fileMode, int sortKey) {
  std::vector<FileSelEntry> out;
  if (folder != "/") out.push_back({"..", true, 0, -1, false});
  std::vector<std::string> maskList;
  strSplitList(&maskList, masks.c_str(), ",;");
  FileList list;
  if (!fileListFill(&list, ("$" + folder + "*").c_str(), kListBoth, kListPlain, nullptr, false, 0))
    return out;
  const std::size_t first = out.size();
  for (const FileListEntry& e : list.entries) {
    if (e.name == "." || e.name == ".." || e.name.empty()) continue;
    if (!e.directory && (!fileMode || !matchesAny(maskList, e.name))) continue;
    struct tm t {};
    t.tm_mday = e.date.day;
    t.tm_mon = e.date.month - 1;
    t.tm_year = e.date.year - 1900;
    t.tm_hour = e.time.hour;
    t.tm_min = e.time.min;
    t.tm_sec = e.time.sec;
    // Lets mktime find out whether daylight saving time applied on that date.
    t.tm_isdst = -1;
    // A year of 0 means no date and becomes -1, which fileSelDateText shows as empty text.
    const int64_t when = e.date.year ? int64_t(mktime(&t)) : -1;
    out.push_back({e.name, e.directory, e.directory ? 0 : e.size64(), when, false});
  }
  sortAfter(out, first, sortKey);
  return out;
}

std::vector<FileSelEntry> fileSelList(const std::string& folder, const std::string& masks,
                                      bool fileMode, int sortKey) {
  std::vector<FileSelEntry> out;
  if (folder != "/") out.push_back({"..", true, 0, -1, false});
  std::vector<std::string> maskList;
  strSplitList(&maskList, masks.c_str(), ",;");
  std::string sysFolder;
  // A folder name that cannot be converted throws; it is caught here so that the caller still gets
  // "..".
  try {
    sysFolder = fsToSysName(folder.c_str());
  } catch (const KTException&) {
    return out;
  }
  DIR* dir = opendir(sysFolder.c_str());
  if (!dir) return out;
  const std::size_t first = out.size();
  while (const dirent* d = readdir(dir)) {
    const std::string sysName = d->d_name;
    if (sysName == "." || sysName == "..") continue;
    struct stat st;
    // stat follows links: a link to a folder is listed as a folder, and one whose target is gone
    // is left out.
    if (stat((sysFolder + "/" + sysName).c_str(), &st) != 0) continue;
    FileSelEntry entry;
    try {
      entry.name = fsFromSysText(sysName.c_str());
    } catch (const KTException&) {
      continue;  // not nameable in the code page
    }
    entry.folder = S_ISDIR(st.st_mode);
    // Masks are tested against the converted name, in the code page the masks are written in, not
    // against the system's own spelling.
    if (!entry.folder && (!fileMode || !matchesAny(maskList, entry.name))) continue;
    entry.size = entry.folder ? 0 : static_cast<uint64_t>(st.st_size);
    entry.mtime = st.st_mtime;
    out.push_back(std::move(entry));
  }
  closedir(dir);
  sortAfter(out, first, sortKey);
  return out;
}

std::string fileSelSizeText(const FileSelEntry& entry) {
  if (entry.name == "..") return kUp.data();
  if (entry.folder) return kFolder.data();
  return std::to_string(entry.size);
}

std::string fileSelDateText(const FileSelEntry& entry) {
  if (entry.mtime < 0) return "";
  const time_t when = static_cast<time_t>(entry.mtime);
  struct tm t;
  if (!localtime_r(&when, &t)) return "";
  char text[64];
  // 5 March 2024 at 9:07 gives " 5.03.2024  9:07". The padding keeps the width constant, so rows
  // line up.
  std::snprintf(text, sizeof text, "%2d.%02d.%4d %2d:%02d", t.tm_mday, t.tm_mon + 1,
                t.tm_year + 1900, t.tm_hour, t.tm_min);
  return text;
}

bool fileSelViewSystem(const std::string& path) {
  if (path.empty()) return false;
  // Quoting keeps a name with spaces, such as "my file.txt", a single argument.
  return extAppRunWait("xdg-open", procQuoteArg(path).c_str(), false) == 0;
}
