/*
 * Funnels two families of help requests through one helper each, html and win, which run the Cmd
 * entry and record its outcome as 0 or 1. The Cmd entries hand on to htmlHelpCall and winHelpShow,
 * whose fixed 0 becomes the result of each request.
 */
#include "ui/help/winhelp.h"

namespace {

// The values are the request type numbers and follow from the order, so a name inserted in the
// middle would shift those after it.
enum : int { kHtmlTopic = 1, kHtmlContext, kHtmlControl, kHtmlKeyword, kHtmlCloseAll };
enum : int { kWinKey = 0, kWinContents, kWinQuit, kWinContext, kWinJumpId, kWinJumpTopic };

int htmlLast = 0;
int winLast = 0;

int html(int type, int32_t id, const char* file, const char* text) {
  // The comparison binds before the assignment, so the stored and returned value is 0 or 1, not
  // the raw answer.
  return htmlLast = htmlHelpCmd(type, id, file, text) != 0;
}

int win(int type, const char* file, int32_t id, const char* text) {
  return winLast = winHelpCmd(type, file, id, text) != 0;
}

}  // namespace

bool htmlHelpLoad() { return false; }

int htmlHelpCall(int, const char*, const char*, int32_t) { return 0; }

int htmlHelpCmd(int type, int32_t id, const char* file, const char* text) {
  return htmlHelpCall(type, file, text, id);
}

int htmlHelpShowTopic(const char* file, const char* page) {
  return html(kHtmlTopic, 0, file, page);
}
int htmlHelpContext(const char* file, int32_t id) { return html(kHtmlContext, id, file, nullptr); }
int htmlHelpControl(const char* file, int32_t id) { return html(kHtmlControl, id, file, nullptr); }
int htmlHelpKeyword(const char* file, const char* keyword) {
  return html(kHtmlKeyword, 0, file, keyword);
}
void htmlHelpCloseAll() {
  html(kHtmlCloseAll, 0, nullptr, nullptr);
  // Closing is not to count as a request, so the result that html has just stored is cleared.
  htmlLast = 0;
}
int htmlHelpLastResult() { return htmlLast; }

bool winHelpAvailable() { return false; }

int winHelpShow(int32_t, const char*, const char*, int) { return 0; }

int winHelpCmd(int type, const char* file, int32_t id, const char* text) {
  // The argument order changes here: the type comes first in this call and last in winHelpShow.
  return winHelpShow(id, file, text, type);
}

int winHelpKey(const char* file, const char* keyword) { return win(kWinKey, file, 0, keyword); }
int winHelpContents(const char* file) { return win(kWinContents, file, 0, nullptr); }
void winHelpQuit() {
  win(kWinQuit, nullptr, 0, nullptr);
  winLast = 0;
}
int winHelpContext(const char* file, int32_t id) { return win(kWinContext, file, id, nullptr); }
int winHelpJumpId(const char* file, const char* name) { return win(kWinJumpId, file, 0, name); }
int winHelpJumpTopic(const char* file, int32_t topic) {
  return win(kWinJumpTopic, file, topic, nullptr);
}
int winHelpLastResult() { return winLast; }
