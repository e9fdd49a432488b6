/*
 * Starts and ends the services that a console application and the stand-alone editor share.
 * appStartConsole and appStartEditor each register their own exit routine through exitProcAdd, so
 * the teardown runs with the exit procedures and needs no direct call. Both exit routines go
 * through endCommonSteps first and then undo what only their own start set up. The two site texts
 * are file-wide state, and a later start overwrites them.
 */
#include "ui/app/appconsole.h"

#include <cstdio>

#include "app/apparams.h"
#include "core/codepage.h"
#include "ui/app/apphandlers.h"
#include "ui/app/appseams.h"
#include "ui/app/exitproc.h"
#include "ui/app/procwatch.h"
#include "ui/app/tracehotkey.h"
#include "ui/con/conopen.h"
#include "ui/hostseam.h"
#include "ui/msg/msghandler.h"
#include "ui/notify/notify.h"

namespace {

constexpr intptr_t kHotKeyValue = 1;
constexpr int kEditorMode = -10;
constexpr std::size_t kEncodingItemMax = 100;
constexpr std::size_t kEncodingTextMax = 199;

std::string siteProgram;
std::string siteSecondText;

// Null counts as no, so the caller can pass on the answer for an unset parameter unchecked.
bool startsWithYes(const char* value) { return value && (value[0] == 'Y' || value[0] == 'y'); }

void endCommonSteps() {
  vcsAsyncDetach();
  hostDoneCache();
  addinsLoadFsrv();
  procWatchDone();
}

}  // namespace

void appStartConsole(const char* program, int32_t a, int32_t b, const char* c, const char* d,
                     const char* secondText) {
  msgHandlerInit();
  cpSetThreadLocale();
  // Null becomes an empty text because a std::string must not be built from a null pointer; the
  // copy also stays valid after the caller's buffer is gone.
  siteProgram = program ? program : "";
  siteSecondText = secondText ? secondText : "";
  appStartHandlers();
  appSeams.termWaitDelaySet();
  notifySubscribeEvent(kNotifyKey, kHotKeyValue, traceHotKeyNotify, 0);
  appSeams.bappStart(a, program, b, c, d, nullptr);
  vcsAsyncAttach();
  exitProcAdd(appConsoleExit);
  verTermCheck(program);
  verServerCheck();
  encodingInit();
}

void appConsoleExit() {
  endCommonSteps();
  notifyUnsubscribe(kHotKeyValue, traceHotKeyNotify);
  // The registry was started before everything else, so it is ended after everything else.
  msgHandlerDone();
}

void appStartEditor(int32_t, int32_t, const char* fileName) {
  cpSetThreadLocale();
  conOpen(kEditorMode);
  appStartHandlers();
  vcsAsyncAttach();
  exitProcAdd(appEditorExit);
  siteProgram = fileName ? fileName : "";
  siteSecondText.clear();
  verTermCheck(fileName);
}

void appStartEditorNoFile(int32_t a, int32_t b) { appStartEditor(a, b, nullptr); }

void appEditorExit() {
  endCommonSteps();
  conClose();
}

void verTermCheck(const char*) {}

void verServerCheck() {}

std::string encodingSettingsText() {
  static const char* const names[] = {"FORCE_OEM_ANSI_CVT", "TXT_ENCODE_IN", "TXT_ENCODE_OUT",
                                      "TXT_ENCODE_PRN"};
  std::string text;
  for (const char* name : names) {
    const char* value = appParamGet(name);
    if (!value) continue;
    std::string item = std::string(name) + "=" + value + ";";
    // The limit covers the name and both signs: after "TXT_ENCODE_PRN=" 85 characters are left for
    // the value and its semicolon.
    if (item.size() > kEncodingItemMax) item.resize(kEncodingItemMax);
    text += item;
  }
  if (text.size() > kEncodingTextMax) text.resize(kEncodingTextMax);
  return text;
}

void encodingInit() {
  if (!hostTermAttached() || !startsWithYes(appParamGet("USE_ENCODE_FOR_REMOTE"))) return;
  hostTermSetEnv(encodingSettingsText().c_str());
}

const std::string& appSiteProgram() { return siteProgram; }
const std::string& appSiteSecondText() { return siteSecondText; }
