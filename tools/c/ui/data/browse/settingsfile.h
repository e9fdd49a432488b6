// The settings stores of lists and browsers.
//
// File store (scrollSettingsFileHook): one file per panel and item, named
// after the panel's resource name N: N + suffix ("" widths, "-filter",
// "-sort") + extension by style (kStyleSettingsBrowser ".bscrol",
// kStyleSettingsList ".lscrol", kStyleSettingsScroll ".scrol"), in the
// settings folder or, without one, the current folder.  A panel without a
// name or such a style, or whose name holds '/' or "..", keeps nothing.
// A save writes the whole block under a lock that fails at once when
// another holds the file; a load reads it under a shared lock, sets *size
// to the file's size and copies nothing (0) when it exceeds the buffer.
//
// Named-value store (scrollSettingsNamedHook): two outside functions,
// keyed by the value names "COLUMNWIDTH", "SYSFILTR", "SYSSORT" and the
// panel's resource name; nothing here provides them.
// scrollSettingsEnable (on): installs the named store when both outside
// functions are set, else the file store, in the scroll panels and the
// browsers; off removes it.
//
// scrollSettingsDir: the folder named after the terminal application
// (under the application data folder), null without one.
// scrollSettingsPath (suffix, panel, out) -> out, or null.
#pragma once

#include <cstdint>
#include <string>

#include "ui/panel/panel.h"

typedef int (*SettingsSaveFn)(const char* valueName, const char* panelName, const void* data,
                              int32_t size);
typedef int (*SettingsLoadFn)(const char* valueName, const char* panelName, void* data,
                              int32_t* size);

void scrollSettingsSetNamedStore(SettingsSaveFn save, SettingsLoadFn load);
void scrollSettingsEnable(bool on);
int scrollSettingsFileHook(Panel* panel, void* buffer, int32_t* size, int kind);
int scrollSettingsNamedHook(Panel* panel, void* buffer, int32_t* size, int kind);
const char* scrollSettingsDir();
const char* scrollSettingsPath(const char* suffix, const Panel* panel, std::string* out);
