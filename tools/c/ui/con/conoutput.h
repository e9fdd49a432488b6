// Output primitives of the console port.  x is the column, y the row, both
// from 0; rectangles are given by inclusive corners.  Cell arrays are
// row-major, two bytes a cell, character first; a cell word is attribute x
// 256 + character.  Every write goes through the one row buffer: a run is
// cut at the row's end, and cells off the screen are neither written nor
// read (the caller's array keeps them).  While the console is closed or
// lent to a child program nothing is drawn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/conbackend.h"

void conFillScreen(uint8_t ch, uint8_t attr);
// The attribute of conWriteText and the "current" attribute of the
// renderers; the setter answers the one before.
uint8_t conSetTextAttr(uint8_t attr);
uint8_t conGetTextAttr();
// The text in the current attribute, line feeds shown as blanks; the number
// of cells written (0 for an empty text).
int conWriteText(int x, int y, const char* text);
// Pads the caller's buffer of `size` bytes with blanks to `width` and ends
// it there (cutting a longer text), in place and never past the buffer's
// end (at most size - 1 characters), then writes it as conWriteText does.
int conWritePadded(int x, int y, char* text, std::size_t size, int width);
void conFillRun(int x, int y, int count, uint16_t cellWord);
// Only the attributes of count cells from (x, y), running on into the next
// rows up to the screen's end.
void conFillAttr(int x, int y, int count, uint8_t attr);
void conFillRect(int x1, int y1, int x2, int y2, uint8_t ch, uint8_t attr);
void conWriteRun(int x, int y, int count, const ConCell* cells);
void conReadRun(int x, int y, int count, ConCell* cells);
// A rectangle row by row; the array advances by x2 - x1 + 1 cells a row.
void conWriteCells(int x1, int y1, int x2, int y2, const ConCell* cells);
void conReadCells(int x1, int y1, int x2, int y2, ConCell* cells);
// The bytes of a rectangle's cells, 0 for an empty one.
int conRectBytes(int x1, int y1, int x2, int y2);
void conReadBottomRow(ConCell* cells);
// Copies the rectangle to (newX, newY); rows go top down when the new top
// is above y1, else bottom up, and each row is read whole before it is
// written, so overlapping moves are safe.
void conMoveRect(int x1, int y1, int x2, int y2, int newX, int newY);
