/*
 * Turns key codes into trace switching or host commands, by the modifiers held at that moment. A
 * key enters through traceHotKey, directly or through its notification form, and the outcome is
 * shown in a message box. The custom switch, the consumed mark and the key-command mark are shared
 * state that the small accessors at the end read and set.
 */
#include "ui/app/tracehotkey.h"

#include <utility>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "trace/kttrace.h"
#include "ui/app/ktrtl.h"
#include "ui/con/coninput.h"
#include "ui/hostseam.h"

namespace {

constexpr int kKeyTraceOn = 276;
constexpr int kKeyTraceOff = 277;
constexpr int kKeyOpenBracket = 282;
constexpr int kKeyCloseBracket = 283;

const auto kAlreadyOn = cp866Lit("Трассировка уже включена");
const auto kOn = cp866Lit("Трассировка включена");
const auto kOnPartly = cp866Lit("Трассировка включена. Не все log-файлы открыты");
const auto kNotOn = cp866Lit("Трассировка не включена. Log-файлы не открыты");
const auto kUnavailable = cp866Lit("Трассировка не доступна");
const auto kOff = cp866Lit("Трассировка выключена");
const auto kAlreadyOff = cp866Lit("Трассировка уже выключена");

bool consumed = false;
bool keyCommands = false;
TraceSwitchFn switchProc = nullptr;

void showTraced(const char* text) {
  // The text goes to the trace as well when there is a trace object; the box appears either way.
  if (TraceObj* t = rtlToolsTrace())
    t->trace(t, "c\\conapp", __LINE__, "Trace", "EnableTrace", 4, "%s", text);
  msgBoxf(0, "%s", text);
}

void switchOn() {
  if (TraceIsEnabled()) {
    showTraced(kAlreadyOn.data());
    return;
  }
  switch (TraceEnable(true)) {
    case kTraceOn:
      showTraced(kOn.data());
      break;
    case kTraceOnPartly:
      showTraced(kOnPartly.data());
      break;
    case kTraceOff:
      showTraced(kNotOn.data());
      break;
    default:
      msgBoxf(0, "%s", kUnavailable.data());
  }
}

void switchOff() {
  if (!TraceIsEnabled()) {
    msgBoxf(0, "%s", kAlreadyOff.data());
    return;
  }
  // Traced before tracing is disabled, so that the closing message can still reach the trace.
  showTraced(kOff.data());
  TraceEnable(false);
}

void keyCommand(int key) {
  const int flags = conGetModFlags();
  const bool open = key == kKeyOpenBracket;
  // Ctrl is tested first and wins when both are held; with neither, nothing is sent. Key 282 with
  // Ctrl gives -10101, key 283 with Alt alone gives -10104.
  if (flags & kConModCtrl)
    hostCommand(open ? -10101 : -10102, 0, 0);
  else if (flags & kConModAlt)
    hostCommand(open ? -10103 : -10104, 0, 0);
}

}  // namespace

int traceHotKey(int key) {
  const bool ctrl = conGetModFlags() & kConModCtrl;
  if (key == kKeyTraceOn && ctrl) {
    consumed = true;
    // This is the one path that can answer anything but 0.
    if (switchProc) return switchProc(key);
    switchOn();
  } else if (key == kKeyTraceOff && ctrl) {
    consumed = true;
    if (!switchProc) switchOff();
  } else if (keyCommands && (key == kKeyOpenBracket || key == kKeyCloseBracket)) {
    keyCommand(key);
  }
  return 0;
}

void traceHotKeyNotify(intptr_t key, intptr_t, intptr_t) { traceHotKey(static_cast<int>(key)); }

// Reading clears the mark, so one key press is reported to one reader.
bool hotKeyConsumed() { return std::exchange(consumed, false); }
void hotKeySetConsumed() { consumed = true; }
void traceSetSwitchProc(TraceSwitchFn proc) { switchProc = proc; }
TraceSwitchFn traceGetSwitchProc() { return switchProc; }
void keyCommandsEnable(bool on) { keyCommands = on; }
bool keyCommandsEnabled() { return keyCommands; }
