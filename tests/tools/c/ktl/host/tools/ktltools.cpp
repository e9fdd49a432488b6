// ktltools: the tools application of the console suite, started over the
// operator-menu files.
//   ktltools mkmenu DIR
//       makes the menu files, the operators file and the registry of
//       logged-in users in DIR when missing, and adds the tab-separated
//       lines of standard input: "E" opermenu (operator, letter, menu,
//       entry, opcode, name, and optionally hint, help id, help flag,
//       system word, argument), "P" operparm (operator, letter, number,
//       kind, text), "I" itemsyst (letter, opcode, kind, help ids 7, 245,
//       443), "O" an operator (number, letters, password)
//   ktltools --dump-menu DIR OPER LETTER
//       the operator's menu as the start-up collects it, one line per item:
//       two blanks per depth, [text] in UTF-8, the command and the second
//       command; then "status N"
//   ktltools SETTINGS [OPER [PASSWORD]]
//       the start-up with SETTINGS.ini (".ini" added), the operator number
//       and the password (better in KTOPERPWD: an argument is seen by every
//       local user); the access letter is KTLTOOLS_LETTER, else "A".  A run
//       item shows "Выполнен пункт N"; item 1000 prints the process's
//       command line ("cmdline ..."), the KTOPERPWD entry its environment
//       block still shows ("environ KTOPERPWD=..." or "environ -") and
//       "getenv set" or "getenv unset"; the built-in commands go to the
//       tools application.  With KTLTOOLS_HOOKS set the start-up's hooks
//       print "pre-login", "pre-menu", "replacement" and "after"; its words
//       "stop-login" and "stop-menu" make the first two answer 1, "replace"
//       puts the replacement in place of the menu.  The exit status is the
//       start-up's answer.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/msgbox.h"
#include "ktl/host/toolsapp.h"
#include "ktl/host/toolsstart.h"
#include "money/cp866lit.h"
#include "opermenufix.h"
#include "ui/app/conmainrun.h"
#include "ui/con/conopen.h"
#include "ui/data/oper/opertree.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr auto kRun = cp866Lit("Выполнен пункт %d");
constexpr int kUsage = 2;

std::string settings;
char letter = 'A';

int usage() {
  std::fprintf(stderr,
               "usage: ktltools mkmenu DIR < LINES\n"
               "       ktltools --dump-menu DIR OPER LETTER\n"
               "       ktltools SETTINGS [OPER [PASSWORD]]\n");
  return kUsage;
}

bool useFolder(const char* dir) {
  if (toolsSetFolder(ToolsFolder::current, dir) == 0 &&
      toolsSetFolder(ToolsFolder::database, dir) == 0)
    return true;
  std::fprintf(stderr, "ktltools: the folder name is too long\n");
  return false;
}

int makeMenu(int, char** argv) {
  if (!useFolder(argv[2])) return kUsage;
  int32_t status = 0;
  try {
    const std::string registry = std::string(argv[2]) + "/registry.dbt";
    struct stat st;
    if (::stat(registry.c_str(), &st) != 0) status = opermenuFixRegistry(registry);
    if (status == 0) status = opermenuFixLines(std::cin);
  } catch (const std::invalid_argument& bad) {
    std::fprintf(stderr, "ktltools: %s\n", bad.what());
    return kUsage;
  }
  if (status != 0) std::printf("status %d\n", status);
  return status == 0 ? 0 : 1;
}

int dumpMenu(int, char** argv) {
  if (!useFolder(argv[2])) return kUsage;
  char* end = nullptr;
  const long oper = std::strtol(argv[3], &end, 10);
  if (*end || oper < -32768 || oper > 32767 || std::strlen(argv[4]) != 1) return usage();
  toolsInstallSeams();
  conOpen(-1);
  MenuItem* tree = nullptr;
  int count = 0;
  const int32_t status = operMenuCollect(&tree, &count, static_cast<int16_t>(oper),
                                         static_cast<unsigned char>(argv[4][0]));
  opermenuFixDump(tree, count, 0);
  std::printf("status %d\n", status);
  operMenuFree(tree, count);
  return status == 0 ? 0 : 1;
}

// What another local user sees of the process: its command line and
// whether its environment still names the password.
void printExposure() {
  std::string line, env;
  std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
  for (int c; f && (c = std::fgetc(f)) != EOF;) line += c ? char(c) : ' ';
  if (f) std::fclose(f);
  f = std::fopen("/proc/self/environ", "rb");
  for (int c; f && (c = std::fgetc(f)) != EOF;) env += c ? char(c) : '\n';
  if (f) std::fclose(f);
  std::printf("cmdline %s\n", line.c_str());
  const std::size_t at = env.find("KTOPERPWD=");
  std::printf("environ %s\n",
              at == std::string::npos ? "-" : env.substr(at, env.find('\n', at) - at).c_str());
  std::printf("getenv %s\n", std::getenv("KTOPERPWD") ? "set" : "unset");
  std::fflush(stdout);
}

// The item runner: the tools application's own commands; item 1000 prints
// what the process shows of itself (printExposure); others a message.
int runItem(int32_t number, OperItem* item) {
  switch (number) {
    case 1000:
      printExposure();
      return number;
    case 27:
    case 9992:
    case 9996:
    case 9997:
    case 9998:
    case 9999:
    case 10100:
      return toolsAppCommand(number, item);
    default:
      msgBoxf(0, kRun.data(), number);
      return number;
  }
}

// The start-up's hooks, each printing its name: KTLTOOLS_HOOKS lists the
// words "stop-login" and "stop-menu" (the pre-login or pre-menu hook
// answers 1) and "replace" (a menu replacement instead of the menu).
std::string hooks;
bool hookWord(const char* word) {
  return (" " + hooks + " ").find(std::string(" ") + word + " ") != std::string::npos;
}
int say(const char* name, int answer) {
  std::printf("%s\n", name);
  std::fflush(stdout);
  return answer;
}
int preLogin() { return say("pre-login", hookWord("stop-login")); }
int preMenu() { return say("pre-menu", hookWord("stop-menu")); }
int replacement() { return say("replacement", 0); }
void after() { say("after", 0); }

int startTools(int, char**) {
  const char* h = std::getenv("KTLTOOLS_HOOKS");
  if (!h)
    return toolsAppStartDefault("ktltools", 0, 0, "ktltools", settings.c_str(), letter,
                                opermenuFixOpenOperators, runItem, nullptr, nullptr, nullptr);
  hooks = h;
  return toolsAppStart("ktltools", 0, 0, "ktltools", settings.c_str(), letter,
                       opermenuFixOpenOperators, runItem, preLogin, preMenu, after,
                       hookWord("replace") ? replacement : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string what = argv[1];
  if (what == "mkmenu") return argc == 3 ? conMainRun(argc, argv, makeMenu, 0) : usage();
  if (what == "--dump-menu") return argc == 5 ? conMainRun(argc, argv, dumpMenu, 0) : usage();
  if (what.rfind("-", 0) == 0 || argc > 4) return usage();
  settings = what;
  if (settings.size() > 4 && settings.compare(settings.size() - 4, 4, ".ini") == 0)
    settings.resize(settings.size() - 4);
  if (const char* l = std::getenv("KTLTOOLS_LETTER")) {
    if (std::strlen(l) != 1) return usage();
    letter = l[0];
  }
  // The start-up's arguments 1 and 2 are the operator and the password; the
  // vector points at the process's own strings, so blanking the password
  // there blanks it for every reader of the command line.
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return conMainRun(static_cast<int>(args.size() - 1), args.data(), startTools, 0);
}
