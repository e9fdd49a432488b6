/*
 * Opens an application's screen, shows its start or version text and prepares its shutdown.
 * appOpen reads the switches, appStartScreen opens and draws the console, and startFrame opens the
 * library, the keys and the break handling; appOpenNoArgs enters at startFrame. The switch flags
 * and the version record are shared file state, so verSetRecord has to run before the start screen
 * for the title and numbers to appear. A version request or a small screen leaves through appExit
 * before startFrame is reached.
 */
#include "ui/app/appopen.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "console/msgbox.h"
#include "files/fssysname.h"
#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/app/appexit.h"
#include "ui/app/appseams.h"
#include "ui/app/exitproc.h"
#include "ui/app/printsettings.h"
#include "ui/con/concursor.h"
#include "ui/con/coninput.h"
#include "ui/con/conkeymap.h"
#include "ui/con/conmain.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/dialog/version.h"
#include "ui/engine/startscreen.h"
#include "ui/engine/uiservices.h"
#include "ui/hostseam.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelbits.h"
#include "ui/res/reslib.h"

namespace {

constexpr int kMonoMode = 7;
constexpr int kStartScreenColor = 3;
constexpr int kMinCols = 80;
constexpr int kMinRows = 25;
constexpr uint32_t kLibraryMode = kResOpenLinked | kResOpenLoad;

const auto kVersionWord = cp866Lit("Версия: ");
const auto kPressAnyKey = cp866Lit("Нажмите любую клавишу для завершения программы...");
const auto kTooSmall = cp866Lit("Минимальный размер экрана должен быть 80х25!");

AppVersionRecord version{};
ResLib library;
bool libraryOpen = false;
bool closed = false;
bool soundOff = false;
bool monochrome = false;
bool noBright = false;
int modeWord = -1;

}  // namespace

bool appReadSwitches(int argc, char** argv) {
  bool showVersion = false;
  // Cleared on each reading, so switches from an earlier argument list do not linger.
  soundOff = monochrome = noBright = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // "/BN" has three characters and is skipped, so switches cannot be joined into one argument.
    if (std::strlen(a) != 2 || a[0] != '/') continue;
    switch (a[1]) {
      case '?':
        showVersion = true;
        break;
      case 'B':
      case 'b':
        soundOff = true;
        break;
      case 'N':
      case 'n':
        noBright = true;
        [[fallthrough]];
      case 'M':
      case 'm':
        monochrome = true;
        if (modeWord != -1) modeWord = kMonoMode;
        break;
    }
  }
  return showVersion;
}

namespace {

// A text for standard output: the suite's OEM bytes as UTF-8.
void say(const char* format, const char* oem) {
  // The text goes in as an argument and not as the format, so a percent sign in it prints as it
  // stands.
  std::printf(format, fsCpToUtf8(oem, cpKtOem).c_str());
}

bool viaMessageBox() { return appUiMode != 1 || hostTermAttached(); }

const char* secondLine() {
  // The answer points into the version record, so it holds only until verSetRecord replaces the
  // text; a line of blanks alone gives an empty string.
  const char* line = version.secondLine;
  while (*line == ' ') ++line;
  return line;
}

std::string versionText() {
  char numbers[32];
  // A number is at most 65535, so four times five digits, three points and the terminator take 24
  // of the 32 bytes.
  std::snprintf(numbers, sizeof numbers, "%hu.%02hu.%03hu.%hu", version.version[0],
                version.version[1], version.version[2], version.version[3]);
  return std::string(kVersionWord.data()) + numbers + " ";
}

[[noreturn]] void endAfterKey() {
  // Without the flush the prompt could still sit in the stream's buffer while the program already
  // waits for the key.
  std::fflush(stdout);
  conGetKey();
  // Level 0 takes the normal way out with every exit procedure; a parent process sees -1 as 255,
  // since only the low eight bits are passed on.
  appExit(0, -1);
}

void showVersionAndEnd(const char* description) {
  const std::string text = versionText();
  if (viaMessageBox()) {
    msgBoxf(0, "%s|%s|%s", description ? description : "", secondLine(), text.c_str());
    appExit(0, -1);
  }
  say("\n%s\n", secondLine());
  say("%s\n", version.title);
  if (description) say("%s\n", description);
  say("%s\n\n", text.c_str());
  say(" %s\n", kPressAnyKey.data());
  endAfterKey();
}

void refuseSmallScreen() {
  if (viaMessageBox()) {
    msgBoxf(0, "%s|%s", kTooSmall.data(), kPressAnyKey.data());
    appExit(0, -1);
  }
  say("\n%s\n", kTooSmall.data());
  say("%s\n", kPressAnyKey.data());
  endAfterKey();
}

void writeCentred(int row, const char* text) {
  const int cols = conState().cols;
  const int length = static_cast<int>(std::strlen(text));
  // On 80 columns a text of 20 characters starts at column 30; one as wide as the screen or wider
  // starts at column 0.
  conWriteText(length >= cols ? 0 : (cols - length) / 2, row, text);
}

void drawStartScreen(const char* description) {
  const bool painted = !uiNoBanner();
  if (painted) {
    const ConsoleState& s = conState();
    conSetCursorShape(kCursorHidden);
    uiFillDesktop();
    const uint8_t before = conSetTextAttr(uiColor(kStartScreenColor, kElemBackground, 0));
    // With 25 rows this is 11: the title goes on row 11, the description on 12, the second line on
    // 13 and the version on 14. Without a description the last two move up one row.
    int row = s.rows / 2 - 1;
    writeCentred(row++, version.title);
    if (description) writeCentred(row++, description);
    writeCentred(row++, secondLine());
    writeCentred(row, versionText().c_str());
    conSetTextAttr(before);
  }
  // The key map is loaded even when the start screen is suppressed; only the first drawing of the
  // indicator depends on painted.
  if (conLoadKeyMap(' ', kConModCtrl, 3) != 0) {
    conSetLayoutProc(uiShowLayout);
    if (painted) uiShowLayout(conGetLayout(nullptr));
  }
  conBackend().flush();
}

void startFrame(const char* libraryName, const char* helpFile) {
  const int rc = resLibOpen(&library, libraryName, kLibraryMode);
  if (rc != 0) {
    resLibError(rc, libraryName);
    appExit(0, -1);
  }
  // Without a name there is nothing for appClose to close.
  libraryOpen = libraryName != nullptr;
  // Rearms appClose, which would otherwise do nothing after a second opening.
  closed = false;
  uiClearScreenRearm();
  uiSetSound(!soundOff);
  appSeams.panelGlobalHooks();
  appSeams.helpSetFile(helpFile);
  prnDefaultDevice();
  ctrlBrkInit();
  // Registered last, so a library that fails to open ends the program without running appExitProc
  // for this opening.
  exitProcAdd(appExitProc);
}

}  // namespace

const AppVersionRecord& verRecord() { return version; }
void verSetRecord(const AppVersionRecord& record) { version = record; }

int verRecordFormat(char* buffer, std::size_t size, const AppVersionRecord& record, int mode) {
  // strnlen bounds the read, so a name that fills all 40 bytes without a terminator is still taken
  // correctly.
  const std::string name(record.name, strnlen(record.name, sizeof record.name));
  const VersionNumbers numbers{record.version[0], record.version[1],
                               record.version[2], record.version[3],
                               name.c_str(),      {record.further[0], record.further[1]}};
  return verFormat(buffer, size, numbers, mode);
}

int verRecordFormatOwn(char* buffer, std::size_t size, const AppVersionRecord& record) {
  return verRecordFormat(buffer, size, record, record.formatMode);
}

void appOpen(int32_t, const char* description, int32_t, const char* libraryName,
             const char* helpFile) {
  const bool showVersion = appReadSwitches(conGetArgc(), conGetArgv());
  appStartScreen(description, showVersion, modeWord);
  startFrame(libraryName, helpFile);
}

void appOpenNoArgs(const char* helpFile) { startFrame(nullptr, helpFile); }

void appStartScreen(const char* description, bool showVersion, int mode) {
  conOpen(-1);
  uiSelectColorTable(monochrome ? kMonoMode : mode, !noBright);
  // Answered before the size check, so "/?" also works on a screen that is too small.
  if (showVersion) showVersionAndEnd(description);
  const ConsoleState& s = conState();
  if (s.cols < kMinCols || s.rows < kMinRows) refuseSmallScreen();
  drawStartScreen(description);
}

void appClose() {
  // The application may call appClose itself; the flag then makes the later call from appExitProc
  // return at once.
  if (std::exchange(closed, true)) return;
  if (std::exchange(libraryOpen, false)) resLibClose(&library);
  ctrlBrkDone();
}

void appExitProc() {
  appClose();
  uiClearScreenOnce();
}

bool appSoundOff() { return soundOff; }
bool appMonochrome() { return monochrome; }
bool appNoBright() { return noBright; }
int appModeWord() { return modeWord; }
