/*
 * Turns the text of a key buffer into a path by plain string steps that share no state; failure
 * shows only as an empty name or as the input handed back unchanged.
 */
#include "btrname.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>

namespace {

void dropQuotes(std::string& s) {
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
}

}  // namespace

std::string btrNameOf(const uint8_t* key) {
  if (!key) return {};
  const char* text = reinterpret_cast<const char*>(key);
  size_t n = strnlen(text, PATH_MAX);
  if (n == PATH_MAX) return {};
  std::string name(text, n);
  dropQuotes(name);
  if (name.size() >= 5 && strncasecmp(name.c_str(), "btrv:", 5) == 0) name.erase(0, 5);
  // Quotes may also stand inside the prefix: btrv:"a b.dat" passes the first call untouched and
  // loses them here.
  dropQuotes(name);
  for (char& ch : name)
    if (ch == '\\') ch = '/';
  return name;
}

std::string btrFindFile(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) return name;
  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return name;
  std::string found = name;
  // The first match in directory order wins, so between A.DAT and a.dat the choice is the file
  // system's.
  while (dirent* e = readdir(d))
    if (strcasecmp(e->d_name, base.c_str()) == 0) {
      found = slash == std::string::npos ? e->d_name : dir + e->d_name;
      break;
    }
  closedir(d);
  return found;
}

std::string btrInBase(const std::string& base, const std::string& name) {
  if (base.empty() || name.empty() || name[0] == '/') return name;
  return base + "/" + name;
}
