/*
 * Gives a file list by index and copies or removes what a mask matches, on local folders or on the
 * terminal. Each call that takes a mask refills the one shared list, so the readers by index
 * describe the latest such call, and a sort changes which entry an index means. A mask that starts
 * with "$" goes to the terminal when one is attached; without one the "$" is dropped and the mask
 * is read locally. Readers return an empty optional for an index outside the list.
 */
#include "data/files/tdirlist.h"

#include <cstdio>
#include <cstdlib>

#include "data/files/copyask.h"
#include "files/fsname.h"
#include "money/cp866lit.h"
#include "ui/hostseam.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

const char* const TDirList::kMembers[17] = {
    "Sort",   "List",  "Copy",        "Remove",       "Name",      "Size",
    "SizeEx", "Ftime", "Fdate",       "Count",        "IsDir",     "IsDel",
    "IsCopy", "Init",  "Constructor", "Constructor2", "Destructor"};

namespace {

constexpr int32_t kMaskTooLong = 42;

void checkMask(const std::string& mask) {
  // The callers check before they touch the list, so after a throw the earlier entries are still
  // there.
  if (mask.size() < kTermNameField) return;
  char text[200];
  std::snprintf(text, sizeof text, OEM("Длина параметра 'mask' (%d) превышает допустимую (%d)"),
                static_cast<int>(mask.size()), static_cast<int>(kTermNameField - 1));
  throw XDirListError(kMaskTooLong, text);
}

int whatOf(const std::string& what) {
  if (what == "D" || what == "d") return kListFolders;
  if (what == "F" || what == "f") return kListFiles;
  if (what.empty()) return kListBoth;
  // Text without a leading number gives 0, which the fill functions take as files and folders.
  return static_cast<int>(std::strtol(what.c_str(), nullptr, 10));
}

// The folder part of a mask ("" when it has none), "$" kept.
std::string folderOf(const std::string& mask) {
  // "$out/a*.txt" gives "$out", and "$a*.txt" gives "$".
  const std::size_t slash = mask.find_last_of("/\\");
  if (slash != std::string::npos) return mask.substr(0, slash);
  return mask.rfind('$', 0) == 0 ? "$" : "";
}

}  // namespace

bool TDirList::fill(const std::string& mask, int what, int mode, int option) {
  checkMask(mask);
  onTerminal_ = !mask.empty() && mask[0] == '$' && hostTermAttached();
  if (onTerminal_) return fileListFill(&list_, mask.c_str(), what, mode, nullptr, option != 0, 0);
  const std::string local = !mask.empty() && mask[0] == '$' ? mask.substr(1) : mask;
  return fileListFillLocal(&list_, local.c_str(), what, mode, option);
}

void TDirList::Sort(int key, bool foldersFirst) { fileListSort(&list_, key, foldersFirst); }

bool TDirList::List(const std::string& mask, const std::string& what, int option) {
  return fill(mask, whatOf(what), kListPlain, option);
}

bool TDirList::Init(const std::string& mask, const std::string& what, int option) {
  return List(mask, what, option);
}

bool TDirList::Copy(const std::string& mask, int option, const std::string& target, bool move,
                    bool progress, bool share) {
  if (!fill(mask, kListFiles, kListPlain, option)) return false;
  const bool toTerminal = !target.empty() && target[0] == '$' && hostTermAttached();
  if (onTerminal_ && toTerminal) return false;
  // The source folder has to match what fill listed, so "$" is dropped under the same condition.
  // For an empty mask, mask[0] reads the terminator.
  const std::string source = folderOf(onTerminal_ || mask[0] != '$' ? mask : mask.substr(1));
  const std::string to =
      !toTerminal && !target.empty() && target[0] == '$' ? target.substr(1) : target;
  // The null user data gives the progress window the title "Copy".
  return fileListCopy(&list_, source.c_str(), onTerminal_, to.c_str(), toTerminal, move,
                      progress ? fileCopyProgress : nullptr, nullptr, share);
}

// On the terminal the files are listed first and then removed one by one, and the result is true
// only if all went. Locally each file is deleted while it is listed and the result tells only
// about the listing, so IsDel has to be asked for each file.
bool TDirList::Remove(const std::string& mask) {
  checkMask(mask);
  if (!mask.empty() && mask[0] == '$' && hostTermAttached()) {
    if (!fileListFill(&list_, mask.c_str(), kListFiles, kListPlain, nullptr, false, 0))
      return false;
    const std::string folder = folderOf(mask);
    bool all = true;
    for (FileListEntry& entry : list_.entries) {
      std::string name = folder == "$" ? "$" + entry.name : folder + "/" + entry.name;
      entry.deleted = termRemoveFile(name.c_str()) == 0;
      all = all && entry.deleted;
    }
    return all;
  }
  return fill(mask, kListFiles, kListDelete, 0);
}

// The pointer holds only until the list is filled or sorted again.
const FileListEntry* TDirList::at(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= list_.entries.size()) return nullptr;
  return &list_.entries[static_cast<std::size_t>(index)];
}

std::optional<std::string> TDirList::Name(int index) const {
  if (const FileListEntry* e = at(index)) return e->name;
  return std::nullopt;
}

std::optional<int32_t> TDirList::Size(int index) const {
  const FileListEntry* e = at(index);
  if (!e) return std::nullopt;
  // An extended size is split at 30 bits, so this part fits a signed 32-bit value: 5 GiB and 7
  // bytes give Size 7 and SizeEx 5.
  if (list_.extended) return static_cast<int32_t>(e->size64() % (uint64_t{1} << 30));
  return static_cast<int32_t>(e->size);
}

std::optional<int32_t> TDirList::SizeEx(int index) const {
  const FileListEntry* e = at(index);
  if (!e) return std::nullopt;
  return list_.extended ? static_cast<int32_t>(e->size64() >> 30) : 0;
}

std::optional<TimeRec> TDirList::Ftime(int index) const {
  if (const FileListEntry* e = at(index)) return e->time;
  return std::nullopt;
}

std::optional<DateRec> TDirList::Fdate(int index) const {
  if (const FileListEntry* e = at(index)) return e->date;
  return std::nullopt;
}

int32_t TDirList::Count() const { return static_cast<int32_t>(list_.entries.size()); }

std::optional<bool> TDirList::IsDir(int index) const {
  if (const FileListEntry* e = at(index)) return e->directory;
  return std::nullopt;
}

std::optional<bool> TDirList::IsDel(int index) const {
  if (const FileListEntry* e = at(index)) return e->deleted;
  return std::nullopt;
}

// Set by Copy; a plain listing leaves it false.
std::optional<bool> TDirList::IsCopy(int index) const {
  if (const FileListEntry* e = at(index)) return e->done;
  return std::nullopt;
}
