/*
 * Runs one sub-command of the application core. demoAppCommand matches the first word and hands
 * the word list to a handler, which checks the word count, does the work and gives back the exit
 * code. Code started through conMainRun has the plain (int, char**) signature of a main, so its
 * inputs travel in file-level variables (thrownKind, thrownValue, working, workFolder) that the
 * handler must set before the call. Nothing resets calls or working, so their contents carry over
 * within a process. Bad words leave as DemoUsage.
 */
#include "demoapp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include "core/ktexception.h"
#include "demoargs.h"
#include "files/fssysname.h"
#include "money/cp866lit.h"
#include "numeric/numeric96err.h"
#include "process/extapp.h"
#include "ui/app/appbreak.h"
#include "ui/app/appexit.h"
#include "ui/app/appopen.h"
#include "ui/app/apprunwait.h"
#include "ui/app/conmainrun.h"
#include "ui/app/exitproc.h"
#include "ui/app/ktrtl.h"
#include "ui/con/coninput.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/data/frame/bappframe.h"
#include "ui/data/frame/kttrnmgr.h"
#include "ui/data/frame/trnmgr.h"
#include "ui/engine/startscreen.h"
#include "ui/help/helplibs.h"
#include "ui/msg/msghandler.h"
#include "ui/notify/notify.h"

namespace {

// Exit procedures take no argument, so the four of them record their order here, as in "A B C".
std::string calls;

void say(const char* name) {
  if (!calls.empty()) calls += ' ';
  calls += name;
}

void procA() { say("A"); }
void procB() { say("B"); }
void procC() { say("C"); }
void procD() { say("D"); }

// The limit is parsed before KTRTLInit, so a bad number ends the command with the runtime not yet
// started.
int exitOrder(const std::vector<std::string>& args) {
  if (args.size() > 2) throw DemoUsage("exitorder takes one limit");
  const long limit = args.size() == 2 ? demoNumber(args[1]) : kExitRunAll;
  KTRTLInit();
  // A and B share priority 5 so that the printed line also shows how a tie is ordered.
  KtlAddExitProcEx(procA, 5);
  KtlAddExitProcEx(procB, 5);
  KtlAddExitProcEx(procC, -1);
  KtlAddExitProcEx(procD, 0);
  KtlRunExitProcEx(static_cast<int32_t>(limit));
  // Printed before KTRTLDone, so the line holds just what KtlRunExitProcEx called.
  std::printf("%s\n", calls.c_str());
  KTRTLDone();
  return 0;
}

void noteTick(intptr_t, intptr_t, intptr_t) {}
int32_t noteMessage(MsgRecord*) { return 0; }

// Leaves the runtime started, the console open, a help library open, a
// timer subscribed and a message handler registered: the process exit
// closes them.
int exitOpen(const std::vector<std::string>& args) {
  if (args.size() != 2) throw DemoUsage("exitopen takes a help library");
  KTRTLInit();
  conOpen(-1);
  msgHandlerInit();
  msgHandlerAdd(noteMessage, 5009);
  notifySubscribe(500, 1, noteTick, 0);
  helpAddLibrary(0, 0, args[1].c_str());
  // Starts at 0, so a lookup that leaves it alone prints 0.
  int error = 0;
  const bool opened = helpFindLibrary(0, &error) != nullptr;
  conWriteText(0, 0, opened ? "left open" : "no library");
  std::printf("%d\n", error);
  return 0;
}

// Derives from nothing, so no handler for a number, a pointer or std::exception matches it; it
// takes a catch-all.
struct Unlisted {};

std::string thrownKind, thrownValue;

int throwingBody(int, char**) {
  const char* value = thrownValue.c_str();
  // A missing value counts as 0, because demoNumber rejects an empty word. A value that is no
  // number throws DemoUsage from inside the body instead of an int.
  if (thrownKind == "int") throw static_cast<int>(demoNumber(thrownValue.empty() ? "0" : value));
  // Throws the pointer, not a copy of the text. It stays valid during unwinding because
  // thrownValue lives at file level.
  if (thrownKind == "str") throw value;
  // The cast gives the null the same type as the "str" case, so it reaches the same handler.
  if (thrownKind == "null") throw static_cast<const char*>(nullptr);
  if (thrownKind == "std") throw std::runtime_error(value);
  if (thrownKind == "kt") throw KTException(value);
  if (thrownKind == "num") {
    const Numeric96_t zero{};
    throw Numeric96OverflowErr(value, 3, zero, zero);
  }
  throw Unlisted{};
}

int throwFromBody(const std::vector<std::string>& args, char* program) {
  if (args.size() < 2 || args.size() > 3) throw DemoUsage("throw takes a kind and a value");
  thrownKind = args[1];
  static const char* const kinds[] = {"int", "str", "null", "std", "kt", "num", "other"};
  // An unknown kind has to be stopped here: throwingBody would take it for "other" and throw
  // Unlisted.
  if (std::find(std::begin(kinds), std::end(kinds), thrownKind) == std::end(kinds))
    throw DemoUsage("no such kind to throw: " + thrownKind);
  thrownValue = args.size() == 3 ? args[2] : "";
  char* argv[] = {program, nullptr};
  return conMainRun(1, argv, throwingBody, 0);
}

// These print at once instead of using say, since no code of this command runs after appExit to
// print a collected line.
void procNegative() { std::printf("negative\n"); }
void procZero() { std::printf("zero\n"); }

// Leaves by DemoUsage or through appExit, which must not return: coming back from a noreturn
// function is undefined, and demoAppCommand sets no exit code on this branch.
[[noreturn]] void abortWith(const std::vector<std::string>& args) {
  if (args.size() != 3) throw DemoUsage("abort takes a level and an exit code");
  KTRTLInit();
  exitProcAddPrio(procNegative, -1);
  exitProcAddPrio(procZero, 0);
  std::printf("ending\n");
  appExit(static_cast<int>(demoNumber(args[1])), static_cast<int>(demoNumber(args[2])));
}

constexpr int kEsc = 27;
bool working = false;

int frameBody(int, char**) {
  AppVersionRecord record{};
  // snprintf cuts a long title to the field and still terminates it.
  std::snprintf(record.title, sizeof record.title, "%s", cp866Lit("Демо").data());
  const uint16_t version[] = {1, 2, 3, 4};
  std::copy(std::begin(version), std::end(version), record.version);
  verSetRecord(record);
  appOpen(0, nullptr, 0, nullptr, nullptr);
  // Without --work the body blocks on the keyboard and drops every key but Esc.
  if (!working) {
    while (conGetKey() != kEsc) {
    }
    return 0;
  }
  for (;;) {
    // Stands inside the loop so that a break is looked for on every pass, not just when a key
    // arrives.
    brkCheckExit();
    if (conPollInput(100) == kEsc) return 0;
  }
}

// Takes its own options only from the front. With "app --work X --nobanner" the loop stops at X,
// so X and --nobanner both go on to the program. args must hold at least the command word.
int runFrame(const std::vector<std::string>& args, char* program) {
  std::vector<std::string> words(args.begin() + 1, args.end());
  while (!words.empty() && (words[0] == "--work" || words[0] == "--nobanner")) {
    if (words[0] == "--work")
      working = true;
    else
      uiSetNoBanner(1);
    words.erase(words.begin());
  }
  std::vector<char*> argv{program};
  // argv points into the strings of words, so words must not change or go away until conMainRun
  // returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The closing null is in the vector but not in the count: two switches make four entries and a
  // count of 3.
  return conMainRun(static_cast<int>(argv.size() - 1), argv.data(), frameBody, 0);
}

std::string workFolder;

int bappStartBody(int, char**) {
  bappStart(0, nullptr, 0, nullptr, nullptr, workFolder.c_str());
  std::printf("started\n");
  // The resource managers a transaction manager took.
  if (TrnMgrInterface* manager = trnMgrInterface()) {
    char name[64];
    for (int32_t i = 0; i < manager->rscMgrCount(); ++i)
      if (manager->rscMgrName(i, name, sizeof name) == 0) std::printf("manager %s\n", name);
  }
  return 0;
}

// bapp-start DIR: the frame's start with DIR as the working folder.
int runBappStart(const std::vector<std::string>& args, char* program) {
  if (args.size() != 2) throw DemoUsage("bapp-start takes a folder");
  workFolder = fsUtf8ToCp(args[1], cpKtOem);
  char* argv[] = {program, nullptr};
  return conMainRun(1, argv, bappStartBody, 0);
}

// The words from first on joined by blanks, in the suite's OEM layout.
std::string argumentText(const std::vector<std::string>& args, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < args.size(); ++i) text += (i > first ? " " : "") + args[i];
  return fsUtf8ToCp(text, cpKtOem);
}

int runProgram(const std::vector<std::string>& args) {
  uint32_t timeout = kExtAppInfinite;
  int type = 1;
  std::size_t at = 1;
  // An option is taken only with a word after it. For "run --timeout 500 --type 2 prog x", at
  // moves 1, 3, 5 and stops at prog; a lone last word with dashes is taken as the program.
  for (; at + 1 < args.size() && args[at].rfind("--", 0) == 0; at += 2) {
    if (args[at] == "--timeout")
      timeout = static_cast<uint32_t>(demoNumber(args[at + 1]));
    else if (args[at] == "--type")
      type = static_cast<int>(demoNumber(args[at + 1]));
    else
      throw DemoUsage("unknown run option: " + args[at]);
  }
  if (at >= args.size()) throw DemoUsage("run takes a program");
  const std::string program = fsUtf8ToCp(args[at], cpKtOem);
  const intptr_t handle =
      extAppRun(program.c_str(), argumentText(args, at + 1).c_str(), false, false, -1, -1, type);
  // A negative handle means there is nothing to wait for, so -1 is printed without calling
  // extAppWait.
  std::printf("%d\n", handle < 0 ? -1 : extAppWait(handle, timeout, false));
  return 0;
}

int runWait(const std::vector<std::string>& args) {
  if (args.size() < 2) throw DemoUsage("runwait takes a program");
  // There are no options here, so the second word is the program even if it starts with dashes.
  const std::string program = fsUtf8ToCp(args[1], cpKtOem);
  conOpen(-1);  // the wait window's screen
  const int result = extAppRunWait(program.c_str(), argumentText(args, 2).c_str(), false);
  // Closed before printing, so the number does not land on the wait window's screen.
  conClose();
  std::printf("%d\n", result);
  return 0;
}

}  // namespace

// Returns false with *exitCode untouched when the command is not one of these, so the caller can
// try other commands.
bool demoAppCommand(const std::vector<std::string>& args, int* exitCode) {
  if (args.empty()) return false;
  // A writable array, because argv needs char* and a string literal must not be modified.
  static char program[] = "condemo";
  if (args[0] == "exitorder")
    *exitCode = exitOrder(args);
  else if (args[0] == "exitopen")
    *exitCode = exitOpen(args);
  else if (args[0] == "throw")
    *exitCode = throwFromBody(args, program);
  else if (args[0] == "abort")
    abortWith(args);
  else if (args[0] == "app")
    *exitCode = runFrame(args, program);
  else if (args[0] == "bapp-start")
    *exitCode = runBappStart(args, program);
  else if (args[0] == "run")
    *exitCode = runProgram(args);
  else if (args[0] == "runwait")
    *exitCode = runWait(args);
  else
    return false;
  return true;
}
