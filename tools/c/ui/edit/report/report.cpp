/*
 * Builds text reports one line at a time in a buffer owned by the report and writes them to a
 * stream, counting the lines of each page. A band is measured first, which wraps its long texts;
 * its fields are then placed into the blanked buffer line by line, and the wrapped pieces are
 * freed at the end. All writing goes through repWriteLine, which marks the report as broken at the
 * first refusal, so later calls stop at once. When a band would not fit, repNewPage prints the
 * header through the same path with page breaks turned off.
 */
#include "edit/report/report.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "ui/app/appbreak.h"
#include "ui/dialog/cwinlines.h"
#include "ui/field/valtotext.h"

namespace {

constexpr auto kStatus = cp866Lit("Выводится отчет ... ~CtrlBrk~ Прервать");

// Each report copies this pointer in repNew, so changing it later does not redirect a report
// already begun.
FILE* reportStream = nullptr;

// A missing report counts as broken off: nothing can be written to it.
bool isBroken(const Report* r) { return !r || r->broken; }

// The mark stays for the report's life; the 1 lets callers return this call's answer directly.
int breakOff(Report* r) {
  if (r) r->broken = true;
  return 1;
}

bool paged(const Report* r) { return r->pageLength > 0; }

bool wraps(const RepField& f) { return f.type == kRepText && f.precision != 0; }

const char* textOf(const RepField& f) { return f.value ? static_cast<const char*>(f.value) : ""; }

// Every piece of a text wrapped to the width, however many: the splitter
// gives at most a screenful of pieces a call, so the rest is split again.
char** wrapText(const char* text, int width, int* count) {
  std::vector<char*> all;
  const char* p = text ? text : "";
  while (*p && width > 0) {
    int n = 0;
    char** pieces = cwinSplitText(p, width, 0, &n);
    if (!pieces || n == 0) {
      std::free(pieces);
      break;
    }
    for (int i = 0; i < n; ++i) {
      // The text advances by the lengths of the pieces, so this relies on the pieces being
      // consecutive stretches of it, blanks included.
      p += std::strlen(pieces[i]);
      all.push_back(pieces[i]);
    }
    // Only the array goes; the strings now belong to the collected list.
    std::free(pieces);
  }
  // An empty text still yields one empty piece, so a wrapped field takes at least one line.
  if (all.empty()) all.push_back(static_cast<char*>(std::calloc(1, 1)));
  auto** out = static_cast<char**>(std::malloc(all.size() * sizeof(char*)));
  if (!out) {
    for (char* piece : all) std::free(piece);
    *count = 0;
    return nullptr;
  }
  std::copy(all.begin(), all.end(), out);
  *count = static_cast<int>(all.size());
  return out;
}

// The fields' lines and the band's height; wrapped texts get their pieces.
void measureBand(RepBand* band) {
  band->height = 0;
  for (int i = 0; i < band->fieldCount; ++i) {
    RepField& f = band->fields[i];
    f.lines = 1;
    f.pieces = nullptr;
    if (wraps(f)) {
      int n = 0;
      f.pieces = wrapText(textOf(f), f.width, &n);
      // lines must match the number of pieces, because freePieces hands it to cwinFreeText as the
      // count.
      f.lines = static_cast<int16_t>(std::max(n, 1));
    }
    band->height = static_cast<int16_t>(std::max<int>(band->height, f.line + f.lines));
  }
}

void freePieces(RepBand* band) {
  for (int i = 0; i < band->fieldCount; ++i) {
    RepField& f = band->fields[i];
    if (f.pieces) cwinFreeText(f.pieces, f.lines);
    f.pieces = nullptr;
  }
}

void clearLine(Report* r) {
  std::memset(r->line, ' ', static_cast<size_t>(r->width));
  r->line[r->width] = '\n';
  r->line[r->width + 1] = '\0';
}

// The field's width, cut at the line's end.
int widthInLine(const Report* r, const RepField& f) {
  if (f.column < 0 || f.column >= r->width) return 0;
  // In a line of 80, a field at column 75 with width 10 gets 5; a longer text then shows four
  // characters and '*'.
  return std::min<int>(f.width, r->width - f.column);
}

void placeText(Report* r, const RepField& f, const char* text) {
  const int width = widthInLine(r, f);
  if (width > 0) repPutText(r->line, f.column, text, width);
}

// Places the part of the field that falls on line i of its band.
void placeField(Report* r, const RepField& f, int i) {
  if (wraps(f)) {
    if (f.pieces && i >= f.line && i < f.line + f.lines) placeText(r, f, f.pieces[i - f.line]);
    return;
  }
  if (i != f.line) return;
  if (f.type == kRepText) {
    placeText(r, f, textOf(f));
    return;
  }
  const int width = widthInLine(r, f);
  if (width > 0) repPutValue(r->line, f.column, f.value, width, f.precision, f.type);
}

int writeCounted(Report* r) {
  // The form feed goes straight to repWriteLine and is not counted as a line of the page.
  ++r->linesOnPage;
  return repWriteLine(r, r->stream, r->line);
}

int blankLines(Report* r, int n) {
  for (int i = 0; i < n; ++i)
    if (repBlankLine(r)) return 1;
  return 0;
}

// mayBreakPage is false for the header, otherwise a header taller than the page would start new
// pages without end.
int printBand(Report* r, RepBand* band, bool mayBreakPage) {
  if (isBroken(r)) return 1;
  measureBand(band);
  int answer = 0;
  // With 60 lines a page and 58 used, a band of 2 still fits and one of 3 moves to a new page. A
  // band taller than a page is not split and runs past the page length.
  if (mayBreakPage && paged(r) && r->linesOnPage + band->height > r->pageLength)
    answer = repNewPage(r);
  for (int i = 0; i < band->height && !answer; ++i) {
    clearLine(r);
    for (int k = 0; k < band->fieldCount; ++k) placeField(r, band->fields[k], i);
    if (band->centre) repCentre(r->line);
    answer = writeCounted(r);
  }
  if (!answer) {
    int blanks = band->blankAfter;
    // Trailing blanks stop at the page end: with 59 of 60 lines used, blankAfter 3 writes one. The
    // lower bound 0 covers a band that already ran over.
    if (paged(r)) blanks = std::max(0, std::min(blanks, r->pageLength - r->linesOnPage));
    answer = blankLines(r, blanks);
  }
  freePieces(band);
  return answer;
}

}  // namespace

FILE* repSetStream(FILE* stream) { return std::exchange(reportStream, stream); }

char* repAllocLine(int width) {
  if (width < 0) width = 0;
  auto* line = static_cast<char*>(std::malloc(static_cast<size_t>(width) + 2));
  if (!line) return nullptr;
  std::memset(line, ' ', static_cast<size_t>(width));
  line[width] = '\n';
  line[width + 1] = '\0';
  return line;
}

Report* repNew(int width, int pageLength, RepBand* header, int pageField) {
  if (!reportStream || width < 0) return nullptr;
  auto* r = new (std::nothrow) Report{};
  char* line = r ? repAllocLine(width) : nullptr;
  if (!line) {
    delete r;
    uiOutOfMemory();
    return nullptr;
  }
  r->width = width;
  r->pageLength = std::max(pageLength, 0);
  r->header = header;
  r->line = line;
  r->stream = reportStream;
  // The counter starts beyond the page, so the first band calls repNewPage, which makes the page
  // number 1 and prints the header.
  r->linesOnPage = r->pageLength + 1;
  r->savedStatus = statLinePush(kStatus.data());
  // The field borrows the address of the counter inside the report, so each header shows the
  // current number; the pointer is valid only until repFree.
  if (header && pageField >= 0 && pageField < header->fieldCount)
    header->fields[pageField].value = &r->pageNumber;
  return r;
}

// The stream and the header band are left alone; they belong to the caller.
void repFree(Report* report) {
  if (!report) return;
  std::free(report->line);
  statLinePop(report->savedStatus);
  delete report;
}

int repWriteLine(Report* report, FILE* stream, const char* text) {
  // Tested before brkConfirm, so the user is not asked again once the report is broken.
  if (report && report->broken) return 1;
  if (brkConfirm()) return breakOff(report);
  if (!stream || std::fputs(text ? text : "", stream) < 0) return breakOff(report);
  return 0;
}

// Overwrites the report's shared line buffer, so it must not be called between composing a line
// and writing it.
int repBlankLine(Report* r) {
  if (isBroken(r)) return 1;
  clearLine(r);
  return writeCounted(r);
}

int repNewPage(Report* r) {
  if (isBroken(r)) return 1;
  if (!paged(r)) return 0;
  // The counter and the page number are set before the header is printed, so the header's lines
  // count towards the page and show the new number.
  r->linesOnPage = 0;
  ++r->pageNumber;
  if (r->pageNumber > 1 && repWriteLine(r, r->stream, "\f")) return 1;
  return r->header ? printBand(r, r->header, false) : 0;
}

int repPrintBand(Report* r, RepBand* band) { return printBand(r, band, true); }

void repBandSetActive(RepBand* band, bool on) {
  band->active = on;
  if (on) band->currentLine = 0;
}

bool repBandActive(const RepBand* band) { return band->active != 0; }

// Each call remeasures the bands and prints one line; currentLine carries the progress between
// calls, so the field values must stay unchanged until the bands finish. With no band active it
// still writes a blank line, so check repBandActive first.
int repPrintBands(Report* r, RepBand* bands, int count) {
  if (count <= 0) return 1;
  if (isBroken(r)) return 1;
  int blanks = 0, height = 0;
  bool starting = true;
  for (int b = 0; b < count; ++b) {
    measureBand(&bands[b]);
    // The largest blankAfter and height count over all bands, inactive ones too. However large
    // blankAfter is, one blank line is written.
    blanks = std::max<int>(blanks, bands[b].blankAfter);
    height = std::max<int>(height, bands[b].height);
    if (bands[b].active && bands[b].currentLine != 0) starting = false;
  }
  // Page breaks and the blank line come before the bands' first line only:
  // a band is never split across pages because its later lines are counted.
  int answer = 0;
  if (starting && paged(r) && r->linesOnPage + blanks + height > r->pageLength)
    answer = repNewPage(r);
  if (!answer && starting && blanks) answer = repBlankLine(r);
  if (!answer) {
    clearLine(r);
    for (int b = 0; b < count; ++b) {
      RepBand& band = bands[b];
      if (!band.active) continue;
      if (band.fieldCount == 0) {
        band.active = 0;
        continue;
      }
      for (int k = 0; k < band.fieldCount; ++k) placeField(r, band.fields[k], band.currentLine);
      if (band.currentLine >= band.height - 1) {
        band.active = 0;
        band.currentLine = 0;
      } else {
        ++band.currentLine;
      }
    }
    answer = writeCounted(r);
  }
  for (int b = 0; b < count; ++b) freePieces(&bands[b]);
  return answer;
}

int repPrintWrapped(const char* text, Report* r, RepBand* band) {
  if (isBroken(r)) return 1;
  // A copy is needed because collapsing works in place; the resize then drops the stale tail
  // behind the new NUL.
  std::string copy = text ? text : "";
  repCollapseBlanks(copy.data());
  copy.resize(std::strlen(copy.c_str()));
  int n = 0;
  char** pieces = wrapText(copy.c_str(), r->width, &n);
  if (!pieces) return 1;
  const int blanks = band ? band->blankAfter : 0;
  int answer = 0;
  // The whole paragraph moves to a new page when it does not fit in the rest of this one. Here
  // blankAfter asks for a blank line before the text, not after it.
  if (paged(r) && blanks + r->linesOnPage + n > r->pageLength) answer = repNewPage(r);
  if (!answer && blanks) answer = repBlankLine(r);
  for (int i = 0; i < n && !answer; ++i) {
    clearLine(r);
    if (r->width > 0) repPutText(r->line, 0, pieces[i], r->width);
    answer = writeCounted(r);
  }
  cwinFreeText(pieces, n);
  return answer;
}

int repPrintBandText(Report* r, RepBand* band) {
  if (isBroken(r)) return 1;
  size_t size = 1;
  for (int i = 0; i < band->fieldCount; ++i)
    size += static_cast<size_t>(std::max<int>(band->fields[i].width, 0)) + 1;
  std::string collected;
  collected.reserve(size);
  int answer = 0;
  for (int i = 0; i < band->fieldCount && !answer; ++i) {
    const RepField& f = band->fields[i];
    if (f.type == kRepText && std::strcmp(textOf(f), "|") == 0) {
      // A separator with nothing collected prints one empty line.
      answer = repPrintWrapped(collected.c_str(), r, band);
      collected.clear();
      continue;
    }
    const int width = std::max<int>(f.width, 0);
    std::string cell(static_cast<size_t>(width), ' ');
    if (width > 0) {
      if (f.type == kRepText)
        repPutText(cell.data(), 0, textOf(f), width);
      else
        repPutValue(cell.data(), 0, f.value, width, f.precision, f.type);
    }
    // The padding of the cells is collapsed again by repPrintWrapped, so a field's width acts here
    // as a limit on its text.
    collected += cell;
    collected += ' ';
  }
  if (!answer && !collected.empty()) answer = repPrintWrapped(collected.c_str(), r, band);
  return answer;
}

// Writes neither LF nor NUL and checks no line end; the caller must keep column + width inside the
// line. At width 5 "abcde" stays whole and "abcdef" becomes "abcd*".
int repPutText(char* line, int column, const char* text, int width) {
  if (width <= 0) return column + width;
  const char* t = text ? text : "";
  const size_t length = std::strlen(t);
  const size_t w = static_cast<size_t>(width);
  char* at = line + column;
  if (length > w) {
    std::memcpy(at, t, w - 1);
    at[w - 1] = '*';
  } else {
    std::memcpy(at, t, length);
    std::memset(at + length, ' ', w - length);
  }
  return column + width;
}

int repPutValue(char* line, int column, const void* value, int width, int precision, int type) {
  // A null value leaves the field blank; the converted text is freed here.
  char* text = value ? valToText(value, width, precision, type, nullptr, 0, 0) : nullptr;
  const int next = repPutText(line, column, text ? text : "", width);
  std::free(text);
  return next;
}

void repCentre(char* line) {
  size_t length = std::strlen(line);
  const bool lf = length && line[length - 1] == '\n';
  const size_t textEnd = lf ? length - 1 : length;
  size_t first = 0, last = textEnd;
  while (first < textEnd && line[first] == ' ') ++first;
  while (last > first && line[last - 1] == ' ') --last;
  const size_t n = last - first;
  if (n == 0 || n >= textEnd) return;
  // length includes the LF, so an odd blank goes to the left: 3 characters in 10 columns with LF
  // start at (11 - 3) / 2 = 4.
  const size_t start = (length - n) / 2;
  // Copied first because the fill below overwrites the source.
  std::string text(line + first, n);
  std::memset(line, ' ', textEnd);
  std::memcpy(line + std::min(start, textEnd - n), text.data(), n);
}

// Leading blanks vanish and each later run shrinks to one, a trailing run included: "  a   b "
// becomes "a b " and answers 4.
int repCollapseBlanks(char* text) {
  if (!text) return 0;
  char* out = text;
  const char* in = text;
  while (*in == ' ') ++in;
  while (*in) {
    if (*in == ' ' && out > text && out[-1] == ' ') {
      ++in;
      continue;
    }
    *out++ = *in++;
  }
  const int removed = static_cast<int>(in - out);
  *out = '\0';
  return removed;
}
