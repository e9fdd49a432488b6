// The tools settings: the user-interface options of the runtime, read once
// at the runtime start from "kttools.ini" (the start step of appSeams).
//
// toolsSettingsInit (name or null) sets the two picture defaults (512000
// bytes, 10 pictures) and reads the file ("kttools.ini" when null) through
// cfgReadIni; RESDIR and HELPDIR also become the tools' resource and help
// folders.  Integers are read as decimal numbers, texts cut to 259
// characters, other keys ignored.  MAXPICTURESIZE (kilobytes, 1-3000) and
// MAXPICTURECOUNT (1-50) keep the default when out of range.  Answers 0; a
// missing file leaves the defaults.
// toolsIniRead (name, record) reads a file into the record (the process-wide
// one when null); with neither, the process-wide record is cleared first
// and "kttools.ini" read.  Answers cfgReadIni's result.
#pragma once

#include <cstdint>

struct ToolsSettings {
  int32_t addToolsIconInScroll;
  int32_t showStatusBarWorkMode;
  int32_t showStatusBarTraceMode;
  int32_t selectFileFolderDlgMode;
  int32_t showStatusBarNotify;
  int32_t useNotifyHistory;
  int32_t useNotifySilentMode;
  int32_t defaultNotifyTimeout;
  int32_t maxNotifyHistorySize;
  int32_t useFileHistory;
  int32_t maxFileHistorySize;
  int32_t useHomeDirMode;
  char resDir[260];
  char helpDir[260];
  int32_t useDelayedTree;
  int32_t maxPictureSize;
  int32_t maxPictureCount;
  char externalPictureViewer[260];
  int32_t externalPictureMode;
};

inline constexpr int32_t kToolsDefaultPictureSize = 512000;
inline constexpr int32_t kToolsDefaultPictureCount = 10;

int toolsSettingsInit(const char* fileName);
int toolsIniRead(const char* fileName, ToolsSettings* settings);
ToolsSettings& toolsSettings();
