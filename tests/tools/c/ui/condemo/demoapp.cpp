#include "demoapp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include "core/ktexception.h"
#include "demoargs.h"
#include "numeric/numeric96err.h"
#include "ui/app/appexit.h"
#include "ui/app/conmainrun.h"
#include "ui/app/exitproc.h"
#include "ui/app/ktrtl.h"

namespace {

std::string calls;

void say(const char* name) {
  if (!calls.empty()) calls += ' ';
  calls += name;
}

void procA() { say("A"); }
void procB() { say("B"); }
void procC() { say("C"); }
void procD() { say("D"); }

int exitOrder(const std::vector<std::string>& args) {
  if (args.size() > 2) throw DemoUsage("exitorder takes one limit");
  const long limit = args.size() == 2 ? demoNumber(args[1]) : kExitRunAll;
  KTRTLInit();
  KtlAddExitProcEx(procA, 5);
  KtlAddExitProcEx(procB, 5);
  KtlAddExitProcEx(procC, -1);
  KtlAddExitProcEx(procD, 0);
  KtlRunExitProcEx(static_cast<int32_t>(limit));
  std::printf("%s\n", calls.c_str());
  KTRTLDone();
  return 0;
}

struct Unlisted {};

std::string thrownKind, thrownValue;

int throwingBody(int, char**) {
  const char* value = thrownValue.c_str();
  if (thrownKind == "int") throw static_cast<int>(demoNumber(thrownValue.empty() ? "0" : value));
  if (thrownKind == "str") throw value;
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
  if (std::find(std::begin(kinds), std::end(kinds), thrownKind) == std::end(kinds))
    throw DemoUsage("no such kind to throw: " + thrownKind);
  thrownValue = args.size() == 3 ? args[2] : "";
  char* argv[] = {program, nullptr};
  return conMainRun(1, argv, throwingBody, 0);
}

void procNegative() { std::printf("negative\n"); }
void procZero() { std::printf("zero\n"); }

[[noreturn]] void abortWith(const std::vector<std::string>& args) {
  if (args.size() != 3) throw DemoUsage("abort takes a level and an exit code");
  KTRTLInit();
  exitProcAddPrio(procNegative, -1);
  exitProcAddPrio(procZero, 0);
  std::printf("ending\n");
  appExit(static_cast<int>(demoNumber(args[1])), static_cast<int>(demoNumber(args[2])));
}

}  // namespace

bool demoAppCommand(const std::vector<std::string>& args, int* exitCode) {
  if (args.empty()) return false;
  static char program[] = "condemo";
  if (args[0] == "exitorder")
    *exitCode = exitOrder(args);
  else if (args[0] == "throw")
    *exitCode = throwFromBody(args, program);
  else if (args[0] == "abort")
    abortWith(args);
  else
    return false;
  return true;
}
