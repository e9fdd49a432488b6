// The entries of the graphical editor library "textdesk.dll" (here
// libtextdesk.so), an outside component loaded by name: every entry is a
// C function named "KTSed_<Name>", and the binding (sedlib.h) calls them
// through the pointer types below.  Entries that answer a truth value
// answer non-zero for true.
//
// The library keeps one instance per binding (KTSed_LoadEditor sets it);
// frames are its windows and menus its menu objects, both opaque.  The
// procedures the binding installs get back the user word they were
// installed with; a command and an update-state ask name the frame and the
// menu the command belongs to.
#pragma once

#include <cstdint>

using SedInstance = void*;
using SedFrame = void*;
using SedMenu = void*;

// Answers 1 when the command was taken.
typedef int (*SedCommandProc)(intptr_t user, SedFrame frame, SedMenu menu, int32_t command);
// Answers 1 when the command is to be enabled, 0 when the binding has no
// opinion on it.
typedef int (*SedUpdateStateProc)(intptr_t user, SedFrame frame, SedMenu menu, int32_t command);
// Code 202: no frame is left.
typedef void (*SedNotifyProc)(intptr_t user, int32_t code);
// The library asks the application to open a file.
typedef int (*SedOpenFileProc)(intptr_t user, const char* name);

extern "C" {
typedef int (*SedLoadEditorFn)(SedInstance* instance);
typedef int (*SedInstanceFn)(SedInstance instance);
typedef int (*SedSetAppTitleFn)(SedInstance instance, const char* title);
typedef int (*SedSetOemModeFn)(SedInstance instance, int oem);
typedef int (*SedSetOpenFileProcFn)(SedInstance instance, SedOpenFileProc proc, intptr_t user);
typedef int (*SedSetNotifyProcFn)(SedInstance instance, SedNotifyProc proc, intptr_t user);
typedef int (*SedSetCommandProcFn)(SedInstance instance, SedCommandProc proc, intptr_t user);
typedef int (*SedSetUpdateStateProcFn)(SedInstance instance, SedUpdateStateProc proc,
                                       intptr_t user);
typedef int (*SedLoadFileFn)(SedInstance instance, const char* name, int flag);
// Copies the current file's name (NUL-terminated, cut to size) into the
// buffer; 0 when there is none.
typedef int (*SedCurrentFileNameFn)(SedInstance instance, char* buffer, int size);
typedef SedMenu (*SedAddMenuFn)(SedInstance instance, const char* name);
typedef int (*SedDelMenuFn)(SedInstance instance, SedMenu menu);
typedef SedMenu (*SedGetMenuFn)(SedFrame frame, const char* name);
typedef SedMenu (*SedLoadMenuFn)(SedInstance instance, const char* library, const char* menu,
                                 const char* name);
typedef SedMenu (*SedLoadMenuFromModuleFn)(SedInstance instance, void* module, int32_t resource,
                                           const char* name);
typedef int (*SedMenuItemFn)(SedMenu menu, int32_t command, int on);
typedef int (*SedAddErrorFn)(SedInstance instance, const char* file, int32_t line, int32_t column,
                             const char* text);
typedef int (*SedGotoErrorFn)(SedInstance instance, int32_t index);
typedef int (*SedMsgFilterFn)(SedInstance instance, void* message);
typedef int (*SedMsgIdleFn)(SedInstance instance, int32_t count);
// The first line of the frame's file that starts with the tag, allocated by
// the library (null when none); given back with KTSed_FreeTagLine.
typedef char* (*SedGetTagLineFn)(SedFrame frame, const char* tag);
typedef void (*SedFreeTagLineFn)(char* line);
}
