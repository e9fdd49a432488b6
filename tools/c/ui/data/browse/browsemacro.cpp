/*
 * Builds the names of a user script and its procedure from the browser's resource and file names,
 * then runs the script on the marked positions. browseRunUserMacro tests the flags and names and
 * hands the host onLoaded as a callback; a MacroRun carries the procedure name in and the result
 * out. The flags are one word shared by all browsers, so they must be set before the run they are
 * to affect.
 */
#include "ui/data/browse/browsemacro.h"

#include <climits>
#include <cstring>
#include <string>

#include "money/cp866lit.h"
#include "ui/con/keyqueue.h"
#include "ui/data/browse/browsemark.h"
#include "ui/engine/progress.h"
#include "ui/engine/statline.h"
#include "ui/hostseam.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr char kDefaultResource[] = "bscrol";
constexpr char kDefaultFile[] = "dbtfile";
constexpr char kPrefix[] = "user_sr_";
const char* const kProgressTitle = cp866Stored<cp866Lit("Формирование массива...")>.data();
const char* const kProgressStatus =
    cp866Stored<cp866Lit(" Формирование массива позиций выделенных записей")>.data();

uint32_t macroFlags = 0;

// The file's name without folder and extension.
std::string baseName(const char* name) {
  if (!name || !*name) return kDefaultFile;
  std::string base = name;
  const std::size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  // Just the last extension is cut: "a.b.dat" gives "a.b". A leading dot stays, since cutting
  // there would leave nothing.
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base.empty() ? kDefaultFile : base;
}

// The resource name arrives uncut, so separators matter there; a file name has lost its folders in
// baseName, but "a..b" still fails.
bool safeName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

struct MacroRun {
  BrowsePanel* browser;
  std::string procedure;
  int32_t result;
};

void onLoaded(void* module, void* argument) {
  auto* run = static_cast<MacroRun*>(argument);
  void* proc = ktlFindProc(module, run->procedure.c_str());
  if (!proc) return;
  BrowseMarking* m = run->browser->browse.marking;
  // The array's size is fixed when it is made, so entries with a position are counted first; both
  // loops must skip the same ones.
  int32_t count = 0;
  for (auto* e = static_cast<BrowseMarkEntry*>(ringFirst(&m->marks)); e;
       e = static_cast<BrowseMarkEntry*>(ringNext(&m->marks, e)))
    count += e->position != 0 ? 1 : 0;
  void* array = ktlArrayNew(count);
  if (!array) return;
  const bool progress = !(macroFlags & kUserMacroNoProgress);
  StatLineRow* status = nullptr;
  if (progress) {
    status = statLinePush(kProgressStatus);
    progressStart(count, 0, kProgressTitle);
  }
  int32_t index = 0;
  for (auto* e = static_cast<BrowseMarkEntry*>(ringFirst(&m->marks)); e;
       e = static_cast<BrowseMarkEntry*>(ringNext(&m->marks, e))) {
    if (e->position == 0) continue;
    ktlArraySet(array, index++, static_cast<int32_t>(e->position));
    // index has already moved on, so three records report steps 1, 2 and 3.
    if (progress) progressStep(index);
  }
  if (progress) {
    progressEnd();
    statLinePop(status);
  }
  int32_t result = 0;
  if (ktlCallProc(proc, array, &result) && !(macroFlags & kUserMacroNoResult)) run->result = result;
}

}  // namespace

uint32_t userMacroFlags(uint32_t flags) {
  const uint32_t old = macroFlags;
  macroFlags = flags;
  return old;
}

bool userMacroFlagSet(uint32_t mask) { return (macroFlags & mask) != 0; }

int browseRunUserMacro(BrowsePanel* browser) {
  if ((macroFlags & kUserMacrosOff) || !browseHasMarked(browser)) return 0;
  const char* resource = browser->panel.resourceName;
  const std::string r = resource && *resource ? resource : kDefaultResource;
  const std::string f = baseName(browser->browse.file ? browser->browse.file->name : nullptr);
  if (!safeName(r) || !safeName(f)) return 0;
  const std::string module = kPrefix + r;
  char path[PATH_MAX] = {};
  if (!hostFindMacro(module.c_str(), ".mac", path, sizeof path)) return 0;
  // Every user runs the script in an instance of his own.
  char instance[kToolsPathMax];
  if (toolsUserFileName(instance, sizeof instance, module.c_str()) != 0) return 0;
  // onLoaded writes into this local through the pointer; the result stays 0 when the procedure is
  // not found or its call fails.
  MacroRun run{browser, r + "_" + f, 0};
  const int flags = (macroFlags & kUserMacroInvert) ? 0 : 1;
  hostRunMacroFile(path, instance, flags, onLoaded, &run);
  if (run.result != 0) keyPush(run.result);
  return run.result;
}
