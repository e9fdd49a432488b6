// Printing from the editor: a window's marked block or whole document, or
// a file by name, goes to the print device or file the print settings name
// (ui/app/printsettings.h; opened by prnOpen, every byte through prnPutc
// and its Ctrl-Break check).  The device name is used as it is given.
//
// A print sends, in order: the banner file (banner folder and name) as raw
// bytes when it opens (a missing one is skipped); the initialisation
// sequence with its control-character names replaced; then the text.  With
// the external flag and an external print procedure installed, the
// procedure prints the document's file (or the named file) instead of the
// text.  A window's lines are converted into the suite's OEM layout; with
// several copies across each line is printed that many times side by side,
// every copy but the last padded to the longest line and closed by ':'
// (a line beginning with a form feed goes once, alone); lines after the
// first are preceded by CR LF.  A block ends with CR and a form feed (form
// feed on) or LF; a document or a file ends with CR and a form feed only
// when form feed is on.  A named file is read as text in the encoding of
// the application parameters, its characters sent as read (line ends as
// LF).
//
// An output that cannot be opened shows "Ошибка открытия файла|<device>";
// a refused byte, a confirmed Ctrl-Break or a failed close (lpr ending
// with an error) "Ошибка записи файла|<device>"; a named file that cannot
// be read "Ошибка открытия файла|<file>".  Each answers -1; a print that
// went out whole answers 0.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/app/printsettings.h"

struct EditWindow;

// The notification a window gets when a print starts.
inline constexpr int kEdwNotePrinting = 37;
// The key that prints through the external print procedure (Alt+F7).
inline constexpr int kEdPrintExternalKey = 366;

struct EdPrintRequest {
  const PrintSettings* settings;
  EditWindow* window;    // null: the file by name
  const char* fileName;  // used without a window
  bool external;
};

int edPrint(const EdPrintRequest& request);
// With the ask-before-printing option (bit 2 of the UI option flags) the
// question "Напечатать отчёт?" must be answered yes first; -1 otherwise.
int edPrintWindow(EditWindow* window, const PrintSettings* settings, int key);
// A file with the process-wide print settings.
int edPrintFile(const char* name, bool external);

// The initialisation sequence with its control-character names ("<ESC>",
// "<BEL>", ... "<CAN>") replaced by their bytes, name by name in the
// table's order, every occurrence, case-sensitive.
std::string edPrintInitBytes(const char* sequence);

// Process-wide hooks; each setter answers the one before (null: none).
// The external print procedure: (file name, print output, external value);
// a negative answer is a failed print.
using EdExternalPrint = int (*)(const char* fileName, FILE* output, int value);
EdExternalPrint edSetExternalPrint(EdExternalPrint procedure);
