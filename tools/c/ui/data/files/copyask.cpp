/*
 * Asks before a copy replaces an existing file, and shows how far a running copy has come. The
 * question builds a panel from the two files' names, sizes and times, runs it and turns the
 * panel's result into an answer; where no panel can run, the caller's mode supplies the answer.
 * The progress procedure expects phase 0 first, then phase 1 as often as needed, then phase 2, and
 * keeps no state of its own between calls.
 */
#include "data/files/copyask.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/fsname.h"
#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/con/constate.h"
#include "ui/dialog/cwinex.h"
#include "ui/engine/progress.h"
#include "ui/engine/refresh.h"
#include "ui/engine/uiservices.h"
#include "ui/help/uisilent.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelfocus.h"
#include "ui/run/panelrun.h"

#define OEM(text) cp866Stored<cp866Lit(text)>.data()

namespace {

constexpr int kEscAllowed = 27;
constexpr uint32_t kDoubleFrame = 0x100;
constexpr int kWidth = 60, kTop = 6, kBottom = 17;
constexpr int kNameRoom = 36;

// The size, date and time texts of one file's row.
struct Row {
  char size[12], date[16], time[12];

  explicit Row(const FileInfo* info) {
    // The width of nine leaves one blank column before the date at column 37; a ten-digit size
    // such as 4294967295 fills that gap but still fits the buffer.
    std::snprintf(size, sizeof size, "%9u", info->size);
    std::snprintf(date, sizeof date, "%02u.%02u.%04u", info->date.day, info->date.month,
                  info->date.year);
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", info->time.hour, info->time.min,
                  info->time.sec);
  }
};

void addRow(Panel* panel, const Row& row, int y) {
  panelAddLabel(panel, 0, row.size, 27, y);
  panelAddLabel(panel, 0, row.date, 37, y);
  panelAddLabel(panel, 0, row.time, 48, y);
}

int askProc(Panel* panel, int key) {
  if (key == kProcLoopStart) uiBeep(2);
  return cwinMsgProc(panel, key);
}

// The texts are CP866, one byte per column, so strlen gives the width: 56 characters start at
// column 2, and a text too long for the panel starts at column 1.
int centred(const char* text) {
  return std::max((kWidth - static_cast<int>(std::strlen(text))) / 2, 1);
}

}  // namespace

int fileAskOverwrite(const char* title, const FileInfo* source, const FileInfo* target, int mode) {
  const bool escAllowed = mode >= kEscAllowed;
  const int given = escAllowed ? mode - kEscAllowed : mode;
  // Returns before source or target is read, so neither is needed while output is off.
  if (uiIsSilent()) return given;
  const char* shown = target->name[0] == '$' ? target->name + 1 : target->name;
  char name[kNameRoom + 1];
  fsAbbrev(name, sizeof name, shown);
  char headline[80];
  std::snprintf(headline, sizeof headline, OEM("Файл %s уже существует"), name);
  const char* question = OEM("Вы действительно хотите перезаписать существующий файл?");
  Row from(source), to(target);
  const int x1 = std::max((conState().cols - kWidth) / 2, 0);
  Panel* panel =
      panelNewProc(kDoubleFrame, 2, 10, x1, kTop, x1 + kWidth - 1, kBottom, askProc, 0,
                   escAllowed ? -1 : 0, mode == 0 || mode == kEscAllowed ? 0 : 1, nullptr, title);
  if (!panel) return given;
  panelAddLabel(panel, 0, headline, centred(headline), 1);
  panelAddLabel(panel, 0, OEM("Исходный:"), 3, 3);
  panelAddLabel(panel, 0, OEM("Перезаписываемый:"), 3, 4);
  panelAddLabel(panel, 0, question, centred(question), 6);
  char* no = const_cast<char*>(OEM(" ~Н~ет "));
  char* yes = const_cast<char*>(OEM("  ~Д~а "));
  panelAddField(panel, kFieldButton, 0, 7, no, std::strlen(no) + 1, 24, 9, 5, 1, 0, 1, 0, 0, 0);
  panelAddField(panel, kFieldButton, 0, 7, yes, std::strlen(yes) + 1, 32, 9, 5, 1, 0, 1, 1, 1, 0);
  addRow(panel, from, 3);
  addRow(panel, to, 4);
  const int result = panelRun(panel);
  panelFree(panel);
  uiRefresh();
  if (result == 0) return given;
  // The panel's results map as -1 to 0, -2 to 1 and -28 to 27; any other value, or -28 where Esc
  // is not allowed, gives the preset answer.
  const int answer = -1 - result;
  return answer == 0 || answer == 1 || (answer == 27 && escAllowed) ? answer : given;
}

int fileCopyProgress(int phase, intptr_t total, int64_t done, void* user) {
  switch (phase) {
    case 0: {
      const auto* label = static_cast<const CopyProgressLabel*>(user);
      std::string title = label && label->label ? label->label : "Copy";
      if (label && label->text && *label->text) title.append(" ").append(label->text);
      // Total and position are both divided by 1024 and capped at INT32_MAX, so they stay on one
      // scale: 3145728 bytes make 3072 steps.
      progressStart(static_cast<int32_t>(std::min<int64_t>(total / 1024, INT32_MAX)), 0,
                    title.c_str());
      return 0;
    }
    case 1:
      progressStep(static_cast<int32_t>(std::min<int64_t>(done / 1024, INT32_MAX)));
      return brkConfirm() ? 1 : 0;
    case 2:
      progressEnd();
      return 0;
    default:
      return 0;
  }
}
