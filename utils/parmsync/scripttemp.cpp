/*
 * Makes a uniquely named folder on construction and deletes the tree on destruction, so files
 * inside last as long as the object. If the folder cannot be made, path_ stays empty and ok() is
 * false.
 */
#include "scripttemp.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

bool isPlainPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (char c : path) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && !std::strchr("/._-+,~@%=:", c)) return false;
  }
  return true;
}

bool isDirectory(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string tempBase() {
  const char* base = nullptr;
  for (const char* var : {"TMP", "TEMP", "TMPDIR"})
    if ((base = std::getenv(var))) break;
  return base && isPlainPath(base) && isDirectory(base) ? base : "/tmp";
}

}  // namespace

CScriptTempDir::CScriptTempDir() {
  std::string pattern = tempBase();
  if (pattern.back() != '/') pattern += '/';
  pattern += "parmsync-XXXXXX";
  // mkdtemp replaces the X characters in the string's own buffer, leaving its length unchanged.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

CScriptTempDir::~CScriptTempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  if (ok()) std::filesystem::remove_all(path_, ignored);
}
