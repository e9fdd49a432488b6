#include "scripttemp.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

CScriptTempDir::CScriptTempDir() {
  const char* root = nullptr;
  for (const char* var : {"TMP", "TEMP", "TMPDIR"})
    if ((root = std::getenv(var))) break;
  std::string pattern = root && *root ? root : "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += "parmsync-XXXXXX";
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

CScriptTempDir::~CScriptTempDir() {
  std::error_code ignored;
  if (ok()) std::filesystem::remove_all(path_, ignored);
}
