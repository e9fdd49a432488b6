/*
 * Shows pick lists over the operator files and resolves macro names along the host's path. A list
 * call opens its file read-only, narrows it by a filter, runs the list, then removes the filter
 * and closes the file if it was closed before. While a list draws, its fill function turns the
 * file's current record into two shared text buffers, whose addresses the list was given at setup.
 * The macro path callback is independent of the lists.
 */
#include "ui/data/oper/operpick.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "btrv/btrvfile.h"
#include "money/cp866lit.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/browse/pickrecord.h"
#include "ui/data/oper/operfiles.h"
#include "ui/data/oper/operlogin.h"
#include "ui/hostseam.h"
#include "ui/tools/toolsreslib.h"

namespace {

constexpr auto kDictCaption = cp866Lit("Справочник выборов");
constexpr int32_t kReadOnly = -2;
constexpr int kPathRequest = 9, kResolveRequest = 10;

// The columns of the row being drawn.
char numberText[8];
// Both buffers are shared by the two kinds of list and must outlive loadList, which hands their
// addresses to browseInit.
char nameText[82];

void fillItemRow(BrowsePanel* browser) {
  const auto* r = static_cast<const OperItemRec*>(browser->browse.file->data);
  std::snprintf(numberText, sizeof numberText, "%d", r->number);
  // The precision stops the read at the field's end, so a name that fills its field without a
  // terminator is still handled.
  std::snprintf(nameText, sizeof nameText, "%.*s", static_cast<int>(sizeof r->name), r->name);
}

void fillEntryRow(BrowsePanel* browser) {
  const auto* r = static_cast<const OperMenuRec*>(browser->browse.file->data);
  std::snprintf(numberText, sizeof numberText, "%d", r->entry);
  std::snprintf(nameText, sizeof nameText, "%.*s", static_cast<int>(sizeof nameText - 1), r->name);
}

// A list of the tools' library over the file, or null.
BrowsePanel* loadList(const char* name, BtrvFile* file, void (*fill)(BrowsePanel*),
                      PanelProc procedure) {
  ResLib* library = toolsResLib();
  // Null covers both a missing library and a missing panel. pickItem then answers 1 as if nothing
  // was chosen, and operMenuOpDict answers 0.
  BrowsePanel* browser = library ? browseLoadPanel(library, name) : nullptr;
  if (!browser) return nullptr;
  BrowseSetup setup{};
  setup.userProc = procedure;
  setup.file = file;
  setup.records.onFillRow = fill;
  void* const values[] = {numberText, nameText};
  browseInit(browser, setup, values, 2);
  return browser;
}

// A file that was open before stays open for its other users, and a filter left on it would still
// apply to their reads. This must run before btrvClose, since it writes through the handle.
void dropRange(BtrvFile* file) {
  file->filter = nullptr;
  file->rangeLimit = nullptr;
}

int32_t pickItem(int32_t (*open)(int32_t), BtrvFile*& file,
                 void (*setFilter)(int32_t, char), int x, int y, int height, OperItemRec* out) {
  // file refers to the global handle itself, so it shows the state before the open here and the
  // new handle afterwards.
  const bool wasOpen = file != nullptr;
  if (const int32_t st = open(kReadOnly)) {
    btrvShowError(kDictCaption.data());
    return st;
  }
  setFilter(0, static_cast<char>(operLetter));
  int32_t answer = 1;
  if (BrowsePanel* browser = loadList("L_ITEM", file, fillItemRow, nullptr)) {
    // The choice goes into a local record first, so out stays unchanged when nothing is picked;
    // out may also be null.
    OperItemRec picked{};
    if (browsePickRecord(browser, x, y, height, &picked) == 0) {
      if (out) *out = picked;
      answer = 0;
    }
    browseFree(browser);
  }
  dropRange(file);
  if (!wasOpen) btrvClose(&file);
  return answer;
}

bool isFile(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int32_t operPickModule(int x, int y, int height, OperItemRec* out) {
  return pickItem(operItemSystOpen, operItemSystFile, operItemSystSetFilter, x, y, height, out);
}

int32_t operPickUserModule(int x, int y, int height, OperItemRec* out) {
  return pickItem(operItemUserOpen, operItemUserFile, operItemUserSetFilter, x, y, height, out);
}

int32_t operMenuOpDict(PanelProc procedure) {
  // Has to be read before the open, because it decides at the end whether the handle is closed
  // here.
  const bool wasOpen = operMenuFile != nullptr;
  if (const int32_t st = operMenuFileOpen(kReadOnly)) {
    btrvShowError(kDictCaption.data());
    return st;
  }
  operMenuSetFilter(0, operNumber, operLetter, 0);
  int32_t answer = 0;
  if (BrowsePanel* browser = loadList("L_MENUOP", operMenuFile, fillEntryRow, procedure)) {
    answer = browseRun(browser);
    browseFree(browser);
  }
  dropRange(operMenuFile);
  if (!wasOpen) btrvClose(&operMenuFile);
  return answer;
}

int operMacroPathCb(int request, char* text, std::size_t size) {
  const char* path = hostMacroPath();
  const std::string folders = path ? path : "";
  if (request == kPathRequest) {
    // The terminator needs a byte too: a path of 10 characters fits only if size is at least 11.
    if (folders.size() >= size) return 1;
    std::memcpy(text, folders.c_str(), folders.size() + 1);
    return 0;
  }
  if (request != kResolveRequest) return -1;
  std::string name = text;
  const std::size_t slash = name.find_last_of('/');
  // Only a dot after the last slash counts as an extension: "/a.b/run" becomes "/a.b/run.mac",
  // while "run.txt" stays as it is.
  if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
    name += ".mac";
  // For the path "/a;m;/b/" and the name "run" this tries "/a/run.mac", skips "m" and tries
  // "/b/run.mac". The last folder has no semicolon, so end becomes the path's length 8, start
  // becomes 9 and the loop stops.
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(';', start), folders.size());
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;  // never the current folder
    if (folder.back() != '/') folder += '/';
    const std::string full = name[0] == '/' ? name : folder + name;
    // A full name that does not fit is passed over like a missing file and the search goes on. The
    // caller's text is written only on success.
    if (isFile(full) && full.size() < size) {
      std::memcpy(text, full.c_str(), full.size() + 1);
      return 0;
    }
  }
  return 1;
}
