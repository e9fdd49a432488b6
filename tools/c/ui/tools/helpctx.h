// The current help context and its resolution to a help file and page.
//
// The context is a name (a help source name, or ":" followed by a help file
// name; borrowed: the caller keeps it alive while it is current) and a help
// identifier.  helpCtxSet answers the name before; a HelpCtxScope on the
// caller's stack keeps the context that helpCtxPush replaced, and helpCtxPop
// puts it back when the scope is active.
//
// helpResolve (ignored, file, size, page) answers 0 with the file name (into
// size bytes) and the page, 1 when there is nothing to resolve (no name and
// no current modal panel, or a menu panel), else a record-manager status: a
// name of ":" and a file gives that file with the identifier as page, with
// no look-up; another name (its source and the identifier as field), or the
// modal panel (its library, help kind, resource name and current field, then
// the field -1 for the panel's own entry), is looked up through
// helpLookupHook, by default in the help data files of the tools folder
// (ui/help/helpfiles.h; 1 when they cannot be opened).  A file name that
// does not fit answers -1 with the buffer emptied.  The last menu command's
// help comes with the menus.
#pragma once

#include <cstddef>
#include <cstdint>

const char* helpCtxSet(const char* name, int32_t helpId);
const char* helpCtxGet(int32_t* helpId);

struct HelpCtxScope {
  const char* name;
  int32_t helpId;
  bool active;
};

void helpCtxPush(HelpCtxScope* scope, const char* name, int32_t helpId, bool active);
void helpCtxPop(HelpCtxScope* scope);

// The last byte of the help entry keys (set by the operator login).
extern uint8_t helpVariant;

// One help-registry question: the help source of class 1 with sourceKind
// and sourceName, then the entry with first, that source, resourceKind,
// resourceName (null: none), field and variant.  Answers 0 with the file and
// page, 0 with an empty file when the entry names no source, else a status.
struct HelpQuery {
  int32_t first;
  int32_t sourceKind;
  const char* sourceName;
  int32_t resourceKind;
  const char* resourceName;
  int32_t field;
  uint8_t variant;
};
typedef int (*HelpLookupFn)(const HelpQuery& query, char* file, std::size_t size, int32_t* page);
extern HelpLookupFn helpLookupHook;

inline constexpr int kHelpNothing = 1;

int helpResolve(void* ignored, char* file, std::size_t size, int32_t* page);

// The resource type number of a panel for help look-ups, from its style:
// menu panel 1; quick search 9, with marking 12; else marking 12, an item
// cursor (0x8000000) 11, else 8.
int32_t panelHelpKind(uint32_t style);
// True for the library "itemsyst.dbt" (its own part, case ignored) with the
// resource "OPERMENU" (case ignored).
bool isOperMenuRes(const char* library, const char* resource);
