// The text form of a menu resource, one line each, every line ending in a
// line feed, texts in the stored code page (a quoted text has each double
// quote inside it written as \"):
//   MENU name[, "title"]                   the title not escaped
//   POPUP "text", ["hint"], help           its items three blanks deeper,
//   ...                                    then END at its own depth
//   ITEM "text", command, ["hint"], help[, A, B]
//   DELIM                                  a separator
//   END
// The top items are indented by three blanks; the hint is left out when
// empty, words A and B below content version 2 and when both are 0.
//
// menuExportText (loaded, version) gives the form as one string.
// menuExportBody (outputPath, name, body, size, version) → 0 or -1: reads
// the body (a refusal is reported as the resource library reports its
// read errors) and writes the form to the file; a file that cannot be
// opened gives "Error open file|%s" and -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/panel/loadedmenu.h"

std::string menuExportText(const LoadedMenu* loaded, int version);
int menuExportBody(const char* outputPath, const char* name, const uint8_t* body, std::size_t size,
                   int version);
