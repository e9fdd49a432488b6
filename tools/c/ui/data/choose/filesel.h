// The file chooser's entry list: a local folder listed by the chooser's
// masks and sorted, and the texts of its rows.
//
// fileSelList (folder, masks, file mode, sort key) -> the entries: ".." first
// unless the folder is "/", then the folders (every one but "." and ".."),
// then in file mode the files matching any of the masks (split at "," and
// ";"; "*.*" matches every name, case ignored).  Names keep their case; a
// name the runtime's code page cannot hold is not listed; a folder that
// cannot be read lists only "..".  Sort keys: 0 name, 1 extension then
// name, 2 time (newest first) then name, 3 size (largest first) then name,
// names compared without case in the OEM code page; another key is 0.
// fileSelSizeText (entry): "<Вверх>" for "..", "<Папка>" for a folder,
// else the size; fileSelDateText (entry): "%2d.%02d.%4d %2d:%02d" of the
// time of last change, local time ("" when it has none).
// fileSelViewSystem (path): the chooser's view with the system: xdg-open,
// found along PATH, gets the name as its one argument (no shell, no
// command file) and is waited for; true when it ended with exit code 0,
// false when it failed, was broken off or there is no xdg-open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileSelEntry {
  std::string name;
  bool folder = false;
  uint64_t size = 0;
  int64_t mtime = -1;  // seconds since 1970, -1 none
  bool marked = false;
};

std::vector<FileSelEntry> fileSelList(const std::string& folder, const std::string& masks,
                                      bool fileMode, int sortKey);
// fileSelListRemote: the same for a folder on the terminal (its file list
// of everything, filtered and sorted here); only ".." when it cannot be
// listed.
std::vector<FileSelEntry> fileSelListRemote(const std::string& folder, const std::string& masks,
                                            bool fileMode, int sortKey);
std::string fileSelSizeText(const FileSelEntry& entry);
std::string fileSelDateText(const FileSelEntry& entry);
bool fileSelViewSystem(const std::string& path);
