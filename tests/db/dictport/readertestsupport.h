// Shared by the reader's tests: a protocol file opened in a temporary
// directory and read back as UTF-8, and the schema of the build.
#pragma once

#include <stdlib.h>

#include <string>

#include "kttest.h"
#include "protocollog.h"

class CProtocolCapture {
 public:
  explicit CProtocolCapture(const kttest::TempDir& dir) : path_(dir.file("protocol.out")) {
    ProtocolLog::open(path_);
  }
  ~CProtocolCapture() { ProtocolLog::close(); }
  // The protocol so far, from CP866 to UTF-8.
  std::string text() const;
  bool has(const std::string& utf8) const { return text().find(utf8) != std::string::npos; }
  size_t count(const std::string& utf8) const;

 private:
  std::string path_;
};

// Points the start directory at the build's deliverables, where
// dictport.xsd lies, or at another directory.
inline void useStartDir(const std::string& dir) { setenv("KTEXEDIR", dir.c_str(), 1); }
