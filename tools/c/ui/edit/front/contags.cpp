// The console editor's settings file and the tags file rebuilt after a
// save (conedit.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appsvc/cfgreadini.h"
#include "edit/doc/docformat.h"
#include "edit/front/conedit.h"
#include "files/fsapi.h"
#include "money/cp866lit.h"
#include "ui/hostseam.h"

namespace {

constexpr auto kTagsFailed = cp866Lit("Ошибка обновления тэгов");
constexpr auto kTagsDone = cp866Lit("Файл записан, тэги обновлены");

bool yes(const char* value) { return value[0] == 'y' || value[0] == 'Y'; }

// The backup name: ".bak" in place of the extension, appended without one.
std::string backupName(const std::string& name) {
  const std::size_t slash = name.rfind('/'), dot = name.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExt ? name.substr(0, dot) : name) + ".bak";
}

// The second field of a tags line, up to the next bar or the line's end.
std::string fileField(const std::string& line) {
  const std::size_t first = line.find('|');
  if (first == std::string::npos) return {};
  const std::size_t second = line.find('|', first + 1);
  std::string field =
      line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (!field.empty() && field.back() == '\n') field.pop_back();
  return field;
}

bool readLine(std::FILE* in, std::string* line) {
  line->clear();
  for (int c; (c = std::fgetc(in)) != EOF;) {
    *line += static_cast<char>(c);
    if (c == '\n') return true;
  }
  return !line->empty();
}

}  // namespace

int conEditIniKey(const char* key, const char* value, void* user) {
  auto* e = static_cast<TKTLConEditor*>(user);
  EditorSettings& s = editorSettings();
  const std::string k(key);
  if (k == "HIGHLIGHT") {
    if (value[0] == 'n' || value[0] == 'N') e->highlight_ = false;
  } else if (k == "TAGS") {
    s.tags = value;
  } else if (k == "HISTORY") {
    s.history = value;
  } else if (k == "SCRAP") {
    s.scrap = value;
  } else if (k == "BOOKMARK") {
    s.bookmark = value;
  } else if (k == "FORMFILE") {
    s.formFile = value;
  } else if (k == "TABSIZE") {
    char* end = nullptr;
    errno = 0;
    const long step = std::strtol(value, &end, 10);
    // A step that is no number or below 1 keeps the one before.
    if (end != value && *end == '\0' && errno == 0 && step >= 1 && step <= 256)
      e->tabStep_ = static_cast<int32_t>(step);
  } else if (k == "TABTOSPACE") {
    if (yes(value)) e->tabToSpaces_ = true;
  } else if (k == "INDENT") {
    if (yes(value)) e->autoIndent_ = true;
  } else if (k == "BUILDTAGS") {
    s.buildTags = yes(value);
  } else if (k == "WINCLIP") {
    s.winClip = yes(value);
  } else if (k == "EXTENSIONPATH") {
    e->extensionPath_ = value;
  }
  return 0;
}

void conEditReadIni(TKTLConEditor* editor) { cfgReadIni("ktedit.ini", conEditIniKey, editor); }

void TKTLConEditor::rebuildTags(EditWindow* w) {
  const EditorSettings& s = editorSettings();
  TextDoc* d = w->document;
  if (s.tags.empty() || !s.buildTags || !d || w->syntax != &synMacTable) return;
  const std::string& saved = d->fileName;
  const std::string backup = backupName(s.tags);
  const bool existed = fsAccess(s.tags.c_str(), 0) == 0;
  std::FILE* old = nullptr;
  if (existed) {
    if (fsRename(s.tags.c_str(), backup.c_str()) != 0) return edfStatus(kTagsFailed.data());
    old = std::fopen(backup.c_str(), "rb");
    if (!old) {
      fsRename(backup.c_str(), s.tags.c_str());
      return edfStatus(kTagsFailed.data());
    }
  }
  std::FILE* out = std::fopen(s.tags.c_str(), "wbx");
  if (!out) {
    if (old) std::fclose(old);
    if (existed) fsRename(backup.c_str(), s.tags.c_str());
    return edfStatus(kTagsFailed.data());
  }
  const bool extracted = hostExtractTags(saved.c_str(), out);
  bool written = true;
  if (old) {
    // Whole lines of any length; the saved file's own lines are dropped
    // only when its new ones were written, and only for exactly its path.
    for (std::string line; readLine(old, &line);) {
      if (extracted && fileField(line) == saved) continue;
      written = std::fputs(line.c_str(), out) >= 0 && written;
    }
    std::fclose(old);
  }
  written = std::fclose(out) == 0 && written;
  if (written && old) fsUnlink(backup.c_str());
  if (!written && existed) fsRename(backup.c_str(), s.tags.c_str());
  edfStatus(extracted && written ? kTagsDone.data() : kTagsFailed.data());
}
