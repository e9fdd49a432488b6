/*
 * Formats the thread's last record failure and delivers it to a hook, a message window or a
 * caller's buffer. btrvShowError and btrvErrorToText share one builder, which reads the status,
 * operation and file name at the moment of the call, so they belong right after the failed
 * operation. btrvShowStatus takes its status as an argument instead and goes straight to the
 * window.
 */
#include "ui/data/browse/btrverror.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "btrv/btrvstatus.h"
#include "btrv/btrvthread.h"
#include "money/cp866lit.h"
#include "ui/app/appexit.h"
#include "ui/dialog/msgboxes.h"

namespace {

constexpr auto kMessageFormat = cp866Lit("%s|Файл: %s|(%d) %s|Операция %d");
constexpr int32_t kClientGone = 95;
constexpr int kGoneExitCode = 1;
// The dots and the kept tail make 3 + 13 = 16 characters, the longest name left whole.
constexpr std::size_t kNameKept = 16, kNameTail = 13;
constexpr std::size_t kShowLimit = 255, kShowExtra = 32;
constexpr std::size_t kTextLimit = 150, kTextExtra = 26;
constexpr std::size_t kCallerKept = 116, kCallerHead = 113;

BtrvShowErrorHook hook = nullptr;

const char* statusText(int32_t status) {
  if (status < 0)
    if (const char* text = btrvErrorText(status)) return text;
  return btrvStatusText(status);
}

// The message of the thread's last failure; the file name shortened, and
// the caller's text with cutText, when the message passes limit.
std::string message(const char* text, std::size_t limit, std::size_t extra, bool cutText) {
  const BtrvThreadStatus* st = btrvStatus();
  std::string caller = text ? text : "";
  std::string name = btrvFailNameBuf();
  const std::string status = statusText(st->lastStatus);
  // Captures by reference, so a second call counts the name already shortened. With a caller's
  // text of 200, a name of 40, a status text of 30 and extra 32, the total 302 passes 255; the
  // short name gives 278, still over, and the cut caller's text 194.
  const auto total = [&] { return caller.size() + name.size() + status.size() + extra; };
  if (total() > limit) {
    if (name.size() > kNameKept) name = "..." + name.substr(name.size() - kNameTail);
    if (cutText && total() > limit && caller.size() > kCallerKept)
      caller = caller.substr(0, kCallerHead) + "...";
  }
  // The first pass only measures; the second writes, its closing null landing on the string's own
  // terminator.
  const int size = std::snprintf(nullptr, 0, kMessageFormat.data(), caller.c_str(), name.c_str(),
                                 st->lastStatus, status.c_str(), st->lastOp);
  std::string out(static_cast<std::size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, kMessageFormat.data(), caller.c_str(), name.c_str(),
                st->lastStatus, status.c_str(), st->lastOp);
  return out;
}

}  // namespace

int btrvShowError(const char* text) {
  const int32_t status = btrvStatus()->lastStatus;
  if (status == 0) return 0;
  const std::string shown = message(text, kShowLimit, kShowExtra, true);
  // A hook that takes the message also skips the exit on status 95 below.
  if (hook && hook(status, shown.c_str())) return 0;
  msgBox(shown.c_str());
  if (status == kClientGone) appExit(0, kGoneExitCode);
  return 0;
}

void btrvErrorToText(const char* text, char* out, std::size_t size) {
  if (!out || size == 0) return;
  if (btrvStatus()->lastStatus == 0) {
    out[0] = '\0';
    return;
  }
  // Passed through "%s" so that a percent sign in the message is not read as a format.
  std::snprintf(out, size, "%s", message(text, kTextLimit, kTextExtra, false).c_str());
}

int btrvShowStatus(const char* text, int32_t status) {
  char line[64];
  std::snprintf(line, sizeof line, "(%d) ", status);
  const std::string shown = std::string(text ? text : "") + "|" + line + statusText(status);
  const int answer = msgBox(shown.c_str());
  if (status == kClientGone) appExit(0, kGoneExitCode);
  return answer;
}

BtrvShowErrorHook btrvSetShowErrorHook(BtrvShowErrorHook next) {
  const BtrvShowErrorHook old = hook;
  hook = next;
  return old;
}
