/*
 * Runs small probes of the console, notification and tools libraries and prints what they answer,
 * mostly as one line. The dispatcher checks the name and the word count, then either calls the
 * library itself or passes the words to a helper. Where a tool folder is given, it is set before
 * the lookup that depends on it. Bad values throw DemoUsage, while a failing library call is
 * printed as a result.
 */
#include "demotools.h"

#include <cstdio>

#include "demoargs.h"
#include "demohelp.h"
#include "files/fssysname.h"
#include "ui/con/coninput.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/notify/notify.h"
#include "ui/term/conterm.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/reskinds.h"
#include "ui/tools/toolsdirs.h"

namespace {

// The data word carries the address of the caller's counter, which must therefore outlive the
// subscription.
void countCall(intptr_t, intptr_t, intptr_t data) { ++*reinterpret_cast<long*>(data); }

std::string code(const std::string& word) { return word == "\"\"" ? "" : word; }

void printParsed(int result, int32_t number, const char* code, const char* name) {
  std::printf("%d %d %s %s\n", result, number, code, fsCpToUtf8(name, cpKtOem).c_str());
}

void timer(const std::vector<std::string>& args) {
  const long period = demoNumber(args[1]), step = demoNumber(args[2]);
  const long total = demoNumber(args[3]);
  // Negative values would become huge in the unsigned casts below.
  if (period < 0 || step <= 0 || total < 0) throw DemoUsage("timer wants PERIOD >= 0, STEP > 0");
  conOpen(-1);
  long calls = 0;
  notifySubscribe(static_cast<uint32_t>(period), 0, countCall, reinterpret_cast<intptr_t>(&calls));
  // Notifications are driven from the console's idle step, so it is the polling loop below that
  // makes the timer run.
  conSetIdleProc(notifyTick);
  const uint64_t start = conBackend().tickMs();
  // Elapsed time is tested before each poll: a TOTAL of 0 polls not at all, and the last poll may
  // run past TOTAL.
  while (conBackend().tickMs() - start < static_cast<uint64_t>(total))
    conPollInput(static_cast<uint32_t>(step));
  // Ends the use of the address of calls before that local goes away.
  notifyUnsubscribe(0, countCall);
  std::printf("%ld\n", calls);
}

void useToolDir(const std::string& dir) {
  if (toolsSetFolder(ToolsFolder::tool, dir.c_str()) != 0) throw DemoUsage("folder too long");
  toolsDirSetTool();
}

void helpResolveIn(const std::vector<std::string>& args) {
  std::vector<std::string> words(args.begin() + 1, args.end());
  // With the option there are four words; dropping the first two leaves NAME and ID, the same
  // shape as without it.
  if (words.size() == 4 && words[0] == "--tooldir") {
    useToolDir(words[1]);
    words.erase(words.begin(), words.begin() + 2);
  }
  if (words.size() != 2) throw DemoUsage("helpresolve takes [--tooldir DIR] NAME ID");
  DemoRecordAccess access;
  helpCtxSet(words[0].c_str(), static_cast<int32_t>(demoNumber(words[1])));
  char file[kToolsPathMax];
  int32_t page = 0;
  const int status = helpResolve(nullptr, file, sizeof file, &page);
  if (status == 0) {
    std::printf("%s %d\n", file, page);
  } else {
    std::printf("%d\n", status);
  }
}

}  // namespace

bool demoToolsCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "terminfo") {
    TermInfo info;
    conGetTermInfo(&info);
    std::printf("%d %d %d %d\n", info.recordVersion, info.terminalVersion, info.attached,
                info.flags);
  } else if (args.size() == 3 && (args[0] == "reskind" || args[0] == "restype")) {
    auto number = static_cast<int32_t>(demoNumber(args[1]));
    const std::string given = code(args[2]);
    // The parser may move text, which at first points into given, so given has to live until the
    // line is printed.
    const char* text = given.c_str();
    const char* name = "";
    const int result = args[0] == "reskind" ? resKindParse(&number, &text, &name)
                                            : resTypeParse(&number, &text, &name);
    printParsed(result, number, text, name);
  } else if (args.size() == 4 && args[0] == "timer") {
    timer(args);
  } else if (!args.empty() && args[0] == "helpresolve") {
    helpResolveIn(args);
  } else if (args.size() == 4 && args[0] == "dbtname" && args[1] == "--tooldir") {
    useToolDir(args[2]);
    char name[kToolsPathMax];
    if (toolsDbtName(name, sizeof name, args[3].c_str()) != 0) {
      std::printf("the name does not fit in %zu bytes\n", sizeof name);
    } else {
      std::printf("%s\n", name);
    }
  } else {
    return false;
  }
  return true;
}
