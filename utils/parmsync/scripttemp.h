// The private folder of one client run, which holds its script and spool
// files: made by mkdtemp (mode 0700) under TMP, TEMP or TMPDIR (the first
// that is set; /tmp when it is empty), removed with everything in it when
// the object goes.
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
