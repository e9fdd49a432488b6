// The graphical editor library's binding (sedlib.h).
#include "edit/remote/sedlib.h"

#include <memory>
#include <vector>

#include "core/codepage.h"
#include "core/cpbinding.h"
#include "edit/remote/wineditor.h"
#include "os/osmodule.h"

namespace {

// Binds the graphical editor library to the program. A binding starts in sedCreate, which loads
// the library, begins an instance, takes a slot in a process-wide table and only then loads the
// run menu and installs the procedures; sedFree takes it down through endBinding. sedOp turns
// operation numbers into library calls, while commands coming back pass through commandProc to
// sedDispatch under the binding's handle. Because a dispatched run can free the very binding it
// came from, callbacks count their depth and look the handle up again after each dispatch.
constexpr const char* kLibraryName = "textdesk.dll";
constexpr const char* kWindowsRuntime = "ktrtlwm.dll";
constexpr const char* kRunMenu = "<runktl>";
constexpr int32_t kRunMenuResource = 102;
constexpr int32_t kItemCompile = 103, kItemNextError = 201, kItemPrevError = 202;
constexpr int32_t kCmdRunFirst = 101, kCmdRunLast = 104, kCmdDesigner = 301, kCmdDesignerInfo = 302;
constexpr int32_t kNotifyNoFrame = 202;
constexpr const char* kDesignerTag = "{{DESIGNER_INFO";
constexpr int kNameSize = 260;

// The order must match SedEntry: sedLoad uses the same index for the name and for the slot in
// SedLibrary::entries, so a name out of place would have one entry called through another's
// pointer type.
constexpr const char* kEntryNames[kSedEntryCount] = {
    "KTSed_LoadEditor",
    "KTSed_UnloadEditor",
    "KTSed_InitInstance",
    "KTSed_ExitInstance",
    "KTSed_SetAppTitle",
    "KTSed_SetOemMode",
    "KTSed_SetOpenFileProc",
    "KTSed_SetNotifyProc",
    "KTSed_SetCommandProc",
    "KTSed_SetUpdateStateProc",
    "KTSed_RunMsgLoop",
    "KTSed_EndMsgLoop",
    "KTSed_Run",
    "KTSed_LoadFile",
    "KTSed_SaveAllFiles",
    "KTSed_ReloadAllFiles",
    "KTSed_BringToFront",
    "KTSed_ViewOutput",
    "KTSed_CurrentFileName",
    "KTSed_NewFrame",
    "KTSed_GetFrameCount",
    "KTSed_EnableAllFrames",
    "KTSed_DisableAllFrames",
    "KTSed_PreModal",
    "KTSed_PostModal",
    "KTSed_AddMenu",
    "KTSed_DelMenu",
    "KTSed_GetMenu",
    "KTSed_LoadMenu",
    "KTSed_LoadMenuFromModule",
    "KTSed_EnableMenuItem",
    "KTSed_SetCheckMenuItem",
    "KTSed_AddError",
    "KTSed_RemoveAllErrors",
    "KTSed_GotoError",
    "KTSed_GotoNextError",
    "KTSed_GotoPreviousError",
    "KTSed_GetErrorCount",
    "KTSed_MsgFilter",
    "KTSed_MsgIdle",
    "KTSed_GetTagLineFromFile",
    "KTSed_FreeTagLine",
};

// Holds the bindings by pointer, so a SedLibrary* stays good when the table grows; a null element
// is a freed slot waiting for reuse.
std::vector<std::unique_ptr<SedLibrary>>& bindings() {
  static std::vector<std::unique_ptr<SedLibrary>> table;
  return table;
}

// Inside a procedure the library called, its code is still on the stack:
// a library freed meanwhile is closed only at the next create or free made
// from outside.
int callbackDepth = 0;

// Module handles whose bindings are already gone but whose code may still be running; closePending
// empties it.
std::vector<void*>& pendingClose() {
  static std::vector<void*> libraries;
  return libraries;
}

// Counts rather than flags, because a run started from one procedure can make the library call
// another; only when the outermost one returns does the depth reach 0. Copying is deleted since a
// copy would lower the count twice.
struct InCallback {
  InCallback() { ++callbackDepth; }
  ~InCallback() { --callbackDepth; }
  InCallback(const InCallback&) = delete;
  InCallback& operator=(const InCallback&) = delete;
};

// Does nothing while any procedure is running, so sedCreate and sedFree can call it
// unconditionally.
void closePending() {
  if (callbackDepth > 0) return;
  for (void* library : pendingClose()) osModuleFree(library);
  pendingClose().clear();
}

std::string& lastError() {
  static std::string text;
  return text;
}

// One entry called through the binding: false or null without a library
// or without the entry.
template <class Fn, class... Args>
auto call(const SedLibrary* b, SedEntry entry, Args... args) {
  using Result = decltype(reinterpret_cast<Fn>(b->entries[entry])(args...));
  // The test comes before the cast and call, so the optional tag-line pair can be asked for even
  // when its slots are null. Only the contents of the binding are tested; b itself must not be
  // null.
  if (!b->library || !b->entries[entry]) return Result{};
  return reinterpret_cast<Fn>(b->entries[entry])(args...);
}

bool instanceCall(const SedLibrary* b, SedEntry entry) {
  return call<SedInstanceFn>(b, entry, b->instance) != 0;
}

bool menuItem(const SedLibrary* b, int32_t command, bool on) {
  return call<SedMenuItemFn>(b, kSedEnableMenuItem, b->runMenu, command, on ? 1 : 0) != 0;
}

// A name the program keeps in OEM goes to the library in ANSI.
std::string ansiName(const char* name) {
  // A null name becomes an empty string. The conversion below writes over the string's own buffer,
  // so it relies on the text keeping its length.
  std::string text = name ? name : "";
  const CodePageId cp = cpGetCurrent();
  if (cp == cpKtAnsi || cp == cpLcAnsi || text.empty()) return text;
  cpOemToAnsi(text.data(), text.c_str());
  return text;
}

// A name from the library, made OEM while the code-page mapper is bound.
std::string oemName(const char* name) {
  std::string text = name ? name : "";
  if (cpMapperBound() && !text.empty()) cpAnsiToOem(text.data(), text.c_str());
  return text;
}

std::string currentFile(const SedLibrary* b) {
  char name[kNameSize] = "";
  // The buffer holds 259 characters and a NUL; the last byte is forced to NUL below, so the copy
  // ends even if the library filled all 260.
  if (!call<SedCurrentFileNameFn>(b, kSedCurrentFileName, b->instance, name, kNameSize)) return "";
  name[kNameSize - 1] = '\0';
  return name;
}

bool ownMenu(const SedLibrary* b, SedFrame frame, SedMenu menu) {
  // The null test matters: when the frame has no run menu, or the entry is missing, the lookup
  // answers null too, and a null menu would otherwise match it.
  return menu && menu == call<SedGetMenuFn>(b, kSedGetMenu, frame, kRunMenu);
}

// Takes only commands from this binding's run menu. The answer 1 means the command was taken, even
// when its work failed or there was nothing to do; 0 leaves it to the library.
int commandProc(intptr_t user, SedFrame frame, SedMenu menu, int32_t command) {
  const InCallback inside;
  const auto handle = static_cast<int32_t>(user);
  SedLibrary* b = sedBinding(handle);
  if (!b || !ownMenu(b, frame, menu)) return 0;
  if (command >= kCmdRunFirst && command <= kCmdRunLast) {
    // The files are saved before the run so that it reads what is on screen, and old errors go
    // before new ones can arrive. The frames stay disabled until the dispatch returns.
    instanceCall(b, kSedSaveAllFiles);
    sedOp(handle, kSedOpRemoveErrors, 0, nullptr, nullptr, nullptr);
    instanceCall(b, kSedDisableAllFrames);
    // Copied into a string of its own, so the name outlives the binding if the run frees it.
    const std::string name = oemName(currentFile(b).c_str());
    // Commands 101 to 104 become operations 1 to 4; 103, for example, reaches sedDispatch as 3.
    sedDispatch(handle, command - 100, name.c_str());
    // The run may have freed the binding.
    if ((b = sedBinding(handle))) instanceCall(b, kSedEnableAllFrames);
    return 1;
  }
  if (command == kCmdDesigner) {
    instanceCall(b, kSedSaveAllFiles);
    instanceCall(b, kSedDisableAllFrames);
    sedDispatch(handle, kEdOpDesignerStart, nullptr);
    // The frames come back once the designer has started, or failed to.
    if ((b = sedBinding(handle))) instanceCall(b, kSedEnableAllFrames);
    return 1;
  }
  if (command == kCmdDesignerInfo) {
    char* line = call<SedGetTagLineFn>(b, kSedGetTagLineFromFile, frame, kDesignerTag);
    // No tag in the file, or no tag-line pair in the library, ends here with nothing saved or
    // disabled.
    if (!line) return 1;
    instanceCall(b, kSedSaveAllFiles);
    instanceCall(b, kSedDisableAllFrames);
    sedDispatch(handle, kEdOpDesignerSend, line);
    // A binding freed meanwhile took its library, and the line, with it.
    if ((b = sedBinding(handle))) {
      instanceCall(b, kSedEnableAllFrames);
      call<SedFreeTagLineFn>(b, kSedFreeTagLine, line);
    }
    return 1;
  }
  return 0;
}

int updateStateProc(intptr_t user, SedFrame frame, SedMenu menu, int32_t command) {
  const InCallback inside;
  SedLibrary* b = sedBinding(static_cast<int32_t>(user));
  if (!b || !ownMenu(b, frame, menu)) return 0;
  // Answers 1 for 101 to 104 and for items 201 and 202; anything else gets 0, which leaves its
  // state to the library.
  return (command >= kCmdRunFirst && command <= kCmdRunLast) || command == kItemNextError ||
         command == kItemPrevError;
}

void notifyProc(intptr_t user, int32_t code) {
  const InCallback inside;
  if (code == kNotifyNoFrame) sedDispatch(static_cast<int32_t>(user), kEdOpMarkClosed, nullptr);
}

void endBinding(SedLibrary* b) {
  // The instance is ended while the library is still loaded, and sedUnload comes last because it
  // clears the entries these calls go through.
  instanceCall(b, kSedExitInstance);
  if (b->instance) instanceCall(b, kSedUnloadEditor);
  sedUnload(b);
}

// The binding's run menu: from the terminal library's menus, else from the
// windows-mode runtime when the process has loaded it.
SedMenu loadRunMenu(const SedLibrary* b) {
  if (SedMenu menu =
          call<SedLoadMenuFn>(b, kSedLoadMenu, b->instance, "ktextt.lbr", "RUNKTL", kRunMenu))
    return menu;
  void* runtime = osModuleFindLoaded(kWindowsRuntime);
  if (!runtime) return nullptr;
  SedMenu menu = call<SedLoadMenuFromModuleFn>(b, kSedLoadMenuFromModule, b->instance, runtime,
                                               kRunMenuResource, kRunMenu);
  // Given back only after the menu has been read from it, whether or not that worked.
  osModuleFree(runtime);
  return menu;
}

}  // namespace

const char* sedEntryName(int entry) {
  return entry >= 0 && entry < kSedEntryCount ? kEntryNames[entry] : "";
}

const std::string& sedError() { return lastError(); }

void sedUnload(SedLibrary* b) {
  // With a procedure still on the stack the module is only queued, since freeing it would unmap
  // the code the procedure returns to. The binding is emptied either way, so later calls through
  // it answer false or null.
  if (b->library && callbackDepth > 0)
    pendingClose().push_back(b->library);
  else if (b->library)
    osModuleFree(b->library);
  *b = SedLibrary{};
}

bool sedLoad(SedLibrary* b) {
  *b = SedLibrary{};
  lastError().clear();
  void* library = osModuleLoad(kLibraryName);
  if (!library) {
    lastError() = "the editor library " + osModuleFileName(kLibraryName) + " is absent";
    return false;
  }
  b->library = library;
  // Stops at the first required entry that is absent and names it in the error text; sedUnload
  // then drops what was found so far.
  for (int e = 0; e < kSedRequiredEntries; ++e) {
    b->entries[e] = osModuleSymbol(library, kEntryNames[e]);
    if (!b->entries[e]) {
      lastError() = std::string("the editor library lacks ") + kEntryNames[e];
      sedUnload(b);
      return false;
    }
  }
  void* getLine = osModuleSymbol(library, kEntryNames[kSedGetTagLineFromFile]);
  void* freeLine = osModuleSymbol(library, kEntryNames[kSedFreeTagLine]);
  // Taken together or not at all, so a line the library allocated can be given back.
  if (getLine && freeLine) {
    b->entries[kSedGetTagLineFromFile] = getLine;
    b->entries[kSedFreeTagLine] = freeLine;
  }
  if (!call<SedLoadEditorFn>(b, kSedLoadEditor, &b->instance)) {
    lastError() = "KTSed_LoadEditor answered false";
    sedUnload(b);
    return false;
  }
  return true;
}

// Undoes exactly the steps already made when one fails: sedLoad cleans up after itself, a failed
// InitInstance is followed by UnloadEditor without ExitInstance, and a missing run menu goes
// through sedFree.
int32_t sedCreate(int compileOff) {
  closePending();
  auto b = std::make_unique<SedLibrary>();
  if (!sedLoad(b.get())) return kSedNoBinding;
  if (!instanceCall(b.get(), kSedInitInstance)) {
    lastError() = "KTSed_InitInstance answered false";
    instanceCall(b.get(), kSedUnloadEditor);
    sedUnload(b.get());
    return kSedNoBinding;
  }
  auto& table = bindings();
  // The lowest empty slot wins: with slots 0 and 2 in use the new handle is 1, and with no gap the
  // table grows by one.
  std::size_t slot = 0;
  while (slot < table.size() && table[slot]) ++slot;
  if (slot == table.size()) table.emplace_back();
  SedLibrary* binding = (table[slot] = std::move(b)).get();
  const auto handle = static_cast<int32_t>(slot);
  // The binding is already in the table here, so the failure path can free it by handle like any
  // other.
  binding->runMenu = loadRunMenu(binding);
  if (!binding->runMenu) {
    lastError() = "the editor library gave no run menu";
    sedFree(handle);
    return kSedNoBinding;
  }
  if (compileOff) menuItem(binding, kItemCompile, false);
  menuItem(binding, kItemNextError, false);
  menuItem(binding, kItemPrevError, false);
  // The user word is the handle, not the address, so a procedure called after the binding is freed
  // looks it up and finds null instead of following a dead pointer.
  call<SedSetCommandProcFn>(binding, kSedSetCommandProc, binding->instance, commandProc, handle);
  call<SedSetUpdateStateProcFn>(binding, kSedSetUpdateStateProc, binding->instance, updateStateProc,
                                handle);
  call<SedSetNotifyProcFn>(binding, kSedSetNotifyProc, binding->instance, notifyProc, handle);
  return handle;
}

SedLibrary* sedBinding(int32_t handle) {
  auto& table = bindings();
  // The sign is tested first, because a negative handle cast to size_t would become a huge index.
  if (handle < 0 || static_cast<std::size_t>(handle) >= table.size()) return nullptr;
  return table[handle].get();
}

int sedBindingCount() {
  int count = 0;
  for (const auto& b : bindings()) count += b != nullptr;
  return count;
}

void sedFree(int32_t handle) {
  closePending();
  auto& table = bindings();
  if (handle == kSedNoBinding) {
    // Frees slot by slot through the same path as a single handle; empty slots return early. The
    // table is cleared only afterwards, so handles start again from 0.
    for (std::size_t i = 0; i < table.size(); ++i) sedFree(static_cast<int32_t>(i));
    table.clear();
    return;
  }
  SedLibrary* b = sedBinding(handle);
  if (!b) return;
  // Out of the table before the library goes, so a callback finds nothing.
  std::unique_ptr<SedLibrary> gone = std::move(table[handle]);
  endBinding(gone.get());
}

bool sedOp(int32_t handle, int op, int32_t argument, const char* text, const char* text2,
           SedAnswer* answer) {
  // Handled before the lookup, since no binding exists yet and the handle passed in is ignored.
  // The mask keeps bit 0 alone, so flags of 4097 still mean compile off and 4096 does not.
  if (op == kSedOpCreate) {
    const int32_t created = sedCreate(argument & kSedCompileOff);
    if (answer) answer->handle = created;
    return created != kSedNoBinding;
  }
  SedLibrary* b = sedBinding(handle);
  if (!b) return false;
  switch (op) {
    case kSedOpFree:
      sedFree(handle);
      return true;
    case kSedOpBeginModal:
      // The flag records the request, not its outcome: it is set even when the library refuses to
      // disable the frames.
      b->modal = true;
      return instanceCall(b, kSedDisableAllFrames);
    case kSedOpEndModal:
      b->modal = false;
      return instanceCall(b, kSedEnableAllFrames);
    case kSedOpLoadFile:
      // The converted name is a temporary that lives until the whole call expression ends, so its
      // pointer holds for the length of the call.
      return call<SedLoadFileFn>(b, kSedLoadFile, b->instance, ansiName(text).c_str(), argument) !=
             0;
    case kSedOpSaveAll:
      return instanceCall(b, kSedSaveAllFiles);
    case kSedOpReloadAll:
      return instanceCall(b, kSedReloadAllFiles);
    case kSedOpCurrentFile: {
      char name[kNameSize] = "";
      if (!call<SedCurrentFileNameFn>(b, kSedCurrentFileName, b->instance, name, kNameSize))
        return false;
      name[kNameSize - 1] = '\0';
      if (answer) answer->text = name;
      return true;
    }
    case kSedOpRemoveErrors: {
      // The answer is that of the removal alone; the two menu items are switched whatever it was.
      const bool done = instanceCall(b, kSedRemoveAllErrors);
      menuItem(b, kItemNextError, false);
      menuItem(b, kItemPrevError, false);
      return done;
    }
    case kSedOpAddError: {
      const bool done =
          call<SedAddErrorFn>(b, kSedAddError, b->instance, text ? text : "", argument >> 16,
                              argument & 0xFFFF, text2 ? text2 : "") != 0;
      menuItem(b, kItemNextError, true);
      menuItem(b, kItemPrevError, true);
      return done;
    }
    case kSedOpShowErrors: {
      const bool shown = instanceCall(b, kSedViewOutput);
      // The call stands before the test of shown, so the first error is selected even when the
      // output view did not open; true needs both.
      return call<SedGotoErrorFn>(b, kSedGotoError, b->instance, 0) != 0 && shown;
    }
    case kSedOpShow:
      if (call<SedInstanceFn>(b, kSedGetFrameCount, b->instance) > 0)
        return instanceCall(b, kSedBringToFront);
      return instanceCall(b, kSedNewFrame);
    default:
      return false;
  }
}
