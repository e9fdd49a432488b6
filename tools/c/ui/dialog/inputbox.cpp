/*
 * Asks for one typed value in a small window, and collects lines in a fixed-size buffer to show
 * them in a scrolling information window. Both windows are built as panels, run and freed within
 * one call. Their key procedures end the run by returning the key negated, so the callers negate
 * the result of panelRun to get the key back.
 */
#include "ui/dialog/inputbox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "appsvc/bapp.h"
#include "money/cp866lit.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/dialog/cwinlines.h"
#include "ui/engine/refresh.h"
#include "ui/help/uisilent.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"

namespace {

constexpr uint8_t kTypeNumeric = 25, kTypeString = 7;
constexpr uint32_t kDoubleFrame = 0x100;
constexpr int kAccepted = 13;
constexpr auto kInfoStatus = cp866Lit("~ESC~ Выход");
char kInputName[] = "$INVWIN$";
char kOkText[] = "    OK   ";

int infoProc(Panel* panel, int key) {
  // Esc ends the window from either field, but Enter does so only when the text, field 0, is not
  // current; on the text it is passed on as an ordinary key.
  if (key == kKeyEsc) return -kKeyEsc;
  if (key == kKeyEnter && panel->currentField != &panel->fields[0]) return -kKeyEnter;
  return key;
}

}  // namespace

int inputProc(Panel*, int key) { return key == kKeyEnter || key == kKeyEsc ? -key : key; }

int inputBoxEx(const char* prompt, uint8_t valueType, void* value, int32_t length, int width,
               bool masked, uint32_t helpId, const char* title, const char* statusText) {
  if (uiIsSilent()) return kAccepted;
  // The scale sits in the second byte of the length: 10 (0x0A) becomes 0x40A, while a length that
  // already has a scale stays as it is.
  if (valueType == kTypeNumeric && !(length & 0xFF00) && !bappSqlMode)
    length = (length & 0xFF) | 0x400;
  const ConsoleState& s = conState();
  const char* texts[] = {prompt ? prompt : ""};
  int n = 0;
  char** lines = cwinSplitLines(texts, 1, s.cols - 4, s.rows - 8, &n);
  if (!lines) return kKeyEsc;
  width = std::min(width, s.cols - 4);
  int longest = 0;
  for (int i = 0; i < n; ++i) longest = std::max(longest, static_cast<int>(std::strlen(lines[i])));
  // On 80 columns a longest line of 30 and a width of 10 give o = 34, so the panel spans columns
  // 23 to 56.
  const int o = std::min(std::max(longest, width) + 4, s.cols);
  const int x1 = (s.cols - o) / 2;
  Panel* panel = panelNewProc(kDoubleFrame, 1, n, x1, 9, x1 + o - 1, n + 13, inputProc, helpId, 0,
                              kNoField, statusText, title);
  int answer = kKeyEsc;
  if (panel) {
    panel->resourceName = kInputName;
    for (int i = 0; i < n; ++i)
      panelAddLabel(panel, 0, lines[i], (o - static_cast<int>(std::strlen(lines[i]))) / 2, i + 1);
    // The prompt takes rows 1 to n, so row n + 2 leaves one empty row above the input field.
    PanelField* f = panelAddField(panel, kFieldInput, 0, valueType, value, length,
                                  (o - width + 1) / 2, n + 2, width, 1, 0, 0, 0, 0, helpId);
    if (masked) f->state |= kStateMasked;
    answer = -panelRun(panel);
    uiRefresh();
    panelFree(panel);
  }
  // The lines go after the panel, so its labels never outlive the text they were made from.
  cwinFreeLines(lines, n);
  // Whatever else ended the run, or a panel that could not be made, counts as Esc.
  return answer == kAccepted ? kAccepted : kKeyEsc;
}

int inputBox(const char* prompt, uint8_t valueType, void* value, int32_t length, int width) {
  return inputBoxEx(prompt, valueType, value, length, width, false, 0, nullptr, nullptr);
}

char* infoBufNew(char** buffer) {
  *buffer = static_cast<char*>(std::calloc(kInfoBufSize, 1));
  return *buffer;
}

int infoBufAdd(char* buffer, const char* line) {
  if (!buffer || !line) return 1;
  const std::size_t used = std::strlen(buffer), adding = std::strlen(line);
  // A separator counts too, so the longest text kept is 15998 characters.
  if (used + adding + (used ? 1 : 0) >= kInfoBufSize - 1) return 1;
  if (used) buffer[used] = '\n';
  // Copying adding + 1 bytes brings the closing zero along, which the line feed has just
  // overwritten.
  std::memcpy(buffer + used + (used ? 1 : 0), line, adding + 1);
  return 0;
}

// Clearing the caller's pointer makes a second call harmless, since free accepts null.
void infoBufFree(char** buffer) {
  std::free(*buffer);
  *buffer = nullptr;
}

int infoBufShow(const char* title, const char* text) {
  if (!text || !*text) return 0;
  Panel* panel = panelNewProc(kDoubleFrame, 2, 0, 10, 2, 70, 21, infoProc, 0, 0, kNoField,
                              kInfoStatus.data(), title);
  if (!panel) return 0;
  panelAddField(panel, kFieldReadOnlyText, 0, kTypeString, const_cast<char*>(text), kInfoBufSize, 2,
                2, 57, 14, 1, 1, 1, 1, 0);
  panelAddField(panel, kFieldButton, 0, kTypeString, kOkText, 30, 48, 17, 10, 2, 0, 0, 0, 0, 0);
  const int answer = -panelRun(panel);
  panelFree(panel);
  return answer;
}
