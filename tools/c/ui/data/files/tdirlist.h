// TDirList: the file list as scripts see it.  Members, in the order of the
// class's table: Sort, List, Copy, Remove, Name, Size, SizeEx, Ftime,
// Fdate, Count, IsDir, IsDel, IsCopy, Init, Constructor, Constructor2,
// Destructor.  An item index out of range gives no result (an empty
// optional).  A mask of 260 characters or more is script error 42 with the
// text "Длина параметра 'mask' (<length>) превышает допустимую (259)" (OEM).
// A mask beginning with "$" lists on the terminal when one is attached,
// otherwise the mask without the "$" is listed locally; the target of Copy
// follows the same rule.  Copy's progress flag shows each file's copy in
// the file-copy progress window (fileCopyProgress), where a confirmed
// Ctrl-Break stops it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "data/files/filelist.h"

struct XDirListError : std::runtime_error {
  XDirListError(int32_t code, const std::string& text) : std::runtime_error(text), code(code) {}
  int32_t code;
};

class TDirList {
 public:
  static const char* const kMembers[17];

  void Sort(int key, bool foldersFirst);
  // what: "D"/"d" folders, "F"/"f" files, or a number (1 files, 2 folders,
  // 3 both).
  bool List(const std::string& mask, const std::string& what, int option);
  bool Copy(const std::string& mask, int option, const std::string& target, bool move,
            bool progress, bool share);
  bool Remove(const std::string& mask);
  std::optional<std::string> Name(int index) const;
  std::optional<int32_t> Size(int index) const;
  std::optional<int32_t> SizeEx(int index) const;
  std::optional<TimeRec> Ftime(int index) const;
  std::optional<DateRec> Fdate(int index) const;
  int32_t Count() const;
  std::optional<bool> IsDir(int index) const;
  std::optional<bool> IsDel(int index) const;
  std::optional<bool> IsCopy(int index) const;
  bool Init(const std::string& mask, const std::string& what, int option);

  const FileList& list() const { return list_; }

 private:
  const FileListEntry* at(int index) const;
  bool fill(const std::string& mask, int what, int mode, int option);
  bool onTerminal_ = false;
  FileList list_;
};
