/*
 * Turns a help request into a shown page. helpKeyProc picks the topic and context, helpShow asks
 * which file the current context resolves to and otherwise falls back on the library registry, and
 * both ways lead to helpShowFile once a file name is found. That one tries the external help
 * program matching the extension and drops to the built-in viewer when it shows nothing.
 */
#include "ui/help/helpshow.h"

#include <strings.h>

#include <string>

#include "console/msgbox.h"
#include "files/fsname.h"
#include "money/cp866lit.h"
#include "res/reslib.h"
#include "ui/con/keycodes.h"
#include "ui/engine/statline.h"
#include "ui/engine/uiservices.h"
#include "ui/help/helplibs.h"
#include "ui/help/helptext.h"
#include "ui/help/helpview.h"
#include "ui/help/winhelp.h"
#include "ui/panel/panel.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr auto kLoadError = cp866Lit("Ошибка загрузки страницы помощи|%s|страница #%d");
constexpr int kHelpFileSize = 151;
constexpr int kShowFailed = -1;
constexpr int kOtherType = 0;

// The level goes back to 0 because helpView prepares its panel differently for a first page than
// for a nested one.
void runViewer(int32_t topic) {
  StatLineRow* status = statLinePush(nullptr);
  helpSetViewLevel(0);
  helpView(topic);
  statLinePop(status);
}

// Windows help: the topic, else the contents of the file as named.
bool showWinHelp(const char* file, const std::string& path, int32_t topic) {
  // Topic 0 and negative topics skip the jump and go straight to the contents.
  if (topic > 0 && winHelpJumpTopic(path.c_str(), topic)) return true;
  return winHelpContents(file) != 0;
}

bool showHtmlHelp(const std::string& path, int32_t topic, const char* context) {
  if (topic < 0) return htmlHelpShowTopic(path.c_str(), nullptr) != 0;
  // The path found by the caller is preset, so a context text that names no file leaves it in
  // place.
  std::string named = path, contextName;
  helpParseContext(context, &named, &contextName);
  return htmlHelpShowTopic(named.c_str(), helpPageName(topic, contextName).c_str()) != 0;
}

}  // namespace

void helpError(int code, int32_t topic) {
  msgBoxf(1, kLoadError.data(), resLibErrorText(code), topic);
}

int helpShowFile(const char* file, int32_t topic, const char* context) {
  if (!file) {
    helpError(0, topic);
    return 1;
  }
  if (*file) {
    std::string ext;
    fsSplitPath(file, nullptr, nullptr, &ext);
    char path[kToolsPathMax];
    // A failed lookup empties the path but does not stop the dispatch, since the extension comes
    // from the name as given.
    if (toolsHelpFileName(path, sizeof path, file) != 0) path[0] = 0;
    // A help program that does not exist here is no failure to report:
    // its files are shown in the viewer.
    int code = kOtherType;
    bool report = true;
    if (strcasecmp(ext.c_str(), ".hlp") == 0) {
      // The availability answer serves twice: false skips the attempt to show the file and also
      // the error box below.
      report = winHelpAvailable();
      if (report && showWinHelp(file, path, topic)) return 0;
      code = kShowFailed;
    } else if (strcasecmp(ext.c_str(), ".chm") == 0) {
      report = htmlHelpLoad();
      if (report && showHtmlHelp(path, topic, context)) return 0;
      code = kShowFailed;
    }
    if (report) helpError(code, topic);
  }
  runViewer(topic);
  return 0;
}

void helpShowFailed(int32_t topic) {
  helpError(kShowFailed, topic);
  runViewer(topic);
}

int helpShowTopic(int32_t topic, const char* context) {
  if (topic < 0) return 1;
  int error = 0;
  const char* file = nullptr;
  // Only the entry's file name is used; the library and the error are dropped, as the viewer does
  // its own search.
  helpFindLibraryEx(topic, &error, &file, nullptr);
  return file ? helpShowFile(file, topic, context) : 1;
}

int helpShow(int32_t topic, const char* context) {
  char file[kHelpFileSize];
  int32_t page = topic;  // kept when the entry found names no help file
  if (helpResolve(nullptr, file, sizeof file, &page) == 0) return helpShowFile(file, page, context);
  return helpShowTopic(topic, context);
}

int helpKeyProc(Panel* panel, int key) {
  if (key != kKeyF1) return key;
  int32_t topic = 0;
  helpCtxGet(&topic);
  const char* context = nullptr;
  // An identifier of 0 counts as unset, so the search moves on to the panel and then to the
  // current help identifier.
  if (panel && panel->currentField && panel->currentField->helpId != 0) {
    topic = static_cast<int32_t>(panel->currentField->helpId);
  } else if (panel && panel->helpId != 0) {
    topic = static_cast<int32_t>(panel->helpId);
    if (panel->ext) context = panel->ext->helpTopic;
  }
  if (topic < 0) {
    uiBeep(2);
    return key;
  }
  helpShow(topic, context);
  return 0;
}
