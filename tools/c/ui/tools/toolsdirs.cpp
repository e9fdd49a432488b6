/*
 * Keeps the tools folders in one process-wide array and builds file names from them in the
 * callers' buffers. toolsSetFolder fills a slot, and the toolsDirSet functions copy a configured
 * folder into the current one, which toolsDbtName builds on. The builders finish through deliver
 * or fail, so with a non-zero size the buffer holds a whole path or an empty text.
 */
#include "ui/tools/toolsdirs.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "ui/term/conterm.h"

namespace {

// Sized by the last enumerator: a folder added after help would fall outside the array unless this
// changes too.
constexpr int kFolders = static_cast<int>(ToolsFolder::help) + 1;

std::string folders[kFolders];
std::string savedCurrent;

std::string& folder(ToolsFolder which) { return folders[static_cast<int>(which)]; }

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || (!name.empty() && name[0] == '/')) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ownPart(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

int fail(char* out, std::size_t size) {
  if (size > 0) out[0] = 0;
  return -1;
}

int deliver(char* out, std::size_t size, const std::string& path) {
  // The terminator counts, so a path of 260 characters does not fit 260 bytes.
  if (path.size() >= size) return fail(out, size);
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

// Only the last extension goes: "a.b.txt" in process 42 gives "a.b.42". Names that differ only
// there, such as "r.txt" and "r.doc", give the same result within one process.
int stemWithPid(char* out, std::size_t size, const char* name, ToolsFolder where) {
  std::string stem = ownPart(name);
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
  return deliver(out, size, join(folder(where), stem + "." + std::to_string(getpid())));
}

// There is a single saved copy. After toolsDirSetText and then toolsDirSetWork, toolsDirRestore
// brings back the text folder, not the one before both.
void makeCurrent(ToolsFolder which) {
  toolsDirSave();
  folder(ToolsFolder::current) = folder(which);
}

bool terminalAttached() {
  TermInfo info;
  conGetTermInfo(&info);
  // Only the low 16 bits count: 0x10000 reads as not attached.
  return info.attached & 0xFFFF;
}

}  // namespace

int toolsSetFolder(ToolsFolder which, const char* text) {
  if (!text) return 0;
  if (std::strlen(text) >= kToolsPathMax) return -1;
  std::string& kept = folder(which);
  kept = text;
  for (char& c : kept)
    if (c == '\\') c = '/';
  return 0;
}

// The pointer leads into the stored string and holds only until that folder next changes.
const char* toolsFolder(ToolsFolder which) { return folder(which).c_str(); }

void toolsSetResDir(const char* text) { toolsSetFolder(ToolsFolder::res, text); }
void toolsSetHelpDir(const char* text) { toolsSetFolder(ToolsFolder::help, text); }

void toolsDirSave() { savedCurrent = folder(ToolsFolder::current); }
void toolsDirRestore() { folder(ToolsFolder::current) = savedCurrent; }
void toolsDirSetText() { makeCurrent(ToolsFolder::text); }
void toolsDirSetWork() { makeCurrent(ToolsFolder::work); }
void toolsDirSetExec() { makeCurrent(ToolsFolder::exec); }
void toolsDirSetTool() { makeCurrent(ToolsFolder::tool); }
void toolsDirSetDefault() { makeCurrent(ToolsFolder::database); }

int toolsDbtName(char* out, std::size_t size, const char* name) {
  std::string file = name;
  // Only the own part is searched, so a dot in a folder name, as in "data.v1/items", does not stop
  // ".dbt" from being added.
  if (ownPart(name).find('.') == std::string::npos) file += ".dbt";
  return deliver(out, size, join(folder(ToolsFolder::current), file));
}

int toolsWorkFileName(char* out, std::size_t size, const char* name) {
  return stemWithPid(out, size, name, ToolsFolder::work);
}

int toolsUserFileName(char* out, std::size_t size, const char* name) {
  return stemWithPid(out, size, name, ToolsFolder::text);
}

int toolsResFileName(char* out, std::size_t size, const char* name) {
  return deliver(out, size, join(folder(ToolsFolder::res), ownPart(name)));
}

int toolsHelpFileName(char* out, std::size_t size, const char* name) {
  const std::string& dir = folder(ToolsFolder::help);
  if (dir.empty() || terminalAttached()) return deliver(out, size, ownPart(name));
  // toolsSetFolder has already turned backslashes into "/", so one test finds a separator. With
  // the current directory /srv, "help" becomes /srv/help, while "help/ru" stays relative.
  if (dir.find('/') != std::string::npos) return deliver(out, size, join(dir, ownPart(name)));
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return fail(out, size);
  return deliver(out, size, join(join(cwd, dir), ownPart(name)));
}
