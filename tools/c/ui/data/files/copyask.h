// The overwrite question and the progress window of file copies.
//
// fileAskOverwrite (title, source, target, mode) -> 0 keep the existing
// file, 1 overwrite it, 27 Esc.  Mode 0 and 27 preselect " ~Н~ет ", others
// "  ~Д~а "; Esc answers only from mode 27 on and is ignored below.  While
// screen output is off, or when the panel cannot be built, the answer is
// given at once: mode below 27, else mode - 27.  Otherwise a panel with the
// title, 60 columns wide from row 6 to row 17, centred across the screen,
// shows "Файл %s уже существует" (the target's name shortened to 36
// characters, a leading "$" not shown), the size, date and time of both
// files ("Исходный:", "Перезаписываемый:"), the question and the two
// buttons on its row 9; it beeps twice as it starts.
//
// fileCopyProgress is a progress procedure (termfiles.h) whose user data is
// a CopyProgressLabel or null ("Copy"): phase 0 opens the progress window
// with the total in kilobytes, titled by the label and the text after it;
// phase 1 moves it to done / 1024 kilobytes and asks about a pending
// Ctrl-Break, a confirmed one answering 1 (the copy stops); phase 2 closes
// it.  Every other answer is 0.
#pragma once

#include <cstdint>

#include "data/files/termfiles.h"

int fileAskOverwrite(const char* title, const FileInfo* source, const FileInfo* target, int mode);

struct CopyProgressLabel {
  const char* label;  // null: "Copy"
  const char* text;   // shown after the label; null for none
};

int fileCopyProgress(int phase, intptr_t total, int64_t done, void* label);
