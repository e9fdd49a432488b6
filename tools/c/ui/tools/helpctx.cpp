/*
 * Holds one process-wide help context and turns it into a help file and page. helpResolve tries
 * the context name first and falls back on the modal panel, using helpLookupHook for the questions
 * that need a look-up. Nested scopes must be popped in the reverse order of their pushes, since a
 * pop writes back what its own push found.
 */
#include "ui/tools/helpctx.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "ui/help/helpfiles.h"
#include "ui/panel/panel.h"
#include "ui/tools/panelscope.h"

namespace {

const char* ctxName = nullptr;
int32_t ctxId = 0;

// Of a scroll panel.
constexpr uint32_t kStyleQuickSearch = kStyleListInner;
constexpr uint32_t kStyleMarking = kStyleBrowserInner;

}  // namespace

uint8_t helpVariant = 0;
HelpLookupFn helpLookupHook = helpFilesLookup;

const char* helpCtxSet(const char* name, int32_t helpId) {
  ctxId = helpId;
  return std::exchange(ctxName, name);
}

const char* helpCtxGet(int32_t* helpId) {
  if (helpId) *helpId = ctxId;
  return ctxName;
}

// The new context is set whatever the flag says; active only decides whether helpCtxPop restores
// the old one.
void helpCtxPush(HelpCtxScope* scope, const char* name, int32_t helpId, bool active) {
  scope->active = active;
  scope->name = helpCtxGet(&scope->helpId);
  helpCtxSet(name, helpId);
}

void helpCtxPop(HelpCtxScope* scope) {
  if (scope->active) helpCtxSet(scope->name, scope->helpId);
}

int helpResolve(void*, char* file, std::size_t size, int32_t* page) {
  if (ctxName && ctxName[0] == ':') {
    const std::size_t length = std::strlen(ctxName + 1);
    // Equal lengths fail too, because the terminator needs a byte: a 7-character name needs size
    // 8.
    if (length >= size) {
      if (size > 0) file[0] = 0;
      return -1;
    }
    std::memcpy(file, ctxName + 1, length + 1);
    *page = ctxId;
    return 0;
  }
  if (ctxName && ctxName[0]) {
    return helpLookupHook({2, 2, ctxName, 0, nullptr, ctxId, 0}, file, size, page);
  }
  Panel* panel = panelGetModal();
  if (!panel || (panel->style & kStyleMenu)) return kHelpNothing;
  // The index is the pointer distance into the panel's own field array, so the third field gives
  // 2.
  const int32_t current =
      panel->currentField ? static_cast<int32_t>(panel->currentField - panel->fields) : -1;
  HelpQuery query{
      1,       1,          panel->resourceFile, panelHelpKind(panel->style), panel->resourceName,
      current, helpVariant};
  const int status = helpLookupHook(query, file, size, page);
  // With current at -1 the first query already asked for the panel's own entry, so it is not
  // repeated.
  if (status == 0 || current < 0) return status;
  query.field = -1;  // the panel's own entry
  return helpLookupHook(query, file, size, page);
}

int32_t panelHelpKind(uint32_t style) {
  if (style & kStyleMenu) return 1;
  if (style & kStyleQuickSearch) return style & kStyleMarking ? 12 : 9;
  if (style & kStyleMarking) return 12;
  return style & kStyleItemCursor ? 11 : 8;
}

bool isOperMenuRes(const char* library, const char* resource) {
  if (!library || !resource) return false;
  const char* slash = std::strrchr(library, '/');
  return strcasecmp(slash ? slash + 1 : library, "itemsyst.dbt") == 0 &&
         strcasecmp(resource, "OPERMENU") == 0;
}
