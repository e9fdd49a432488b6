/*
 * Takes file names apart, joins them and tidies them, treating '/' and '\' alike when looking for
 * separators. fsSplitPath and fsMakePath are counterparts: for a "btrv:" name with a file
 * parameter, the first puts "%NAME%" where the file stood and the second fills it in again.
 * fsSetNameFirstChar relies on that pair to change a name in place. Most functions ask
 * fsIsBtrvName first, since the slashes of such a locator must not be changed.
 */
#include "files/fsname.h"

#include <strings.h>

#include <cstring>

#include "files/fsapi.h"

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

// Where the extension of a name part begins (its last '.'), npos for none.
size_t extensionAt(const std::string& base) { return base.find_last_of('.'); }

}  // namespace

bool fsIsBtrvName(const char* name) { return name && ::strncasecmp(name, "btrv:", 5) == 0; }

char* fsLastSlash(char* name) {
  return const_cast<char*>(fsLastSlash(static_cast<const char*>(name)));
}

const char* fsLastSlash(const char* name) {
  if (!name) return nullptr;
  const char* last = nullptr;
  for (const char* p = name; *p; ++p)
    if (isSlash(*p)) last = p;
  return last;
}

const char* fsFileName(const char* name) {
  if (!name) return nullptr;
  const char* slash = fsLastSlash(name);
  return slash ? slash + 1 : name;
}

char* fsNormSlashes(char* name) {
  if (name && !fsIsBtrvName(name))
    for (char* p = name; *p; ++p)
      if (*p == '\\') *p = '/';
  return name;
}

void fsNormSlashes(std::string& name) {
  if (!fsIsBtrvName(name.c_str()))
    for (char& c : name)
      if (c == '\\') c = '/';
}

bool fsIsRooted(const char* name) {
  // A null or empty name counts as rooted, which keeps fsQualify and fsSearchPath from joining a
  // directory to nothing.
  if (!name || !*name) return true;
  // For a name of one character, name[1] is the terminator, so the test for a drive such as "c:"
  // stays within the text.
  return name[1] == ':' || name[0] == '$' || isSlash(name[0]) || fsIsBtrvName(name);
}

bool fsHasDir(const char* name) { return name && std::strpbrk(name, "/\\") != nullptr; }

char* fsTrim(char* text) {
  if (!text) return text;
  // The front loses blanks and tabs, the end line breaks as well. In a text of blanks only, begin
  // reaches the end and the result is empty.
  size_t begin = std::strspn(text, " \t");
  size_t end = std::strlen(text);
  while (end > begin && std::strchr(" \t\r\n", text[end - 1])) --end;
  std::memmove(text, text + begin, end - begin);
  text[end - begin] = '\0';
  return text;
}

std::string fsTrim(const std::string& text) {
  std::string out = text;
  // The trim works in the string's own buffer and ends the text there with a zero, so the length
  // has to be cut to match.
  out.resize(std::strlen(fsTrim(out.data())));
  return out;
}

bool fsExists(const char* name) {
  if (!name) return false;
  // Pseudo names are not files to look up, so they count as existing and a search with this test
  // accepts them at once.
  if (name[0] == '$' || fsIsBtrvName(name)) return true;
  return fsAccess(name, 0) == 0;
}

int fsSquashSlashes(char* text) {
  if (!text) return 0;
  // Slashes at the front are left out of the squashing, so "//srv//a" becomes "//srv/a" with 1
  // removed.
  char* body = text + std::strspn(text, " \t\\/");
  char* out = body;
  int removed = 0;
  for (const char* in = body; *in; ++in) {
    // The first slash of a run stays as it was written, so "a\/b" becomes "a\b".
    if (isSlash(*in) && out > body && isSlash(out[-1])) {
      ++removed;
      continue;
    }
    *out++ = *in;
  }
  *out = '\0';
  return removed;
}

void fsAddSlash(std::string& path) {
  // An empty path stays empty; a '/' here would turn a relative name into one at the root.
  if (!path.empty() && !isSlash(path.back())) path += '/';
}

void fsSplitPath(const char* name, std::string* dir, std::string* base, std::string* ext) {
  std::string text = name ? name : "";
  if (fsIsBtrvName(name)) {
    size_t query = text.find('?');
    // Without a query part there is no file to split off, and the whole locator is the directory.
    if (query == std::string::npos) {
      if (dir) *dir = text;
      if (base) base->clear();
      if (ext) ext->clear();
      return;
    }
    size_t key = query;
    for (; key < text.size(); ++key)
      if (::strncasecmp(text.c_str() + key, "file", 4) == 0) break;
    size_t eq = key < text.size() ? text.find('=', key + 4) : std::string::npos;
    if (eq == std::string::npos) return;
    size_t value = text.find_first_not_of(' ', eq + 1);
    if (value == std::string::npos) value = text.size();
    size_t stop = text.find_first_of(".&", value);
    if (stop == std::string::npos) stop = text.size();
    size_t amp = text.find('&', value);
    if (amp == std::string::npos) amp = text.size();
    // For "btrv:?file=x.dat&a=1" value is at 'x', stop at '.' and amp at '&', which gives the name
    // "x", the extension ".dat" and the directory "btrv:?file=%NAME%&a=1".
    if (base) *base = text.substr(value, stop - value);
    if (ext) *ext = text[stop] == '.' ? text.substr(stop, amp - stop) : std::string();
    if (dir) *dir = text.substr(0, value) + "%NAME%" + text.substr(amp);
    return;
  }
  const char* slash = fsLastSlash(text.c_str());
  size_t cut = slash ? static_cast<size_t>(slash - text.c_str()) + 1 : 0;
  std::string rest = text.substr(cut);
  size_t dot = extensionAt(rest);
  if (dir) {
    *dir = text.substr(0, cut);
    fsNormSlashes(*dir);
  }
  // When there is no dot, npos makes substr take the whole rest. "a.b.c" splits into "a.b" and
  // ".c".
  if (base) *base = rest.substr(0, dot);
  if (ext) *ext = dot == std::string::npos ? std::string() : rest.substr(dot);
}

std::string fsMakePath(const char* dir, const char* base, const char* ext) {
  std::string file = base ? base : "BadName";
  if (ext && *ext) {
    if (*ext != '.') file += '.';
    file += ext;
  }
  if (fsIsBtrvName(dir)) {
    std::string out = dir;
    // The step past the inserted name keeps a file name that itself holds "%NAME%" from being
    // replaced again without end.
    for (size_t at = 0; (at = out.find("%NAME%", at)) != std::string::npos; at += file.size())
      out.replace(at, 6, file);
    return out;
  }
  std::string out = dir ? dir : "";
  fsAddSlash(out);
  out += file;
  fsNormSlashes(out);
  return out;
}

void fsSetNameFirstChar(std::string& path, char c) {
  std::string dir, base, ext;
  fsSplitPath(path.c_str(), &dir, &base, &ext);
  // A path that ends in a slash has no name to change and is left as it is.
  if (base.empty()) return;
  base[0] = c;
  path = fsMakePath(dir.c_str(), base.c_str(), ext.c_str());
}
