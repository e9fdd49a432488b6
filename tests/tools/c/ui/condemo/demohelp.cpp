/*
 * Shows help pages, help files and the resource information window, and prints how help names and
 * contexts are resolved. Commands that need the screen open the console, make one call and close
 * it again before printing the result. A help library has to be added before the topic is shown.
 */
#include "demohelp.h"

#include <cstdio>

#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "demoargs.h"
#include "ui/con/conopen.h"
#include "ui/help/helplibs.h"
#include "ui/help/helpshow.h"
#include "ui/help/helptext.h"
#include "ui/help/helpview.h"
#include "ui/help/resinfo.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

int32_t topicOf(const std::string& word) { return static_cast<int32_t>(demoNumber(word)); }

// Takes the words by value because a leading --lib pair is removed, which leaves FILE at index 0
// in both forms.
void helpFile(std::vector<std::string> words) {
  if (words.size() >= 2 && words[0] == "--lib") {
    helpAddLibrary(0, 0, words[1].c_str());
    words.erase(words.begin(), words.begin() + 2);
  }
  if (words.size() != 2 && words.size() != 3)
    throw DemoUsage("helpfile takes [--lib LIB] FILE TOPIC [CONTEXT]");
  conOpen(-1);
  const int result = helpShowFile(words[0].c_str(), topicOf(words[1]),
                                  words.size() == 3 ? words[2].c_str() : nullptr);
  conClose();
  std::printf("%d\n", result);
}

void resInfo(const std::vector<std::string>& words) {
  if (!words.empty() && (words.size() != 2 || words[0] != "--context"))
    throw DemoUsage("resinfo takes [--context TEXT]");
  Panel* panel = panelNew(0, 0, 0, 10, 5, 40, 10, 12, kNoField, 0);
  // The panel keeps pointers to these arrays, so they must last until it is freed at the end of
  // the function.
  char name[] = "DEMOPAN", library[] = "lib/demo.lbr";
  panel->resourceName = name;
  panel->resourceFile = library;
  // The extension is allocated just when a context is given; a longer text is cut to the size of
  // helpTopic.
  if (!words.empty() && panelAllocExt(panel))
    std::snprintf(panel->ext->helpTopic, sizeof panel->ext->helpTopic, "%s", words[1].c_str());
  // Must be alive while resInfoShow runs. It is destroyed on return, after the panel has been
  // freed.
  DemoRecordAccess access;
  conOpen(-1);
  resInfoShow(panel);
  conClose();
  panelFree(panel);
}

}  // namespace

// Sets up the status, the file list and the call lock in this order, and the destructor takes them
// down in reverse. The object's lifetime therefore bounds the time in which records can be read.
DemoRecordAccess::DemoRecordAccess() {
  btrvStatusInit();
  btrvFileListInit();
  btrvCallLockInit();
}

DemoRecordAccess::~DemoRecordAccess() {
  btrvCallLockDone();
  btrvFileListDone();
  btrvStatusDone();
}

bool demoHelpCommand(const std::vector<std::string>& args) {
  if ((args.size() == 2 || args.size() == 3) && args[0] == "chmpage") {
    std::printf("%s\n", helpPageName(topicOf(args[1]), args.size() == 3 ? args[2] : "").c_str());
  } else if (args.size() == 3 && args[0] == "help") {
    helpAddLibrary(0, 0, args[1].c_str());
    conOpen(-1);
    const int key = helpView(topicOf(args[2]));
    conClose();
    std::printf("%d\n", key);
  } else if (!args.empty() && args[0] == "helpfile") {
    // The command word is dropped, so the handler finds its first argument at index 0.
    helpFile({args.begin() + 1, args.end()});
  } else if (!args.empty() && args[0] == "resinfo") {
    resInfo({args.begin() + 1, args.end()});
  } else if (args.size() == 2 && args[0] == "helpctx") {
    std::string file, context;
    helpParseContext(args[1].c_str(), &file, &context);
    std::printf("%s|%s\n", file.c_str(), context.c_str());
  } else {
    return false;
  }
  return true;
}
