/*
 * Shows a message box for a script call. The tagged arguments are first checked and gathered into
 * a request, then the flags pick buttons from a fixed table, and the position the console window
 * answers is turned back into a button code. Arguments that do not fit end the call before a
 * window appears.
 */
#include "btrv/msgboxex.h"

#include <iterator>
#include <string>

#include "console/cwinmsg.h"
#include "money/cp866lit.h"

namespace {

constexpr int kMaxArgs = 5;
constexpr int kButtonWidth = 8;

struct Button {
  int32_t flag;
  const char* caption;
  int32_t code;
};

constexpr Button kButtons[] = {
    {MB_OK, cp866Stored<cp866Lit("   OK   ")>.data(), IND_OK},
    {MB_YES, cp866Stored<cp866Lit("   Да   ")>.data(), IND_YES},
    {MB_NO, cp866Stored<cp866Lit("   Нет  ")>.data(), IND_NO},
    {MB_CANCEL, cp866Stored<cp866Lit(" Отмена ")>.data(), IND_CANCEL},
};

const char* textOf(const MsgBoxArg& a) { return a.text ? a.text : ""; }

// The optional arguments, each only when given and of its type.
struct Request {
  // Owned here because a number has to be turned into text; title and statusText only borrow the
  // caller's strings.
  std::string text;
  int32_t flags = MB_OK;
  int32_t defaultCode = -1;
  const char* title = nullptr;
  const char* statusText = nullptr;
};

bool read(const MsgBoxArg* args, int count, Request& r) {
  if (!args || count < 1 || count > kMaxArgs) return false;
  if (args[0].type == kMsgArgInteger)
    r.text = std::to_string(args[0].integer);
  else if (args[0].type == kMsgArgString)
    r.text = textOf(args[0]);
  else
    return false;
  for (int i = 1; i < count; ++i) {
    // Positions 1 and 2 are integers, 3 and 4 strings. Types are checked before an optional value
    // is taken.
    const bool integer = i <= 2;
    if (args[i].type != (integer ? kMsgArgInteger : kMsgArgString)) return false;
  }
  if (count > 1) r.flags = args[1].integer;
  if (count > 2) r.defaultCode = args[2].integer;
  if (count > 3) r.title = textOf(args[3]);
  if (count > 4) r.statusText = textOf(args[4]);
  return true;
}

}  // namespace

int32_t MsgBoxEx(const MsgBoxArg* args, int count) {
  Request r;
  if (!read(args, count, r)) return IND_ERROR;
  const char* captions[std::size(kButtons)];
  int32_t codes[std::size(kButtons)];
  int buttons = 0, selected = 0;
  // captions and codes fill in step, so a window position indexes both. Flags 10 with default 3
  // give YES and CANCEL, selected 1, and answer 1 maps to IND_CANCEL.
  for (const auto& b : kButtons) {
    if (!(r.flags & b.flag)) continue;
    if (b.code == r.defaultCode) selected = buttons;
    captions[buttons] = b.caption;
    codes[buttons++] = b.code;
  }
  const char* lines[] = {r.text.c_str()};
  const int answer = cwinMsgText(lines, 1, captions, kButtonWidth, buttons, selected, -1, -1,
                                 (r.flags & MB_ERROR) ? 1 : 0, r.title, r.statusText);
  // The range check also covers flags without a button bit, where codes holds nothing.
  return answer >= 0 && answer < buttons ? codes[answer] : IND_ERROR;
}
