/*
 * Sends a window's text or a named file to the print device as one job: banner, start sequence,
 * text, then a closing line end or form feed. Bytes written here go through one output object that
 * remembers the first refusal, so later steps can simply try to write and the result is judged
 * once at the end. An installed external procedure may take over the text part and writes to the
 * same open device. The device is closed before an error in the job is reported.
 */
#include "edit/print/edprint.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/apparams.h"
#include "console/msgbox.h"
#include "core/codepage.h"
#include "core/ktexception.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/win/editwin.h"
#include "files/fssysname.h"
#include "money/cp866lit.h"
#include "textfile/unifile.h"
#include "ui/dialog/printout.h"
#include "ui/run/runstate.h"

namespace {

constexpr auto kOpenError = cp866Lit("Ошибка открытия файла|%s");
constexpr auto kWriteError = cp866Lit("Ошибка записи файла|%s");
constexpr auto kAskPrint = cp866Lit("Напечатать отчёт?");
constexpr uint32_t kAskBeforePrinting = 2;
constexpr int kCr = '\r', kLf = '\n', kFf = '\f';

struct ControlName {
  const char* name;
  char byte;
};

constexpr ControlName kControlNames[] = {
    {"<ESC>", 27}, {"<BEL>", 7},  {"<BS>", 8},   {"<HT>", 9},   {"<LF>", 10},
    {"<VT>", 11},  {"<FF>", 12},  {"<CR>", 13},  {"<SO>", 14},  {"<SI>", 15},
    {"<DC1>", 17}, {"<DC2>", 18}, {"<DC3>", 19}, {"<DC4>", 20}, {"<CAN>", 24},
};

EdExternalPrint externalPrint = nullptr;

// The print output: every byte through prnPutc; the first refused one
// makes the whole print a failure.
class Output {
 public:
  explicit Output(FILE* file) : file_(file) {}
  bool put(int byte) {
    // A failure is final: nothing more reaches the device after one refused byte, so the output
    // never continues with a gap.
    if (failed_) return false;
    failed_ = prnPutc(file_, byte & 0xFF) != 0;
    return !failed_;
  }
  bool put(std::string_view bytes) {
    for (const char c : bytes)
      if (!put(static_cast<unsigned char>(c))) return false;
    return true;
  }
  bool failed() const { return failed_; }
  void fail() { failed_ = true; }
  FILE* file() const { return file_; }

 private:
  FILE* file_;
  bool failed_ = false;
};

std::string bannerPath(const PrintSettings& s) {
  std::string path = s.bannerFolder;
  // A separator is added only when the folder lacks one; an empty folder leaves the bare name, not
  // a path from the root.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + s.bannerName;
}

// The banner's bytes as they stand; a banner that does not open is left out.
bool sendBanner(const PrintSettings& s, Output& out) {
  if (!*s.bannerName) return true;
  FILE* banner = nullptr;
  try {
    // Converting the name may throw as well; that counts as a banner that does not open, and
    // printing goes on.
    banner = std::fopen(fsToSysName(bannerPath(s).c_str()).c_str(), "rb");
  } catch (const KTException&) {
    banner = nullptr;
  }
  if (!banner) return true;
  // The int keeps byte 255 apart from EOF, so a binary banner is sent whole.
  for (int c; (c = std::fgetc(banner)) != EOF;)
    if (!out.put(c)) break;
  std::fclose(banner);
  return !out.failed();
}

// The lines of a window's block or document, walked twice when copies go
// side by side: once for the longest line, once to print.
struct LinePrint {
  Output* out = nullptr;
  uint32_t codePage = 0;
  int copies = 1;
  int32_t longest = 0;
  int32_t printed = 0;
  std::string line;
};

// Works on a copy, so the conversion from the OEM page to the document's page leaves the walk's
// shared buffer as it was.
void convertedLine(LinePrint* p, const DocLineWalk* walk) {
  p->line.assign(docLineBuf, static_cast<size_t>(walk->length));
  docConvertBytes(cpKtOem, p->codePage, p->line.data(), static_cast<int32_t>(p->line.size()));
}

int measureLine(DocLineWalk* walk) {
  auto* p = static_cast<LinePrint*>(walk->user);
  p->longest = std::max(p->longest, walk->length);
  return 0;
}

int printLine(DocLineWalk* walk) {
  auto* p = static_cast<LinePrint*>(walk->user);
  convertedLine(p, walk);
  Output& out = *p->out;
  // The line end goes before every line but the first, so the text ends without one; edPrint
  // decides what closes it.
  if (p->printed++ > 0 && !(out.put(kCr) && out.put(kLf))) return 1;
  // A line that starts with a form feed is sent once, as repeating it across would eject a page
  // for each copy.
  if (p->copies <= 1 || (!p->line.empty() && p->line[0] == kFf)) return out.put(p->line) ? 0 : 1;
  std::string slot = p->line;
  // With a longest line of 5 and 3 copies, "ab" prints as "ab   :ab   :ab": the padded slot goes
  // out copies - 1 times and the last copy stays unpadded. Taking the larger length means a line
  // is never cut.
  slot.resize(static_cast<size_t>(std::max<int32_t>(p->longest, walk->length)), ' ');
  slot += ':';
  for (int k = 0; k + 1 < p->copies; ++k)
    if (!out.put(slot)) return 1;
  return out.put(p->line) ? 0 : 1;
}

// The window's lines; true when the text was a block.
bool sendWindow(EditWindow* w, const PrintSettings& s, Output& out) {
  TextDoc* doc = w->document;
  if (!doc) return false;
  // The position including its virtual part, kept so that docGoto can put the cursor back after
  // the walks.
  const int32_t line = doc->line + doc->virtualLines, column = doc->column + doc->virtualColumns;
  const bool block = doc->blockMode != kBlockNone;
  const int flags = block ? kWalkBlock : kWalkFromStart;
  LinePrint print;
  print.out = &out;
  print.codePage = doc->codePage;
  print.copies = std::max<int>(s.copiesAcross, 1);
  DocLineWalk walk{};
  walk.user = &print;
  // Only side-by-side copies need the longest line, so a single copy saves this pass.
  if (print.copies > 1) docForEachLine(doc, measureLine, &walk, flags);
  // The second pass starts from a cleared walk, so nothing left by measuring carries over; the
  // print state with the longest line is kept.
  walk = DocLineWalk{};
  walk.user = &print;
  docForEachLine(doc, printLine, &walk, flags);
  docGoto(doc, line, column);
  return block;
}

// A named file as text in the encoding of the application parameters.
bool sendFile(const char* name, Output& out) {
  TUniFile reader(appParamTxtEncodeIn(), cpKtOem, ufEolCrLf);
  bool opened = false;
  try {
    opened = reader.open(name, ufRead, false, 0, nullptr);
  } catch (const KTException&) {
    opened = false;
  }
  if (!opened) return false;
  for (unsigned char c; reader.getChar(c);)
    if (!out.put(c)) break;
  const bool readFailed = reader.error();
  reader.closeFile();
  return !readFailed;
}

}  // namespace

// Replaces each control name by its single byte, so "<ESC>E" becomes the two bytes 27 and 'E'.
// Names match by exact case, and text in brackets that is not in the table stays as it is. Null
// gives an empty string.
std::string edPrintInitBytes(const char* sequence) {
  std::string bytes = sequence ? sequence : "";
  for (const ControlName& c : kControlNames) {
    const size_t length = std::strlen(c.name);
    // The search resumes just after the byte put in, as the rest of the string has moved up behind
    // it.
    for (size_t at = bytes.find(c.name); at != std::string::npos; at = bytes.find(c.name, at + 1))
      bytes.replace(at, length, 1, c.byte);
  }
  return bytes;
}

EdExternalPrint edSetExternalPrint(EdExternalPrint procedure) {
  return std::exchange(externalPrint, procedure);
}

// Answers 0 when the whole job went out and -1 after showing a message. Without settings in the
// request the common print settings apply.
int edPrint(const EdPrintRequest& r) {
  const PrintSettings& s = r.settings ? *r.settings : printSettings();
  FILE* file = prnOpen(s.device);
  if (!file) {
    msgBoxf(1, kOpenError.data(), s.device);
    return -1;
  }
  if (r.window) r.window->notify(r.window, kEdwNotePrinting, nullptr);
  Output out(file);
  // The window's document wins over a given name; the pointer borrows its string, and is used for
  // the external procedure and the message.
  const char* fileName = r.window && r.window->document ? r.window->document->fileName.c_str()
                                                        : (r.fileName ? r.fileName : "");
  bool block = false, unreadable = false;
  if (sendBanner(s, out) && out.put(edPrintInitBytes(s.initSequence))) {
    if (r.external && externalPrint) {
      if (externalPrint(fileName, file, s.externalArgument) < 0) out.fail();
    } else if (r.window) {
      block = sendWindow(r.window, s, out);
    } else {
      // Blames the source only when the device took everything, so that a device error is reported
      // as a write error.
      unreadable = !sendFile(fileName, out) && !out.failed();
    }
  }
  // A block always gets an ending, other text only when a form feed is set: CR FF with the
  // setting, else CR LF. External printing leaves block false, so only the setting counts there.
  if (!out.failed() && !unreadable && (block || s.formFeed)) {
    const char ending[] = {static_cast<char>(kCr), static_cast<char>(s.formFeed ? kFf : kLf)};
    out.put(std::string_view(ending, 2));
  }
  // Closing happens on every path once the device is open, and a failed close counts as a write
  // error even if each byte was accepted.
  const bool closed = prnClose(file) == 0;
  if (unreadable) {
    msgBoxf(1, kOpenError.data(), fileName);
    return -1;
  }
  if (out.failed() || !closed) {
    msgBoxf(1, kWriteError.data(), s.device);
    return -1;
  }
  return 0;
}

int edPrintWindow(EditWindow* window, const PrintSettings* settings, int key) {
  // With the option set, any answer but 1 cancels, and the caller gets the same -1 as for a failed
  // print.
  if ((uiGetOptionFlags() & kAskBeforePrinting) && msgAsk(kAskPrint.data(), 1, -1, -1) != 1)
    return -1;
  return edPrint({settings, window, nullptr, key == kEdPrintExternalKey});
}

int edPrintFile(const char* name, bool external) {
  return edPrint({&printSettings(), nullptr, name, external});
}
