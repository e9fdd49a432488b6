// The registry updater's windows: the progress window that names the
// current stage, the modal protocol viewer shown at the end of an
// interactive run, and its message boxes.  Texts are CP1251 bytes.  Without
// a terminal the stage is a UTF-8 line on standard error and the viewer is
// skipped with a line naming the protocol file.
#pragma once

#include <string>

// Shows the progress window with the stage text; while one is shown,
// nothing changes (a second call keeps the first text).
void ShowProgress(const char* stage);
// Destroys the progress window if there is one.
void HideProgress();
// Lists the protocol file line by line in the modal viewer; returns when
// the viewer is closed.
void ShowLogViewer(const char* protocolPath);
// A modal message box with the caption, the text (wrapped to fit) and an
// "OK" button, which Enter and Esc press too; returns when it is closed.
// False, with nothing shown, when there is no terminal.
bool ShowMessageWindow(const std::string& caption, const std::string& text);
