/*
 * Reads the tools settings file into a ToolsSettings record, one key at a time. cfgReadIni is
 * handed toolsIniKey together with the record to fill, either the shared one or the caller's own.
 * Folder keys read into the shared record are also passed on to toolsdirs, where the file name
 * builders pick them up.
 */
#include "ui/tools/toolsini.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "appsvc/cfgreadini.h"
#include "ui/tools/toolsdirs.h"

namespace {

ToolsSettings settings{};

// A decimal number as a leading scan reads it: sign, digits, the rest
// ignored; no number reads as 0, a number past the range as its limit.
int32_t decimal(const char* text) {
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  // strtoll stops at the limits of long long, so longer numbers end here as well: 3000000000 reads
  // as 2147483647.
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The size comes from the array type, so a longer value is cut to its own field, less the
// terminator.
template <std::size_t N>
void copyText(char (&field)[N], const char* value) {
  std::strncpy(field, value, N - 1);
  field[N - 1] = 0;
}

// Ties a key to a member through a pointer to member, so a further whole-number setting needs just
// a row here and its field. Keys are compared exactly, so they must arrive in capitals.
const struct {
  const char* key;
  int32_t ToolsSettings::*field;
} intKeys[] = {
    {"ADDTOOLSICONINSCROLL", &ToolsSettings::addToolsIconInScroll},
    {"SHOWSTATUSBARWORKMODE", &ToolsSettings::showStatusBarWorkMode},
    {"SHOWSTATUSBARTRACEMODE", &ToolsSettings::showStatusBarTraceMode},
    {"SELECTFILEFOLDERDLGMODE", &ToolsSettings::selectFileFolderDlgMode},
    {"SHOWSTATUSBARNOTIFY", &ToolsSettings::showStatusBarNotify},
    {"USENOTIFYHISTORY", &ToolsSettings::useNotifyHistory},
    {"USENOTIFYSILENTMODE", &ToolsSettings::useNotifySilentMode},
    {"DEFAULTNOTIFYTIMEOUT", &ToolsSettings::defaultNotifyTimeout},
    {"MAXNOTIFYHISTORYSIZE", &ToolsSettings::maxNotifyHistorySize},
    {"USEFILEHISTORY", &ToolsSettings::useFileHistory},
    {"MAXFILEHISTORYSIZE", &ToolsSettings::maxFileHistorySize},
    {"USEHOMEDIRMODE", &ToolsSettings::useHomeDirMode},
    {"USEDELAYEDTREE", &ToolsSettings::useDelayedTree},
    {"EXTERNALPICTUREMODE", &ToolsSettings::externalPictureMode},
};

int toolsIniKey(const char* key, const char* value, void* user) {
  auto* s = static_cast<ToolsSettings*>(user);
  for (const auto& k : intKeys) {
    if (std::strcmp(key, k.key) == 0) {
      s->*k.field = decimal(value);
      return 0;
    }
  }
  if (std::strcmp(key, "RESDIR") == 0) {
    copyText(s->resDir, value);
    // Reading into a caller's own record must not move the folders the program is using, hence the
    // test on the address.
    if (s == &settings) toolsSetResDir(s->resDir);
  } else if (std::strcmp(key, "HELPDIR") == 0) {
    copyText(s->helpDir, value);
    if (s == &settings) toolsSetHelpDir(s->helpDir);
  } else if (std::strcmp(key, "EXTERNALPICTUREVIEWER") == 0) {
    copyText(s->externalPictureViewer, value);
  } else if (std::strcmp(key, "MAXPICTURESIZE") == 0) {
    const int32_t kb = decimal(value);
    // A value out of range is dropped and the former one stays; 200 is stored as 204800.
    if (kb >= 1 && kb <= 3000) s->maxPictureSize = kb * 1024;
  } else if (std::strcmp(key, "MAXPICTURECOUNT") == 0) {
    const int32_t count = decimal(value);
    // 51 is ignored, not lowered to 50.
    if (count >= 1 && count <= 50) s->maxPictureCount = count;
  }
  return 0;
}

}  // namespace

ToolsSettings& toolsSettings() { return settings; }

int toolsSettingsInit(const char* fileName) {
  // Set before the read, because a missing or rejected key leaves its field as it was.
  settings.maxPictureSize = kToolsDefaultPictureSize;
  settings.maxPictureCount = kToolsDefaultPictureCount;
  cfgReadIni(fileName ? fileName : "kttools.ini", toolsIniKey, &settings);
  // The answer of cfgReadIni is not passed on here; toolsIniRead returns it.
  return 0;
}

int toolsIniRead(const char* fileName, ToolsSettings* s) {
  // Only a call with both arguments null starts from a fresh record; otherwise settings that the
  // file does not name keep their earlier values.
  if (!fileName && !s) settings = ToolsSettings{};
  return cfgReadIni(fileName ? fileName : "kttools.ini", toolsIniKey, s ? s : &settings);
}
