// The file search, the trace lines and the current source file.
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
  st->trace->trace(st->trace, file ? file : "", line, group ? group : "", op ? op : "", level,
                   "'%s'", text ? text : "");
  return 0;
}

const char* ktlCurSourceFile(ScriptThreadState* st, int32_t* line) {
  if (line) *line = -1;
  if (!st) return nullptr;
  const ScriptModule* m = st->currentModule;
  if (!m) m = static_cast<const ScriptModule*>(ringFirst(&st->modules));
  return m ? m->fileName : nullptr;
}
