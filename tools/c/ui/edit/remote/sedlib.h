// The binding of the graphical editor library "textdesk.dll" (ktsed.h):
// the library loaded by name (never from the current folder), its entries
// looked up, one instance made per binding, and the numbered operations
// the remote editors drive.
//
// sedLoad needs every entry from KTSed_LoadEditor to KTSed_MsgIdle and a
// true KTSed_LoadEditor; KTSed_GetTagLineFromFile and KTSed_FreeTagLine
// are taken only as a pair.  Otherwise the library is unloaded and the
// binding left empty.  sedCreate then needs a true KTSed_InitInstance and
// a run menu: KTSed_LoadMenu (instance, "ktextt.lbr", "RUNKTL",
// "<runktl>"), else KTSed_LoadMenuFromModule (instance, the loaded
// "ktrtlwm.dll", 102, "<runktl>"); without one the instance is ended and
// the library freed.  With the compile-off flag item 103 is disabled;
// items 201 and 202 start disabled; the command, update-state and notify
// procedures are installed with the binding's handle as their user word.
//
// A binding freed from inside one of its procedures (the library's code
// still running) has its library closed at the next sedCreate or sedFree.
//
// A binding's handle is its index in the process-wide binding table (never
// a pointer); a freed slot is used again.  Every call through a binding
// checks its library first: with none it answers false or null.
//
// sedOp (handle, op, argument, text, second text, answer) runs one
// operation: 0 create (argument bit 0: compile item off; answer's handle),
// 1 free, 2 begin modal, 3 end modal, 4 load file (argument the flag; the
// name made ANSI when the program works in OEM), 5 save all, 6 reload all,
// 7 current file (answer's text), 8 remove errors (items 201 and 202
// disabled), 9 add error (argument line << 16 | column, text the file,
// second text the message; items 201 and 202 enabled), 10 show errors, 11
// show (to the front when frames exist, else a new frame).  False when the
// binding or the operation is unknown or the library said no.
//
// The library's commands reach the bound editor object through
// sedDispatch (wineditor.h): 101-104 run operation command - 100 with the
// current file around saving, removing errors and disabling the frames;
// 301 starts the form designer; 302 gives it the file's "{{DESIGNER_INFO"
// line (nothing without the tag-line pair).  A notify code 202 marks the
// bound object closed.  The library's KTSed_MsgFilter and KTSed_MsgIdle
// are looked up but never driven: this console has no message hooks.
#pragma once

#include <cstdint>
#include <string>

#include "edit/remote/ktsed.h"

enum SedEntry : int {
  kSedLoadEditor,
  kSedUnloadEditor,
  kSedInitInstance,
  kSedExitInstance,
  kSedSetAppTitle,
  kSedSetOemMode,
  kSedSetOpenFileProc,
  kSedSetNotifyProc,
  kSedSetCommandProc,
  kSedSetUpdateStateProc,
  kSedRunMsgLoop,
  kSedEndMsgLoop,
  kSedRun,
  kSedLoadFile,
  kSedSaveAllFiles,
  kSedReloadAllFiles,
  kSedBringToFront,
  kSedViewOutput,
  kSedCurrentFileName,
  kSedNewFrame,
  kSedGetFrameCount,
  kSedEnableAllFrames,
  kSedDisableAllFrames,
  kSedPreModal,
  kSedPostModal,
  kSedAddMenu,
  kSedDelMenu,
  kSedGetMenu,
  kSedLoadMenu,
  kSedLoadMenuFromModule,
  kSedEnableMenuItem,
  kSedSetCheckMenuItem,
  kSedAddError,
  kSedRemoveAllErrors,
  kSedGotoError,
  kSedGotoNextError,
  kSedGotoPreviousError,
  kSedGetErrorCount,
  kSedMsgFilter,
  kSedMsgIdle,
  kSedGetTagLineFromFile,
  kSedFreeTagLine,
  kSedEntryCount
};
inline constexpr int kSedRequiredEntries = kSedMsgIdle + 1;

// "KTSed_LoadEditor" ... "KTSed_FreeTagLine".
const char* sedEntryName(int entry);

struct SedLibrary {
  void* library = nullptr;
  SedInstance instance = nullptr;
  void* entries[kSedEntryCount] = {};
  SedMenu runMenu = nullptr;
  bool modal = false;
};

// Operations of the binding.
enum SedOp : int {
  kSedOpCreate,
  kSedOpFree,
  kSedOpBeginModal,
  kSedOpEndModal,
  kSedOpLoadFile,
  kSedOpSaveAll,
  kSedOpReloadAll,
  kSedOpCurrentFile,
  kSedOpRemoveErrors,
  kSedOpAddError,
  kSedOpShowErrors,
  kSedOpShow,
};
inline constexpr int32_t kSedCompileOff = 1;
inline constexpr int32_t kSedNoRemoteTerminal = 4096;
inline constexpr int32_t kSedNoBinding = -1;

struct SedAnswer {
  int32_t handle = kSedNoBinding;
  std::string text;
};

bool sedLoad(SedLibrary* binding);
// Unloads the library and empties the binding.
void sedUnload(SedLibrary* binding);
// The handle of a new binding, or kSedNoBinding.
int32_t sedCreate(int compileOff);
// kSedNoBinding frees every binding.
void sedFree(int32_t handle);
// The binding of a handle; null when there is none.
SedLibrary* sedBinding(int32_t handle);
int sedBindingCount();
bool sedOp(int32_t handle, int op, int32_t argument, const char* text, const char* text2,
           SedAnswer* answer);
// Why the last sedLoad or sedCreate failed ("" after a success).
const std::string& sedError();
