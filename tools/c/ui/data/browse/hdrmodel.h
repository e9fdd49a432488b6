// Drawn column headers: a browser panel whose labels draw its table head
// with CP866 box characters (possibly in several levels, a title spanning
// the boxes of the columns below it) turned into a model of cells, for a
// terminal that draws a grid itself.
//
// The label grid holds every label's text at its place, from the smallest
// label x to the largest end of a text and from the smallest to the
// largest label y.  Its borders are completed where they are blank (┌ ┐
// on the first line, └ ┘ on the last, │ or ├ / ┤ beside a ─ between).  A
// box line holds a ─ and box characters only; the others are text lines.
// On a text line each │ opens a cell that runs to the next one; the cell's
// top and bottom are the nearest box lines with a horizontal character
// above and below its first column, so a box over two text lines is one
// cell whose texts join with a blank.  The cells that reach the bottom
// line are the leaves, numbered 1, 2, ... from left to right.  Header rows
// group the cells by their top line.  Positions and widths are kept in
// tenths of a character.
//
// hdrFromLabels (model, panel, &height) -> 0; -1 no model, panel, label
// text or box line, or boxes that cross; -2 the panel has a header row
// (style 0x40000); -3 the number of leaves is not the panel's field count
// (the model is kept, for a look).  The height is the largest bottom line
// divided by 2 (one text line per two grid lines).  hdrColumnText (model,
// column 1..n): the leaf's text, or null.  hdrFree (model): everything
// dropped.  hdrMessageSize (model): the bytes of the model as a message
// to a terminal: 12, plus 11 per row, plus 10 and the text per cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/panel/panel.h"

struct HeaderCell {
  std::string text;
  int32_t x, width;     // the first text column and the width, tenths
  int32_t top, bottom;  // the box lines above and below, tenths
  int32_t level;        // the header row
  int32_t place;        // within the row, from 0
  bool leaf;
  int32_t column;  // 1..n for a leaf, else 0
};

struct HeaderRow {
  std::vector<HeaderCell> cells;
  int32_t left, top, right, bottom;  // tenths
};

struct HeaderModel {
  std::vector<HeaderRow> rows;
  int32_t leaves = 0;
  // The column titles the browser replaced with the leaves' texts.
  std::vector<const char*> keptTitles;
};

int hdrFromLabels(HeaderModel* model, const Panel* panel, int* height);
const char* hdrColumnText(const HeaderModel* model, int column);
void hdrFree(HeaderModel* model);
int32_t hdrMessageSize(const HeaderModel* model);
