// The block through the system clipboard (platform/clipboard): its text in
// the format that fits the document's code page ("CF_OEMTEXT" for code
// page 0, else "CF_TEXT"; "CF_UNICODETEXT" while cpmapper is bound), the
// locale ("CF_LOCALE"), and the private format "KtEditor", a 32-bit block
// mode (2 lines, 3 columns), so that a paste restores a lines or column
// block's shape; text without it pastes as a stream.  No terminal is ever
// attached, so the terminal's clipboard requests are never sent.
//
// The text of a block has CR LF line ends (an LF document's LF becomes
// CR LF), a final half pair completed, a lines block a final line end; a
// column block's lines are joined by the document's line end.
//
// Calls answer 0 or -1 with the document unchanged; a conversion that
// fails throws KTException ("MultiByteToWideChar", "WideCharToMultiByte").
#pragma once

#include <cstdint>
#include <string>

#include "edit/doc/textdoc.h"

inline constexpr uint32_t kClipUserLocale = 0x0419;

uint32_t clipRegisterFormat();
// Puts size bytes (size 0: a NUL-terminated text with its NUL) in a format;
// the text formats also get the user's locale.  Without keepOpen the
// clipboard is opened and emptied first and closed after.  0 or an errno.
int clipSetData(uint32_t format, const void* data, size_t size, bool keepOpen);
// The format's data into buffer, at most size bytes (all when size < 1),
// the last byte copied made NUL when the data is longer.  0 or an errno.
int clipGetData(int size, uint32_t format, char* buffer);
int clipEmpty();
int clipboardSetData(uint32_t format, const void* data, size_t size);
int clipboardGetData(uint32_t format, char* buffer, int size);
int clipboardEmpty();

int docCopyToClipboard(TextDoc* doc);
int docCopyColumnsToClipboard(TextDoc* doc);
// *lines is set when the paste was a lines block (at column 0).
int docPasteFromClipboard(TextDoc* doc, int* lines);

// The clipboard text of n block bytes from the cursor into out (size
// bytes + 1 written, NUL-terminated); its size without writing.
int32_t clipText(TextDoc* doc, char* out, int32_t n, bool addLineEnd);
int32_t clipTextSize(TextDoc* doc, int32_t n, bool addLineEnd);
// Inserts a CR LF text at the cursor in chunks; bytes inserted, the line
// ends to *lineEnds.
int32_t clipInsertText(const char* text, TextDoc* doc, bool addLineEnd, int32_t* lineEnds);
// Inserts each line of a text at the next line, at the cursor's column.
void clipPasteColumns(const char* text, TextDoc* doc);
