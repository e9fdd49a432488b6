// The private folder of one client run, which holds its script and spool
// files: made by mkdtemp (mode 0700) under TMP, or TEMP only when TMP is not
// set at all, or TMPDIR likewise; /tmp when that value is empty, names no
// directory, is not absolute or holds anything but ASCII letters, digits and
// "/._-+,~@%=:".  The folder's path goes into the client's input and script
// as it stands, so no blank, quote, '&' or control character of the
// environment gets there.  Removed with everything in it when the object
// goes.
#pragma once

#include <string>

class CScriptTempDir {
 public:
  CScriptTempDir();
  ~CScriptTempDir();
  CScriptTempDir(const CScriptTempDir&) = delete;
  CScriptTempDir& operator=(const CScriptTempDir&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
