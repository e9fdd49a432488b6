// Single-file synchronisation rules and the set synchronisation's report.
#include "data/files/termsync.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/files/copyask.h"
#include "data/files/filelist.h"
#include "data/files/termbody.h"
#include "files/fsname.h"
#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/hostseam.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

// termSyncFile gives a missing local file an mtime of -1, and this test depends on that mark.
bool exists(const FileInfo* info) { return info->mtime != -1; }

// Reduces the copy's result to what a rule returns: a negative code becomes -1, zero or more
// becomes 1, which leaves 0 free to mean that nothing was copied.
int32_t toTerminal(const FileInfo* local, const FileInfo* terminal) {
  return termCopyToTerminal(local->name, terminal->name, nullptr, nullptr, nullptr, true) < 0 ? -1
                                                                                              : 1;
}

int32_t fromTerminal(const FileInfo* local, const FileInfo* terminal) {
  return termCopyFromTerminal(terminal->name, local->name, nullptr, nullptr, nullptr) < 0 ? -1 : 1;
}

// The question before source overwrites target: 1 go on, 0 skip, -1 Esc
// (-999 set).  "  ~Д~а " is preselected and Esc allowed.
constexpr int kAskMode = 28;

int32_t ask(const char* title, const FileInfo* source, const FileInfo* target, bool there) {
  if (!there || appServerMode()) return 1;
  const int answer = fileAskOverwrite(title, source, target, kAskMode);
  // Esc has to be caught before the final mapping, which would take 27 for consent. Skipping
  // returns 0 and sets no error here, so it can be told from a cancel.
  if (answer == 27) {
    termSetError(kTermErrDeclined, target->name);
    return -1;
  }
  return answer == 0 ? 0 : 1;
}

}  // namespace

// Either name may be missing and is then derived from the other. Both FileInfo names are filled
// even when no file was found, because the rules copy by those names. The rule's result is
// returned unchanged; a -1 from the checks before it means the rule never ran.
int32_t termSyncFile(const char* local, const char* terminal, const char* dirList,
                     const char* defExt, SyncRuleFn rule, void* data) {
  if ((!local || !*local) && (!terminal || !*terminal)) return -1;
  const std::string localName = local && *local ? local : pathNormalize(terminal);
  std::string terminalName = terminal && *terminal ? terminal : "$" + pathNormalize(local);
  if (terminalName[0] != '$') terminalName.insert(0, "$");
  FileInfo localInfo{}, terminalInfo{};
  std::string found;
  // A file that is found but whose information cannot be read counts as missing.
  const bool foundLocal = fsSearchExisting(found, localName.c_str(), dirList, defExt, true) == 1 &&
                          fileInfoLocal(found.c_str(), &localInfo) == 0;
  if (!foundLocal) {
    localInfo = {};
    localInfo.atime = localInfo.mtime = localInfo.ctime = -1;
    const std::string target = fsQualify(localName.c_str(), dirList, defExt);
    // The limit leaves room for the terminating zero. A longer path is refused, as snprintf would
    // cut it and the rule would then work on a different name.
    if (target.size() >= kTermNameField) {
      termSetError(ENAMETOOLONG, target.c_str());
      return -1;
    }
    std::snprintf(localInfo.name, sizeof localInfo.name, "%s", target.c_str());
  }
  // The requested name is filled in only when the query failed and left the name empty.
  if (termGetFileInfo(terminalName.c_str(), &terminalInfo) == -1 && !terminalInfo.name[0]) {
    if (terminalName.size() >= kTermNameField) {
      termSetError(ENAMETOOLONG, terminalName.c_str());
      return -1;
    }
    std::snprintf(terminalInfo.name, sizeof terminalInfo.name, "%s", terminalName.c_str());
  }
  if (!exists(&localInfo) && !exists(&terminalInfo)) return -1;
  return rule(&localInfo, &terminalInfo, data);
}

// The comparison's sign picks the direction, and ask() is not consulted before the other copy is
// replaced.
int32_t termSyncNewerCb(const FileInfo* local, const FileInfo* terminal, void*) {
  const int order = fileInfoCompare(local, terminal);
  if (order > 0) return toTerminal(local, terminal);
  if (order < 0) return fromTerminal(local, terminal);
  return 0;
}

// Dates are not compared, so equal files are copied too. A go of 0 or -1 is passed on as the
// rule's own result.
int32_t termSyncToTerminalCb(const FileInfo* local, const FileInfo* terminal, void*) {
  const int32_t go = ask(OEM("Копирование файла на терминал"), local, terminal, exists(terminal));
  return go <= 0 ? go : toTerminal(local, terminal);
}

int32_t termSyncToServerCb(const FileInfo* local, const FileInfo* terminal, void*) {
  // The terminal's file is the source here, so the question depends on whether the local file
  // exists.
  const int32_t go = ask(OEM("Копирование файла на сервер"), terminal, local, exists(local));
  return go <= 0 ? go : fromTerminal(local, terminal);
}

// Any difference counts, whichever side is newer, so a terminal copy with a later date is
// overwritten as well.
int32_t termSyncCopyToCb(const FileInfo* local, const FileInfo* terminal, void*) {
  return fileInfoCompare(local, terminal) != 0 ? toTerminal(local, terminal) : 0;
}

int32_t termSyncCopyFromCb(const FileInfo* local, const FileInfo* terminal, void*) {
  return fileInfoCompare(local, terminal) != 0 ? fromTerminal(local, terminal) : 0;
}

int32_t termSyncIfChangedCb(const FileInfo* local, const FileInfo* terminal, void*) {
  const int order = fileInfoCompare(local, terminal);
  if (order == 0) return 0;
  // Only an existing terminal copy that ranks above the local file is worth a question; otherwise
  // the copy starts at once.
  if (order < 0 && exists(terminal)) {
    const int32_t go = ask(OEM("Копирование файла на терминал"), local, terminal, true);
    if (go <= 0) return go;
  }
  return toTerminal(local, terminal);
}

// Null comes back for kSyncToDo and unknown codes, and termSyncReported relies on that to leave
// such items out. The done flag is tested first because a copied item is set back to kSyncToDo.
const char* termSyncStatusText(int32_t status, bool done) {
  if (done) return "OK!";
  switch (status) {
    case kSyncNotFound:
      return "not found!";
    case kSyncError:
    case kSyncSendError:
      return "error!";
    case kSyncToSend:
      return "not sended!";
    case kSyncUserBreak:
      return "user break!";
    case kSyncActual:
      return "actual!";
    default:
      return nullptr;
  }
}

bool termSyncReported(int32_t status, bool done, int mode) {
  if (done || status == kSyncActual) return (mode & 4) != 0;
  return termSyncStatusText(status, false) != nullptr;
}

std::string termSyncReportLine(const char* name, const char* text) {
  char shortName[36];
  fsAbbrev(shortName, sizeof shortName, name);
  char line[400];
  // The width 30 is a minimum: a name of 12 characters gets 18 blanks, while one of 33 stays whole
  // and pushes the tab along.
  std::snprintf(line, sizeof line, "%-30s\t%s", shortName, text);
  return line;
}

namespace {

struct SettingsGroup {
  std::string local, remote;
  std::vector<std::string> names;
};

void completeGroup(SettingsGroup* group, std::vector<SyncItem>* items) {
  const auto join = [](const std::string& folder, const std::string& name) {
    // For the name "b.txt" the folders "/a" and "/a/" both give "/a/b.txt", and an empty folder
    // gives the bare name.
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
  };
  std::string remote = group->remote;
  if (remote.empty() || remote[0] != '$') remote.insert(0, "$");
  for (const std::string& name : group->names) {
    if (name.find_first_of("*?") != std::string::npos) {
      FileList list;
      if (!fileListFillLocal(&list, join(group->local, name).c_str(), kListFiles, kListPlain, 0))
        continue;
      for (const FileListEntry& entry : list.entries) {
        SyncItem item;
        item.local = join(group->local, entry.name);
        item.terminal = join(remote, entry.name);
        item.folder = remote;
        item.name = entry.name;
        items->push_back(item);
      }
      continue;
    }
    SyncItem item;
    item.local = join(group->local, name);
    item.terminal = join(remote, name);
    item.folder = remote;
    item.name = name;
    // A missing file is marked here so that askDates passes over it while the report still names
    // it.
    item.status = fsExists(item.local.c_str()) ? kSyncToDo : kSyncNotFound;
    items->push_back(item);
  }
  // Only the names are cleared. Both folders stay in force, so a lone REMOTEPATH line keeps the
  // local folder set before it.
  group->names.clear();
}

}  // namespace

bool termSyncReadSettings(const char* path, std::vector<SyncItem>* items) {
  FILE* file = fsFopen(path, "rb");
  if (!file) {
    termSetError(errno, path);
    return false;
  }
  SettingsGroup group;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, file)) {
    if (brkConfirm()) {
      std::fclose(file);
      termSetError(kTermErrBreak, path);
      return false;
    }
    std::string line = fsTrim(std::string(buffer));
    if (line.empty() || line[0] == '[' || line[0] == ';') continue;
    const std::size_t equals = line.find('=');
    const std::string key = fsTrim(line.substr(0, equals));
    const std::string value = equals == std::string::npos ? "" : fsTrim(line.substr(equals + 1));
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "LOCALPATH" || upper == "REMOTEPATH") {
      // This must run before the folder changes, since the names collected so far belong to the
      // old pair. Between two adjacent folder lines the group is empty and adds nothing.
      completeGroup(&group, items);
      std::string folder = value;
      if (upper == "LOCALPATH") {
        // The extra byte is for the terminating zero. A nonzero result is taken as the size needed
        // and the expansion is repeated; afterwards the string is cut at its terminator.
        folder.resize(folder.size() + 1);
        while (const std::size_t need = sessExpandDirMacros(folder.data(), folder.size()))
          folder.resize(need);
        folder.resize(std::strlen(folder.c_str()));
        fsNormSlashes(folder);
        group.local = folder;
      } else {
        group.remote = folder;
      }
      continue;
    }
    // The equals sign is dropped, so "a.txt" and "=a.txt" both name a.txt.
    group.names.push_back(key + value);
  }
  std::fclose(file);
  // No folder line follows the last group, so its names would be lost without this call.
  completeGroup(&group, items);
  return true;
}
