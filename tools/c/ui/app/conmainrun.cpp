/*
 * Runs a console program's body between the start and the end of the runtime and turns an
 * exception that leaves it into a trace entry, a report and the result -1. conMainRunCmd builds an
 * argument vector from a command line and hands it to conMainRun, which stores the body and passes
 * conMainStart to conRunMain. From there conMainBody calls runBody inside the handlers, and the
 * exit procedures follow. The body and the start hook are process-wide variables, so a hook must
 * be set before the run begins.
 */
#include "ui/app/conmainrun.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "console/msgbox.h"
#include "core/codepage.h"
#include "files/fsexe.h"
#include "numeric/numeric96err.h"
#include "process/process.h"
#include "sysexc/sysexc.h"
#include "trace/kttrace.h"
#include "ui/app/comerror.h"
#include "ui/app/appexit.h"
#include "ui/app/exitproc.h"
#include "ui/app/ktrtl.h"
#include "ui/hostseam.h"

namespace {

const char kSource[] = "c\\conmain";

// conMainStart receives only argc and argv, so the body reaches runBody through this variable.
ConMainFn keptBody = nullptr;
ConMainStartHook startHook = nullptr;

void traceCaught(int line, const char* op, const char* text) {
  if (TraceObj* t = rtlToolsTrace()) t->trace(t, kSource, line, "Exception", op, 4, "%s", text);
}

int runBody(int argc, char** argv) {
  if (startHook) {
    ConMainStartRec record{-1, argc, argv, hostTermAttached() ? 1 : 0, appUiMode == 2 ? 1 : 0};
    if (startHook(&record) == 0) return -1;
  }
  // The guard covers the body alone. The start hook runs before it, though still inside
  // conMainBody's handlers.
  CExcGuard guard;
  return keptBody(argc, argv);
}

int conMainBody(int argc, char** argv) {
  // Handlers are tried from top to bottom, so a class must stand above its bases and the catch-all
  // must stay last.
  try {
    return runBody(argc, argv);
  } catch (const XKTComError& e) {
    traceCaught(__LINE__, "XKTComError", e.what());
    comErrorBox(static_cast<KtComEnv*>(e.object()), e.code());
  } catch (const Numeric96OverflowErr& e) {
    traceCaught(__LINE__, "NumericOverflowErr", e.what());
    msgBoxf(0, "Numeric: %s", e.what());
  } catch (const Numeric96DivByZeroErr& e) {
    traceCaught(__LINE__, "NumericDivByZeroErr", e.what());
    msgBoxf(0, "Numeric: %s", e.what());
  } catch (const KTSystemException& e) {
    traceCaught(__LINE__, "KTSystemException", e.what());
    excCallFatalHook(e);
  } catch (const KTException& e) {
    traceCaught(__LINE__, "KTException", e.what());
    msgBoxf(0, "KTException Handler|%s", e.what());
  } catch (const std::exception& e) {
    traceCaught(__LINE__, "std::exception", e.what());
    msgBoxf(0, "STD Exception Handler|%s", e.what());
  } catch (const char* text) {
    traceCaught(__LINE__, "const char *", text ? text : "NULL-pointer");
    msgBoxf(0, "String Handler|%s", text ? text : "NULL-pointer");
  } catch (int value) {
    if (TraceObj* t = rtlToolsTrace())
      t->trace(t, kSource, __LINE__, "Exception", "int", 4, "%d", value);
    msgBoxf(0, "Integer Handler|%d", value);
  } catch (...) {
    traceCaught(__LINE__, "Unknown", "");
    msgBoxf(0, "Unknown Exception Handler|%s, line %d", kSource, __LINE__);
  }
  // Reached only through a handler that returned; a normal run has already answered the body's
  // result.
  return -1;
}

int conMainStart(int argc, char** argv) {
  const int result = conMainBody(argc, argv);
  exitProcRunAll();
  return result;
}

}  // namespace

int conMainRun(int argc, char** argv, ConMainFn body, int) {
  KTRTLInit();
  keptBody = body;
  const int result = conRunMain(conMainStart, runExit, argc, argv);
  KTRTLDoneAll();
  return result;
}

int conMainRunCmd(const char* commandLine, ConMainFn body, int flag) {
  const std::string ansi(commandLine ? commandLine : "");
  std::string oem(ansi.size() + 1, '\0');
  cpAnsiToOem(oem.data(), ansi.c_str());
  oem.resize(std::strlen(oem.c_str()));
  std::vector<std::string> words = procSplitArgs(oem);
  // Words past the limit are dropped: 300 words leave 255, and with the program's path argc is
  // 256.
  if (words.size() > kConMainMaxArgs) words.resize(kConMainMaxArgs);
  std::vector<std::string> texts{fsExePath()};
  texts.insert(texts.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of texts, which must stay unchanged until conMainRun
  // returns. The closing null is not counted in argc.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  // Must precede the run, because runBody derives the record's fromCommandLine from it.
  appUiMode = 2;
  const int result = conMainRun(static_cast<int>(texts.size()), argv.data(), body, flag);
  // With a kept code of 5, a body result of 3 answers 3 and a result of 0 answers 5.
  return result != 0 ? result : appKeptExitCode();
}

void conMainSetStartHook(ConMainStartHook hook) { startHook = hook; }
