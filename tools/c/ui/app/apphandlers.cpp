/*
 * Turns faults, unhandled exceptions and decimal errors into a trace, followed by the end of the
 * program or a C++ exception. appStartHandlers installs the handlers. The fatal and terminate
 * handlers leave through appExit, while the overflow and division handlers throw, so an error
 * nobody catches arrives at terminateHandler.
 */
#include "ui/app/apphandlers.h"

#include <exception>
#include <string>
#include <utility>

#include "console/msgbox.h"
#include "numeric/numeric96err.h"
#include "sysexc/sysexc.h"
#include "trace/kttrace.h"
#include "ui/app/appexit.h"
#include "ui/app/ktrtl.h"

namespace {

const char kSource[] = "c\\conapp";

bool quiet = false;
bool terminateShown = false;

void fatalHook(int32_t kind, uint32_t code, const char* message) {
  if (TraceObj* t = rtlToolsTrace())
    t->trace(t, kSource, __LINE__, "Exception", "Fatal", 4,
             "FatalHandler(code = %d, nativeCode = 0x%0X, mes = %s) call", kind, code, message);
  if (!quiet)
    msgBoxf(0, "Exception Handler|%s (code %d, native code 0x%08X)|Abnormal program termination",
            message, kind, code);
  appExit(-1, 0);
}

[[noreturn]] void terminateHandler() {
  if (TraceObj* t = rtlToolsTrace())
    t->trace(t, kSource, __LINE__, "Exception", "Terminate", 4, "%s", "TerminateHandler() call");
  // The flag is set before the box opens, so a second entry, even one raised while the box is up,
  // goes straight to appExit.
  if (!std::exchange(terminateShown, true))
    msgBoxf(0, "Terminate Handler|Abnormal program termination");
  appExit(-1, 0);
}

void traceNumeric(const Numeric96Err& error, const char* op) {
  TraceObj* t = rtlToolsTrace();
  if (!t) return;
  const std::string operands =
      numericToString(&error.a) + " " + error.numericErrOpText() + " " + numericToString(&error.b);
  t->trace(t, kSource, __LINE__, "Numeric", op, 1, "%s (%s)", error.what(), operands.c_str());
}

int throwOverflow(Numeric96OverflowErr* error) {
  traceNumeric(*error, "overflow");
  throw Numeric96OverflowErr(*error);
}

int throwDivByZero(Numeric96DivByZeroErr* error) {
  traceNumeric(*error, "divByZero");
  throw Numeric96DivByZeroErr(*error);
}

}  // namespace

void appStartHandlers() {
  // Quiet set before this call leaves the hook uninstalled; set afterwards, the hook still traces
  // and ends the program but shows no box.
  if (!quiet) excSetFatalHook(fatalHook);
  std::set_terminate(terminateHandler);
  numericSetInexactHandler(numericIgnoreInexact);
  numericSetOverflowHandler(throwOverflow);
  numericSetDivByZeroHandler(throwDivByZero);
}

bool fatalSetQuiet(bool on) { return std::exchange(quiet, on); }
