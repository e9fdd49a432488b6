// Dialog 101, the list-and-search dialog, run modally on a dialog screen.
#pragma once

#include <atomic>
#include <string>

#include "dialog/dialog.h"
#include "dialog/dlgscreen.h"

struct AskTexts {
  std::string title, description, message, listFile, searchStrings;
};

// Answers the end code: 1 "&Next >", 2 Cancel (cancelled is then set).
// While it runs, open names the dialog.
int askRunDialog(DlgScreen& screen, const AskTexts& texts, bool& cancelled,
                 std::atomic<Dialog*>& open);
