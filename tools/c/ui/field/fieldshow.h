// The visible window of a field's text on its screen row.
//
// fieldShowText writes width cells at (x, y) in the current text attribute:
// the characters from offset on, blank-filled; when offset is above 0 the
// first cell shows 0x11 (more to the left), alone when offset reaches the
// text's end; when more than width characters follow offset, the last cell
// shows 0x10 (more to the right).  fieldShowHotText does the same for a
// text with "~" marks: offset and width count visible characters, the marks
// stay balanced, and attr is the highlight attribute.  Widths of 0 or less
// draw nothing.
//
// fieldDrawText and fieldDrawHotText apply a field's style word first:
// kStateMasked shows one "*" per character, kStateOffset (partial draw)
// writes only the cells of the text's own characters and nothing when
// offset lies at or past its end.  fieldMaskPassword writes the "*"s into
// buffer (room for the text) and answers it, or the text itself when it is
// empty or no buffer is given.
#pragma once

#include <cstdint>

void fieldShowText(int x, int y, const char* text, int width, int offset);
void fieldShowHotText(int x, int y, const char* text, int width, int offset, uint8_t attr);
void fieldDrawText(int x, int y, const char* text, int width, int offset, uint32_t style);
void fieldDrawHotText(int x, int y, const char* text, int width, int offset, uint32_t style,
                      uint8_t attr);
const char* fieldMaskPassword(const char* text, char* buffer);
