/*
 * Shows one of the runtime's dialogs per call and prints its answer. The command's words become
 * the dialog's arguments, the texts pass through oem(), and the helper for the named dialog runs
 * between conOpen and conClose. Each helper takes the whole word list with the command name still
 * at index 0. A wrong number of words leaves as a DemoUsage exception, while a command of another
 * module is answered with false before the console is touched.
 */
#include "demodialog.h"

#include <cstdio>
#include <deque>
#include <string>

#include "console/msgbox.h"
#include "demoargs.h"
#include "demofield.h"
#include "files/fssysname.h"
#include "ui/app/appbreak.h"
#include "ui/con/conopen.h"
#include "ui/dialog/cwinex.h"
#include "ui/dialog/inputbox.h"
#include "ui/dialog/msgboxes.h"
#include "ui/help/helplibs.h"
#include "ui/help/uisilent.h"
#include "ui/tools/helpctx.h"

namespace {

std::string oem(const std::string& utf8) { return demoOemText("'" + utf8 + "'"); }

int number(const std::string& word) { return static_cast<int>(demoNumber(word)); }

int messageWindow(std::vector<std::string> args) {
  // --help LIB NAME ID: the help library for every topic, and the help
  // context F1 resolves.
  if (args.size() >= 4 && args[1] == "--help") {
    helpAddLibrary(0, 0, args[2].c_str());
    static std::string context;  // current while the window shows
    context = args[3];
    helpCtxSet(context.c_str(), 0);
    // Removing the three help words puts DEFAULT back at args[1] and WIDTH at args[2], so the code
    // below reads one layout with or without --help.
    args.erase(args.begin() + 1, args.begin() + 4);
  }
  if (args.size() < 4)
    throw DemoUsage("msgwin wants [--help LIB CONTEXT] DEFAULT WIDTH [BUTTON...] -- LINE...");
  // The dialog gets bare pointers into these strings. A deque leaves its elements in place as it
  // grows, where a growing vector would move them and leave the earlier pointers dangling.
  std::deque<std::string> texts;
  std::vector<const char*> buttons, lines;
  auto* into = &buttons;
  // Only the first "--" switches lists; a later one is shown as a line. "msgwin 1 40 Yes No --
  // Sure?" gives the buttons Yes and No and the line "Sure?".
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--" && into == &buttons) {
      into = &lines;
      continue;
    }
    texts.push_back(oem(args[i]));
    into->push_back(texts.back().c_str());
  }
  if (into != &lines) throw DemoUsage("msgwin wants -- before the lines");
  return cwinEx(lines.data(), static_cast<int>(lines.size()), buttons.data(), number(args[2]),
                static_cast<int>(buttons.size()), number(args[1]), -1, -1, false, nullptr, nullptr,
                0, 0);
}

int ask(std::vector<std::string> args) {
  // The option counts only when four words are there, so "ask --silent 1" asks the question
  // "--silent" aloud.
  const bool silent = args.size() == 4 && args[1] == "--silent";
  if (silent) args.erase(args.begin() + 1);
  if (args.size() != 3) throw DemoUsage("ask wants [--silent] TEXT DEFAULT");
  if (silent) uiSetSilent(1);
  return msgAsk(oem(args[1]).c_str(), number(args[2]), -1, -1);
}

std::string input(const std::vector<std::string>& args) {
  if (args.size() != 5 && args.size() != 6)
    throw DemoUsage("input wants PROMPT TYPE LEN WIDTH [VALUE]");
  const int type = number(args[2]), length = number(args[3]);
  if (length <= 0) throw DemoUsage("LEN must be positive");
  std::string value;
  if (demoStringType(type)) {
    value = args.size() == 6 ? oem(args[5]) : "";
    // The size is counted in converted bytes and one byte is kept for the closing zero: a LEN of 5
    // takes 4 characters at most.
    if (static_cast<int>(value.size()) >= length) throw DemoUsage("LEN must hold the value");
    value.resize(static_cast<std::size_t>(length), '\0');
  } else {
    value.resize(kDemoValueSize, '\0');
    if (args.size() == 6) demoStoreValue(value.data(), type, length, args[5]);
  }
  const int answer = inputBox(oem(args[1]).c_str(), static_cast<uint8_t>(type), value.data(),
                              length, number(args[4]));
  // c_str() ends a string value at its first zero, so the padding up to LEN is not printed.
  return std::to_string(answer) + " " +
         (demoStringType(type) ? fsCpToUtf8(value.c_str(), cpKtOem)
                               : demoWrittenValue(value.data(), type, length));
}

int info(const std::vector<std::string>& args) {
  char* buffer = nullptr;
  if (!infoBufNew(&buffer)) return -1;
  for (std::size_t i = 1; i < args.size(); ++i) infoBufAdd(buffer, oem(args[i]).c_str());
  const int answer = infoBufShow(nullptr, buffer);
  infoBufFree(&buffer);
  return answer;
}

}  // namespace

bool demoDialogCommand(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& name = args[0];
  if (name != "msgwin" && name != "msgbox" && name != "ask" && name != "input" && name != "info" &&
      name != "brkexit")
    return false;
  if (name == "msgbox" && args.size() != 2) throw DemoUsage("msgbox wants TEXT");
  conOpen(-1);
  // The answer is printed once the console is closed: a terminal shows it
  // on its own screen, not on the console's.
  std::string answer;
  if (name == "msgwin") {
    answer = std::to_string(messageWindow(args));
  } else if (name == "msgbox") {
    answer = std::to_string(msgBox(oem(args[1]).c_str()));
  } else if (name == "ask") {
    answer = std::to_string(ask(args));
  } else if (name == "input") {
    answer = input(args);
  } else if (name == "info") {
    answer = std::to_string(info(args));
  } else {
    brkRaise();
    brkCheckExit();
    answer = "not confirmed";
  }
  conClose();
  std::printf("%s\n", answer.c_str());
  return true;
}
