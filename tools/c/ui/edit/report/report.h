// The report writer: text reports of a line width and a page length (0:
// no pages) written line by line to the report output stream.  A band is
// an array of fields (typed values at columns of its lines); pages are
// separated by form feeds (none before the first) and begin with the
// header band, whose page-number field may point at the page number.
// Every line, the form feed included, asks brkConfirm first: a confirmed
// break, or a line the stream refuses, is not written and every print
// operation then answers 1 (else 0); the caller ends the report.  A null
// report answers 1 too; repWriteLine writes without one.
//
// repSetStream sets the stream new reports write to (answers the one
// before); repNew answers null while none is set, and also after the
// out-of-memory message.  From repNew to repFree the status line says
// "Выводится отчет ... ~CtrlBrk~ Прервать".
//
// Fields are converted by valToText (type, width, precision).  A text
// field (type 7) with a non-zero precision is wrapped over as many lines
// as its width needs, breaking after the last blank that fits.  A value
// wider than its field shows its first width - 1 characters and '*'; a
// field reaching past the line is cut at the line's end.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ui/engine/statline.h"

inline constexpr uint8_t kRepText = 7;

struct RepField {
  uint8_t type;
  const void* value;
  int32_t precision;  // of the conversion; non-zero wraps a text field
  int16_t column;
  int16_t line;  // inside the band, from 0
  int16_t width;
  int16_t lines;  // taken, computed while printing
  char** pieces;  // the wrapped lines, while printing
};

struct RepBand {
  RepField* fields;
  uint8_t fieldCount;
  uint8_t blankAfter;
  uint8_t centre;
  int16_t height;  // computed
  int32_t active;
  int32_t currentLine;
};

struct Report {
  int width;
  int pageLength;
  RepBand* header;
  int pageNumber;
  int linesOnPage;
  char* line;  // width characters, LF, NUL
  StatLineRow* savedStatus;
  FILE* stream;
  bool broken;  // a confirmed break or a refused line
};

FILE* repSetStream(FILE* stream);
// pageField: the header field made to show the page number (an int; give
// it type 1), or below 0 for none.
Report* repNew(int width, int pageLength, RepBand* header, int pageField);
void repFree(Report* report);

int repNewPage(Report* report);
int repPrintBand(Report* report, RepBand* band);
// One line made of the current lines of the active bands side by side;
// 1 for no bands.  The caller repeats while repBandActive says any is.
int repPrintBands(Report* report, RepBand* bands, int count);
void repBandSetActive(RepBand* band, bool on);
bool repBandActive(const RepBand* band);
int repPrintWrapped(const char* text, Report* report, RepBand* band);
// The band's fields run together (each in its width and a blank) as one
// wrapped text; a text field holding exactly "|" ends a paragraph.
int repPrintBandText(Report* report, RepBand* band);
int repWriteLine(Report* report, FILE* stream, const char* text);
int repBlankLine(Report* report);

// Helpers: a line of width blanks, LF and NUL (std::free it); a text or a
// value placed at a column of a line (the column after it answered); a
// line's text centred; blanks collapsed in place (the count removed).
char* repAllocLine(int width);
int repPutText(char* line, int column, const char* text, int width);
int repPutValue(char* line, int column, const void* value, int width, int precision, int type);
void repCentre(char* line);
int repCollapseBlanks(char* text);
