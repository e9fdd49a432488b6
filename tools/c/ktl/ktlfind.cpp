// The file search, the trace lines and the current source file.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "files/fsname.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"

int ktlFindFile(std::string& out, const char* name, const char* dirList, const char* defExt,
                bool tryBareName) {
  return fsSearchExisting(out, name, dirList, defExt, tryBareName);
}

int ktlTraceWrite(ScriptThreadState* st, const char* file, int line, const char* group,
                  const char* op, int level, const char* text) {
  if (!st || !st->trace) return 1;
  // The text goes in as an argument of a fixed format, so a percent sign in it is not read as a
  // directive.
  st->trace->trace(st->trace, file ? file : "", line, group ? group : "", op ? op : "", level,
                   "'%s'", text ? text : "");
  return 0;
}

const char* ktlCurSourceFile(ScriptThreadState* st, int32_t* line) {
  if (line) *line = -1;
  if (!st) return nullptr;
  const ScriptModule* m = st->currentModule;
  // With no current module the first one in the state's list stands in; an empty list gives null.
  if (!m) m = static_cast<const ScriptModule*>(ringFirst(&st->modules));
  return m ? m->fileName : nullptr;
}

bool ktlIsFile(const std::string& path) {
  struct stat sb;
  return stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

std::string ktlFileInDir(const std::string& dir, const std::string& file) {
  const std::string exact = dir + "/" + file;
  if (ktlIsFile(exact)) return exact;
  // The file may carry directories of its own: "/m" with "sub/a.x" is split again into "/m/sub"
  // and "a.x", so only the last part is matched in any case.
  const size_t slash = exact.rfind('/');
  const std::string where = exact.substr(0, slash), leaf = exact.substr(slash + 1);
  DIR* d = opendir(where.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* ent = readdir(d)) {
    // Directory order decides between several names that differ only in case, and a directory of a
    // matching name is passed over.
    if (strcasecmp(ent->d_name, leaf.c_str()) == 0 && ktlIsFile(where + "/" + ent->d_name)) {
      found = where + "/" + ent->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::string ktlFindInDirList(const char* list, const std::string& file, bool absoluteOnly) {
  if (!list) return "";
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ';');
    std::string dir(p, end ? size_t(end - p) : std::strlen(p));
    // Moving p before the checks lets a skipped entry still advance the loop: in "/a;;/b" the
    // middle one comes out empty and the search goes on with "/b".
    p = end ? end + 1 : p + dir.size();
    for (char& c : dir)
      if (c == '\\') c = '/';
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty() || (absoluteOnly && dir[0] != '/')) continue;
    std::string found = ktlFileInDir(dir, file);
    if (!found.empty()) return found;
  }
  return "";
}
