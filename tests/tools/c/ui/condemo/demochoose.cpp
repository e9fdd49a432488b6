/*
 * Drives the file chooser, the acceptance of a typed name, the copy to a terminal and the file
 * history, and prints their answers. demoChooseCommand picks the branch by the first word and
 * returns false for a foreign one. Restriction and sort order are set while the options are
 * parsed, before the dialog that obeys them runs. A terminal double is installed around the call
 * that needs it, and the earlier link is put back while the double still exists.
 */
#include "demochoose.h"

#include <cstdio>
#include <memory>

#include "appsvc/bapp.h"
#include "ui/app/appseams.h"
#include "ui/msg/msghandler.h"
#include "ui/con/conopen.h"
#include "demoargs.h"
#include "faketerm.h"
#include "ui/data/choose/fileaccept.h"
#include "ui/data/choose/filecopyterm.h"
#include "ui/data/choose/filechooser.h"
#include "ui/data/choose/filehist.h"
#include "ui/data/choose/filesel.h"
#include "ui/tools/helpctx.h"

namespace {

// The help identifier current while the dialog waits for a key (message 3).
int32_t helpSeen = -1;
// Runs on each such message and overwrites the value, so the last wait counts; -1 remains if none
// came.
int32_t noteHelp(MsgRecord*) {
  helpCtxGet(&helpSeen);
  return 0;
}

// choose-accept [--folder] [--restrict MODE --folders LIST] NAME
void accept(const std::vector<std::string>& args) {
  bool fileMode = true;
  std::size_t i = 1;
  // Stops before the last word, which is kept for the name.
  for (; i + 1 < args.size(); ++i) {
    if (args[i] == "--folder") {
      fileMode = false;
    } else if (args[i] == "--restrict" && i + 3 < args.size() && args[i + 2] == "--folders") {
      fileSelSetRestrict(static_cast<int>(demoNumber(args[i + 1])), args[i + 3].c_str());
      i += 3;
    } else {
      throw DemoUsage("choose-accept [--folder] [--restrict MODE --folders LIST] NAME");
    }
  }
  // Also catches options that used up the last word: after "--restrict 1 --folders L" with no
  // name, i stands past the end.
  if (i + 1 != args.size()) throw DemoUsage("choose-accept wants a NAME");
  std::string selection;
  if (fileSelAccept(args[i], fileMode, &selection))
    std::printf("accepted %s\n", selection.c_str());
  else
    std::printf("refused\n");
}

// choose [--folder] [--restrict MODE --folders LIST] [--sort KEY] [--cp N]
// MASK: the dialog's answer and the chosen name, or the marked files one a
// line; with --cp the code-page field starts at N and its index follows
// ("cp N"); with --remote DIR the dialog lists the terminal's folders of
// a terminal double over DIR (faketerm.h); with --help the help identifiers
// during and after the dialog follow ("help N M"), --sql runs it in SQL
// mode.
int choose(const std::vector<std::string>& args) {
  bool folderMode = false;
  bool withCodePage = false;
  std::unique_ptr<FakeTerminal> terminal;
  bool showHelp = false;
  int codePage = 0;
  std::size_t i = 1;
  for (; i + 1 < args.size(); ++i) {
    if (args[i] == "--folder") {
      folderMode = true;
    } else if (args[i] == "--sort" && i + 2 < args.size()) {
      // The test for two more words keeps one for the mask, so "--sort 2" alone is refused.
      fileSelSetSort(static_cast<int>(demoNumber(args[++i])));
    } else if (args[i] == "--help") {
      showHelp = true;
      msgHandlerInit();
      msgHandlerAdd(noteHelp, 3);
    } else if (args[i] == "--sql") {
      bappSqlMode = true;
    } else if (args[i] == "--remote" && i + 2 < args.size()) {
      terminal = std::make_unique<FakeTerminal>(args[++i], "", "");
    } else if (args[i] == "--cp" && i + 2 < args.size()) {
      withCodePage = true;
      codePage = static_cast<int>(demoNumber(args[++i]));
    } else if (args[i] == "--restrict" && i + 3 < args.size() && args[i + 2] == "--folders") {
      fileSelSetRestrict(static_cast<int>(demoNumber(args[i + 1])), args[i + 3].c_str());
      i += 3;
    } else {
      throw DemoUsage("choose [--folder] [--restrict MODE --folders LIST] [--sort KEY] [--cp N] [--remote DIR] [--help] [--sql] MASK");
    }
  }
  if (i + 1 != args.size()) throw DemoUsage("choose wants a MASK");
  appSeams.toolsSettingsInit();
  conOpen(-1);
  char result[260] = {};
  // The earlier link is kept and put back below, before terminal is destroyed at the end of the
  // function.
  TerminalLink* before = terminal ? termLinkInstall(terminal.get()) : nullptr;
  // The folder dialog goes first, even with a terminal or a code page given. The terminal form
  // takes the code page only with --cp and otherwise gets a null pointer.
  const int answer = folderMode     ? fileSelFolder("Folder", result, args[i].c_str())
                     : terminal     ? fileSelChooseCp("File", result, args[i].c_str(), 0,
                                                      withCodePage ? &codePage : nullptr, true)
                     : withCodePage ? fileSelChooseCp("File", result, args[i].c_str(), 0, &codePage)
                                    : fileSelChoose("File", result, args[i].c_str());
  std::printf("%d %s\n", answer, result);
  if (terminal) termLinkInstall(before);
  if (withCodePage) std::printf("cp %d\n", codePage);
  if (showHelp) {
    int32_t after = -1;
    helpCtxGet(&after);
    std::printf("help %d %d\n", int(helpSeen), int(after));
  }
  // Each call yields one more marked name until the answer is not 0.
  char name[260];
  while (fileSelNextMarked(name, sizeof name) == 0) std::printf("%s\n", name);
  return answer < 0 ? 1 : 0;
}

}  // namespace

bool demoChooseCommand(const std::vector<std::string>& args, int* status) {
  *status = 0;
  if (!args.empty() && args[0] == "choose-accept") {
    accept(args);
    std::fflush(stdout);
    return true;
  }
  // copy-to-terminal DIR FILE: fileCopyToTerminal's answer with the
  // terminal double over DIR.
  if (args.size() == 3 && args[0] == "copy-to-terminal") {
    FakeTerminal terminal(args[1], "", "");
    TerminalLink* before = termLinkInstall(&terminal);
    appSeams.toolsSettingsInit();
    conOpen(-1);
    const int answer = fileCopyToTerminal(args[2].c_str());
    // The double is a local object, so the link must not point to it once this block ends.
    termLinkInstall(before);
    std::printf("%d\n", answer);
    std::fflush(stdout);
    *status = answer < 0 ? 1 : 0;
    return true;
  }
  if (!args.empty() && args[0] == "choose") {
    *status = choose(args);
    std::fflush(stdout);
    return true;
  }
  if (args.size() == 2 && args[0] == "choose-view") {
    conOpen(-1);
    std::printf("%d\n", fileSelViewSystem(args[1]) ? 1 : 0);
    std::fflush(stdout);
    return true;
  }
  // The three history words share the code below; "filehist" alone, with nothing to add, is not
  // accepted.
  if (args.empty() ||
      (args[0] != "filehist" && args[0] != "filehist-show" && args[0] != "filehist-pick") ||
      (args[0] == "filehist" && args.size() < 2))
    return false;
  appSeams.toolsSettingsInit();
  // A history that cannot be opened is a normal answer: the command counts as handled and the
  // status stays 0.
  if (fileHistOpen() != 0) {
    std::printf("off\n");
  } else if (args[0] == "filehist") {
    // A name that cannot be added sets the status to 1, but the remaining ones are still tried.
    for (std::size_t i = 1; i < args.size(); ++i)
      if (fileHistAdd(nullptr, nullptr, args[i].c_str()) != 0) *status = 1;
    fileHistClose();
  } else if (args[0] == "filehist-pick") {
    // Missing edges stay 0 and words past the fourth are ignored: "filehist-pick 2 5" passes 2, 5,
    // 0, 0.
    int edge[4] = {};
    for (std::size_t i = 1; i < args.size() && i <= 4; ++i)
      edge[i - 1] = static_cast<int>(demoNumber(args[i]));
    conOpen(-1);
    // As long as the file name member of a history record, so a stored name fits.
    char name[sizeof(FileHistRec::file)] = {};
    const int result = fileHistPick(edge[0], edge[1], edge[2], edge[3], name);
    std::printf("%d %s\n", result, name);
  } else {
    for (int32_t i = 0; i < fileHistCount(); ++i) std::printf("%s\n", fileHistRecord(i)->file);
  }
  std::fflush(stdout);
  return true;
}
