// The editor front end (edfront.h): notifications, the status row, the
// panes' layout and the front-end keys.
#include "edit/front/edfront.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/fieldtype.h"
#include "edit/doc/docedit.h"
#include "edit/doc/docsearch.h"
#include "edit/front/edfnames.h"
#include "edit/print/edprint.h"
#include "edit/print/edprintmodes.h"
#include "edit/win/edwedit.h"
#include "edit/win/edwkeys.h"
#include "files/fsapi.h"
#include "money/cp866lit.h"
#include "ui/app/appexit.h"
#include "ui/app/printsettings.h"
#include "ui/app/tracehotkey.h"
#include "ui/con/conframe.h"
#include "ui/con/coninput.h"
#include "ui/con/conoutput.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/data/choose/filechooser.h"
#include "ui/dialog/inputbox.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/paneldraw.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/statline.h"
#include "ui/hostseam.h"
#include "ui/notify/notify.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelmut.h"
#include "ui/panel/panelnew.h"
#include "ui/run/runstate.h"

namespace {

constexpr auto kKeyHelp =
    cp866Lit(" ~F2~ Блок  ~F3~ Позиция  ~F4~ Поиск  ~F7~ Печать  ~F10~ Меню  ~ESC~ Выход");
constexpr auto kView = cp866Lit("Просмотр");
constexpr auto kEdit = cp866Lit("Редактор");
constexpr auto kNewFile = cp866Lit("Новый файл");
constexpr auto kProcessing = cp866Lit("Обрабатывается строка %ld");
constexpr auto kAskLine = cp866Lit("Введите номер строки");
constexpr auto kAskSearch = cp866Lit("Введите строку для поиска");
constexpr auto kAskReplacement = cp866Lit("Введите строку для замены");
constexpr auto kNotFound = cp866Lit("Строка не найдена");
constexpr auto kNoSearch = cp866Lit("Нет строки для поиска");
constexpr auto kUnchanged = cp866Lit("Изменений не было");
constexpr auto kAskSave = cp866Lit("Сохранить %s ?");
constexpr auto kLineCut = cp866Lit("Строка удалена в карман");
constexpr auto kBlockCut = cp866Lit("Блок удален в карман");
constexpr auto kLineCopied = cp866Lit("Строка скопирована в карман");
constexpr auto kBlockCopied = cp866Lit("Блок скопирован в карман");
constexpr auto kBlockDeleted = cp866Lit("Блок удален");
constexpr auto kBlockPasted = cp866Lit("Блок вставлен из кармана");
constexpr auto kAskReplace = cp866Lit("Заменить ?");
constexpr auto kReplaced = cp866Lit("Выполнено %d замен");
constexpr auto kUndone = cp866Lit("Изменение отменено");
constexpr auto kReadError = cp866Lit("Ошибка чтения файла %s, нажмите ~ESC~");
constexpr auto kPrintStopped = cp866Lit("Печать прервана");
constexpr auto kPrintDone = cp866Lit("Печать закончена");
constexpr auto kPrinting = cp866Lit("Печатаю ...");
constexpr auto kAskOverwrite = cp866Lit("Файл %s существует.Перезаписать ?");
constexpr auto kNotWritable = cp866Lit("Невозможно открыть файл на запись");
constexpr auto kChangedOnDisk = cp866Lit("Файл был конкурентно изменен. Повторите операцию.");
constexpr auto kNothingToUndo = cp866Lit("Нечего отменять");
constexpr auto kSaved = cp866Lit("Файл записан");
constexpr auto kSaveFailed = cp866Lit("Ошибка записи файла %s");
constexpr auto kClipTooBig = cp866Lit("Превышен размер данных для помещения в буфер обмена!");
constexpr auto kWriteErrorBox = cp866Lit("Ошибка (%d) записи файла|%s");
constexpr auto kWriteError = cp866Lit("Ошибка (%d) записи файла %s");
constexpr auto kNewName = cp866Lit("Новое имя файла");

// Drawn from column 4, so the colon falls on column 11, the slash on 17 and the percent sign on
// 22, in the gaps of the fields edfInitStatus places at 5, 12, 19 and 24. Moving a field means
// moving its sign here.
constexpr const char* kStatusLabel = "       :     /    %          ";
// Indexed by encodingOf, so the order is fixed: the four code pages that nextCodePage cycles
// through, then the Unicode encodings.
constexpr const char* kCodePageLabels[] = {" KTOEM  ", " KTANSI ", " LCOEM  ", " LCANSI ",
                                           " UTF-8  ", "UTF-16LE", "UTF-16BE"};

// Keys of the front end.
constexpr int kKeyAltQ = 272, kKeyAltO = 280, kKeyAltP = 281, kKeyAltS = 287, kKeyF7 = 321,
              kKeyF8 = 322, kKeyAltF7 = 366, kKeyAltF9 = 368, kKeyF12 = 390;
constexpr int kMouseLeftDrag = 516, kMouseRightUp = 518, kMouseRightDrag = 519;

// Notification codes the front end treats by name.
constexpr int kNoteLongStart = 0, kNoteTick = 1, kNoteLongEnd = 2, kNoteAskSave = 13,
              kNoteAskSave2 = 29, kNoteSaved = 46, kNoteSaveFailed = 47, kNoteAskName = 52,
              kNoteWriteError = 57;

// Counts long operations and edfKeyHelpPush calls still open; above zero, edfKeyHelpRestore leaves
// the status row alone.
int nesting = 0;
int ticks = 0;
bool statusHeld = false;  // a status text that stays until the next key
bool viewLock = false;
bool hookFlag = false;
int32_t hookSizeLimit = 0;
const EdExternalHook* externalHook = nullptr;

EditorFrame* frameOf(EditWindow* w) { return w ? static_cast<EditorFrame*>(w->owner) : nullptr; }

bool shown() { return appUiMode != 0; }

// The pointer is either the document's own string or a constant, so it must not be kept past a
// change of the file name.
const char* docName(const TextDoc* d) {
  return d && !d->fileName.empty() && !(d->flags & kDocUntitled) ? d->fileName.c_str()
                                                                 : kNewFile.data();
}

// One number for both kinds of text: a Unicode encoding stands for itself, anything below teUtf8
// is told apart by its code page.
int encodingOf(const TextDoc* d) {
  return static_cast<TextEncoding>(d->encoding) >= teUtf8 ? d->encoding : d->codePage;
}

void statusf(const char* format, const char* text, long number) {
  char line[512];
  if (text)
    std::snprintf(line, sizeof line, format, text);
  else
    std::snprintf(line, sizeof line, format, number);
  edfStatus(line);
}

// Callers take 1 as yes and 0 as no; the save and replace questions treat any other answer as Esc.
int question(const char* format, const char* name) {
  char text[512];
  std::snprintf(text, sizeof text, format, name);
  return msgAskHelp(text, 28, 0);
}

// An input window over a text buffer of `size` bytes; true when accepted.
bool askText(const char* prompt, char* buffer, int size, int width) {
  return inputBox(prompt, FT_STRING, buffer, size, width) == kKeyEnter;
}

// The cell is counted from the window's corner and may be negative or beyond its size; mouseInside
// makes that check.
void mouseCell(EditWindow* w, int* row, int* column) {
  int x = 0, y = 0;
  conGetMousePos(&x, &y);
  *row = y - w->top;
  *column = x - w->left;
}

bool mouseInside(EditWindow* w) {
  int row = 0, column = 0;
  mouseCell(w, &row, &column);
  return row >= 0 && row < w->height && column >= 0 && column < w->width;
}

void cursorToMouse(EditWindow* w) {
  int row = 0, column = 0;
  mouseCell(w, &row, &column);
  // A hex window works out the position itself, so the click is passed on as a left press, also
  // when a right drag led here.
  if (w->flags & kEdwHex) {
    edwHandleKey(w, kMouseLeftDown, conGetModFlags());
    return;
  }
  edwPlace(w, w->topLine + row, w->leftColumn + column);
  TextDoc* d = w->document;
  // The block is extended only after edwPlace has moved the cursor, since it has to reach the new
  // position.
  if (d->blockMode && d->marking) docExtendBlock(d);
  edwRedraw(w);
  edwPlaceCursor(w);
  if (w->notify) w->notify(w, kEdwNotePos, nullptr);
}

int blockKind(int modifiers) {
  if (modifiers & kConModCtrl) return kBlockColumns;
  if (modifiers & kConModAlt) return kBlockLines;
  return kBlockStream;
}

// Called before the cursor moves to the mouse: with marking set, the cursorToMouse that follows
// extends the block to the clicked cell. A memory text gets a byte block whatever the modifiers;
// elsewhere Ctrl wins over Alt.
void startBlock(EditWindow* w, int modifiers) {
  TextDoc* d = w->document;
  edwMarkBlock(w, (d->flags & kDocMemory) ? kBlockBytes : blockKind(modifiers), false);
  d->marking = 1;
}

// The code-page step of F8: a Unicode text only shows its label.
void nextCodePage(EditWindow* w) {
  // The pages go round, 3 being followed by 0.
  TextDoc* d = w->document;
  if (static_cast<TextEncoding>(d->encoding) < teUtf8) edwSetCodePage(w, (d->codePage + 1) % 4);
  if (EditorFrame* f = frameOf(w)) edfShowTitle(f, false);
}

// Draws only while the interface is shown and the panel is open, which savedScreen tells. Callers
// may therefore fill the frame's texts at any time and call this without checks.
void redrawFrame(EditorFrame* f) {
  if (f && f->panel && shown() && f->panel->savedScreen) {
    panelDrawLabelsNow(f->panel);
    panelDrawFieldsNow(f->panel);
  }
}

void setMode(EditorFrame* f, bool editor) {
  if (!f) return;
  std::snprintf(f->modeText, sizeof f->modeText, "%s", editor ? kEdit.data() : kView.data());
  redrawFrame(f);
}

// Alt+F9: editor to viewer and back.
void switchMode(EditWindow* w) {
  TextDoc* d = w->document;
  // A memory text keeps its mode, and edSetViewLock bars the switch in both directions.
  if (viewLock || !d || (d->flags & kDocMemory)) return;
  if (d->flags & kDocReadOnly) {
    if (d->lossy) return;  // the decoded copy cannot hold the file's text
    if (edwSetEditable(w, 1) != 0) return;
    if (!d->journal) docNewJournal(d, true);
    setMode(frameOf(w), true);
  } else {
    // Unsaved changes are settled first; Esc or a failed save leaves the window an editor with its
    // journal intact.
    if (!docMayLeaveEdit(w)) return;
    if (edwSetEditable(w, 0) != 0) return;
    // The undo history ends with editing. The pointer must be cleared, since the way back to the
    // editor makes a new journal only when it finds none.
    if (d->journal) docFree(d->journal);
    d->journal = nullptr;
    edwRedraw(w);
    setMode(frameOf(w), false);
  }
}

int askOne(TextDoc* d, void* ask) { return d->notify ? d->notify(d, kDocSaveAsk, ask) : 0; }

// Esc: every open document asked; true when the editor may end.
bool mayEnd() {
  // One DocSaveAsk is handed to each document asked, so a failure counted in it keeps the editor
  // open even when the walk itself answers 0.
  DocSaveAsk ask{};
  return docForEachOpen(askOne, &ask) == 0 && ask.failures == 0;
}

void position(EditWindow* w, EditorFrame* f) {
  TextDoc* d = w->document;
  if (!d) return;
  // The extra 1 keeps an empty text from dividing by zero. The end of a 99-byte text shows as 99 /
  // 100, that is 99%; only a cursor on virtual lines below the text is set to 100 outright.
  const double size = static_cast<double>(docLength(d)) + 1.0;
  if (w->flags & kEdwHex) {
    f->percent = static_cast<int16_t>(std::floor(w->byteOffset / size * 100.0 + 0.5));
    // In hex mode the line field shows the byte offset, and the column keeps its last value.
    f->line = w->byteOffset;
  } else {
    const bool below = d->virtualLines > 0;
    f->percent = below ? int16_t{100}
                       : static_cast<int16_t>(std::floor(d->cursorOffset / size * 100.0 + 0.5));
    f->line = edwLine(d) + 1;
    f->column = static_cast<int16_t>(edwColumn(d) + 1);
  }
  std::snprintf(f->lineText, sizeof f->lineText, "%5d", static_cast<int>(f->line % 100000));
  std::snprintf(f->columnText, sizeof f->columnText, "%-4d", f->column % 10000);
  std::snprintf(f->percentText, sizeof f->percentText, "%3d", f->percent);
  redrawFrame(f);
}

void writeErrorNote(EditWindow* w) {
  TextDoc* d = w->document;
  char text[600];
  std::snprintf(text, sizeof text, kWriteErrorBox.data(), d ? d->saveError : 0, docName(d));
  // The box comes first; the status text set after it is held and stays readable until the next
  // key.
  msgBox(text);
  std::snprintf(text, sizeof text, kWriteError.data(), d ? d->saveError : 0, docName(d));
  edfStatus(text);
}

// The frame of one pane.
void paneFrame(EditorFrame* f, EditWindow* w, bool current) {
  const uint8_t attr = uiColor(f->panel->flags, 0, 0);
  // The current pane gets the other frame style only while its window is active, so it changes
  // when the window is deactivated, as edfSaveAs does around the file chooser.
  const int style = current && (w->flags & kEdwActive) ? 4 : 2;
  // The frame lies one cell outside the window on each side; edfLayout has to leave room for it.
  conDrawFrame(style, attr, w->left - 1, w->top - 1, w->left + w->width, w->top + w->height);
}

void place(EditWindow* w, int left, int top, int width, int height) {
  w->left = left;
  w->top = top;
  edfResize(w, width, height, (w->flags & kEdwReserveRow) != 0);
}

// Installed by edfInitStatus as the panel's resize hook; userData must be the EditorFrame stored
// in the panel there. Only the current pane is resized.
void resizeCurrent(void* userData, int width, int height, int reserveRow) {
  auto* f = static_cast<EditorFrame*>(userData);
  if (f->current) edfResize(f->current, width, height, reserveRow);
}

}  // namespace

// Each push needs its pop, or the key help stays away for good.
void edfKeyHelpPush() { ++nesting; }
void edfKeyHelpPop() {
  if (nesting > 0) --nesting;
}
// Does nothing while an operation is open or a message is held, so it may be called after any
// event.
void edfKeyHelpRestore() {
  if (nesting == 0 && !statusHeld) statLineSetText(kKeyHelp.data());
}
void edfStatus(const char* text) {
  statLineSetText(text);
  // Holds the text against edfKeyHelpRestore until edfStep clears the flag at the next key.
  statusHeld = true;
}

// These setters answer the old value, so a caller can change a setting for a while and put it
// back.
bool edSetViewLock(bool on) { return std::exchange(viewLock, on); }
bool edSetHookFlag(bool on) { return std::exchange(hookFlag, on); }
int32_t edSetHookSizeLimit(int32_t bytes) { return std::exchange(hookSizeLimit, bytes); }
// Only the pointer is kept: the hook must live until another one, or null, replaces it.
const EdExternalHook* edSetHook(const EdExternalHook* hook) {
  return std::exchange(externalHook, hook);
}

// Bit 0 of mode means editing. Viewing prefers the second program name and falls back to the
// first; editing tries them the other way round. The answer is 0 when a hook took the file and -1
// otherwise, which leaves the file to the caller.
int edExternalEdit(const char* file, const char* value, int mode) {
  if (!externalHook) return -1;
  const bool view = !(mode & 1);
  std::string program = view && !edCurrentName2().empty() ? edCurrentName2() : edCurrentName();
  if (program.empty()) program = edCurrentName2();
  // Bit 1 stands for viewing and bit 0 for a hook flag that is off: viewing with the flag off
  // gives 3, editing with it on gives 0.
  const int flags = (view ? 2 : 0) | (hookFlag ? 0 : 1);
  FsStat64 info{};
  // A limit of 0 or less lets any size pass; with a limit set, a file whose size cannot be read
  // counts as too big.
  const bool small =
      hookSizeLimit <= 0 || (fsStat64(file, &info) == 0 && info.size <= hookSizeLimit);
  // The two ways exclude each other: once run is chosen, its refusal ends in -1 and second is not
  // tried.
  if (!program.empty() && (!hostTermAttached() || small || appServerMode())) {
    if (externalHook->run && externalHook->run(flags, program.c_str(), file)) return 0;
  } else if (externalHook->second && externalHook->second(flags, file, value)) {
    return 0;
  }
  return -1;
}

// Answers 1 when editing may end. An unmodified text has nothing to lose, and neither has one
// without a file unless it is untitled, which still needs a name.
int docMayLeaveEdit(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d || !docIsModified(d) || ((d->flags & kDocNoFile) && !(d->flags & kDocUntitled))) return 1;
  // Another window still shows the document, so the changes live on there and no question is
  // needed.
  if (ringNext(&d->windows, ringFirst(&d->windows))) return 1;
  // A window that cannot ask counts as Esc, so changes are not dropped silently.
  const int answer = w->notify ? w->notify(w, kNoteAskSave, nullptr) : kEdfAnswerEsc;
  if (answer == kEdfAnswerNo) return 1;
  if (answer == kEdfAnswerYes) return d->notify && d->notify(d, kDocSaveCode, nullptr) == 0;
  return 0;
}

// The meaning of the answer depends on the code: 0 for a note dealt with, a kEdfAnswer value for a
// question, a zero-based number for a line prompt, and -1 for a cancelled input or an unknown
// code.
int edfNotify(EditWindow* w, int code, const void* arg) {
  EditorFrame* f = frameOf(w);
  TextDoc* d = w ? w->document : nullptr;
  if (code != kNoteTick) edfKeyHelpRestore();
  char line[1024] = "";
  switch (code) {
    case kNoteLongStart:
      ++nesting;
      ticks = 0;
      if (!hostTermAttached()) statusf(kProcessing.data(), nullptr, 1);
      return 0;
    case kNoteTick:
      // Only each hundredth tick reaches the status row, which keeps the display from slowing the
      // operation down.
      if (++ticks >= 100) {
        ticks = 0;
        if (!hostTermAttached())
          statusf(kProcessing.data(), nullptr, arg ? *static_cast<const int32_t*>(arg) : 0);
      }
      return 0;
    case kNoteLongEnd:
      // The count has to fall before the restore, which does nothing while it is above zero.
      if (nesting > 0) --nesting;
      if (!hostTermAttached()) edfKeyHelpRestore();
      return 0;
    case kEdwNotePos:
      if (f) position(w, f);
      return 0;
    case kEdwNoteAskLineRO:
    case kEdwNoteHexGoto:
      // The key that caused the note goes back into the queue, so the input box opened next reads
      // it as its first character.
      if (arg) keyUnget(*static_cast<const int*>(arg));
      [[fallthrough]];
    case kEdwNoteAskLine:
    case kEdwNoteHexFind: {
      int32_t number = 0;
      if (inputBox(kAskLine.data(), FT_INT32, &number, sizeof number, 10) != kKeyEnter) return -1;
      // The user counts lines from 1 and the window from 0: 1 gives 0. An entered 0 gives -1, the
      // same as a cancelled box.
      return number - 1;
    }
    case kEdwNoteAskSearchRO:
      if (arg) keyUnget(*static_cast<const int*>(arg));
      [[fallthrough]];
    case kEdwNoteAskSearch: {
      DocSearch* s = docLastSearch();
      // The box edits the shared search record in place, so it opens with the string entered last
      // and the search finds the new one there.
      return askText(kAskSearch.data(), s->entered, 127, 40) ? 0 : -1;
    }
    case 10:
      msgBox(kNotFound.data());
      return 0;
    case 11:
      msgBox(kNoSearch.data());
      return 0;
    case kEdwNoteUnchanged:
      edfStatus(kUnchanged.data());
      return 0;
    case kNoteAskSave:
    case kNoteAskSave2:
      switch (question(kAskSave.data(), docName(d))) {
        case 1:
          return kEdfAnswerYes;
        case 0:
          return kEdfAnswerNo;
        default:
          return kEdfAnswerEsc;
      }
    case kEdwNoteOverwrite:
      return 0;
    case kEdwNoteLineCut:
      edfStatus(kLineCut.data());
      return 0;
    case kEdwNoteBlockCut:
      edfStatus(kBlockCut.data());
      return 0;
    case kEdwNoteLineCopied:
      edfStatus(kLineCopied.data());
      return 0;
    case kEdwNoteBlockCopied:
      edfStatus(kBlockCopied.data());
      return 0;
    case kEdwNoteBlockDeleted:
      edfStatus(kBlockDeleted.data());
      return 0;
    case kEdwNoteBlockPasted:
      edfStatus(kBlockPasted.data());
      return 0;
    case kEdwNoteAskReplace: {
      DocSearch* s = docLastSearch();
      // Cancelling the first box skips the second, and either cancel answers -1.
      return askText(kAskSearch.data(), s->entered, 127, 40) &&
                     askText(kAskReplacement.data(), s->replacementEntered, 127, 40)
                 ? 0
                 : -1;
    }
    case kDocAskReplace:
      switch (question("%s", kAskReplace.data())) {
        case 1:
          return kEdfAnswerReplace;
        case 0:
          return kEdfAnswerNo;
        default:
          return kEdfAnswerEsc;
      }
    case 27:
      statusf(kReplaced.data(), nullptr, arg ? *static_cast<const int*>(arg) : 0);
      return 0;
    case kEdwNoteUndone:
      edfStatus(kUndone.data());
      return 0;
    case kEdwNoteOpenFailed:
      statusf(kReadError.data(), docName(d), 0);
      return 0;
    case kEdwNoteNewFile:
      edfStatus(kNewFile.data());
      return 0;
    case 35:
      edfStatus(kPrintStopped.data());
      return 0;
    case 36:
      edfStatus(kPrintDone.data());
      return 0;
    case 37:
      edfStatus(kPrinting.data());
      return 0;
    case kEdwNoteAskOverwriteFile:
      // Esc counts as No here: only a clear yes overwrites the file.
      return question(kAskOverwrite.data(), arg ? static_cast<const char*>(arg) : docName(d)) == 1
                 ? kEdfAnswerReplace
                 : kEdfAnswerNo;
    case kEdwNoteNotWritable:
      edfStatus(kNotWritable.data());
      return 0;
    case kEdwNoteChangedOnDisk:
      msgBox(kChangedOnDisk.data());
      return 0;
    case kEdwNoteNothingToUndo:
      edfStatus(kNothingToUndo.data());
      return 0;
    case kNoteSaved:
      edfStatus(kSaved.data());
      return 0;
    case kNoteSaveFailed:
      std::snprintf(line, sizeof line, kSaveFailed.data(), docName(d));
      edfStatus(line);
      return 0;
    case kNoteAskName: {
      const int saved = edfSaveAs(w);
      // The layout is redone even when no file was saved.
      if (f) edfLayout(f);
      return saved ? 0 : -1;
    }
    case kEdwNoteActivated:
    case kEdwNoteDeactivated:
      if (f) edfLayout(f);
      return 0;
    case 56:
      edfStatus(kClipTooBig.data());
      return 0;
    case kNoteWriteError:
      writeErrorNote(w);
      return 0;
    default:
      return -1;
  }
}

Panel* edfNewPanel(uint32_t flags, int x1, int y1, int x2, int y2, uint32_t helpId) {
  return panelNew(flags, 5, 1, x1, y1, x2, y2, helpId, kNoField, 0);
}

int edfInitStatus(EditorFrame* f, const char* title, int row, int modeFlags) {
  Panel* p = f->panel;
  f->percent = f->column = 0;
  f->line = 0;
  std::snprintf(f->lineText, sizeof f->lineText, "%5s", "");
  std::snprintf(f->columnText, sizeof f->columnText, "%4s", "");
  std::snprintf(f->percentText, sizeof f->percentText, "%3s", "");
  std::snprintf(f->labelText, sizeof f->labelText, "%s", kCodePageLabels[0]);
  std::snprintf(f->title, sizeof f->title, "%s", title ? title : "");
  // The frame is reachable through the panel, and the panel's title and fields point into its
  // buffers. It must therefore not move or go away before edfDoneStatus; later updates just
  // rewrite the buffers and redraw.
  p->userData = reinterpret_cast<intptr_t>(f);
  p->title = f->title;
  p->style |= kStyleEditorWindow;
  panelEditorResizeHook = resizeCurrent;
  if (!p->resourceName || !*p->resourceName) {
    static char viewName[] = "$VIEW$";
    p->resourceName = viewName;
  }
  std::snprintf(f->modeText, sizeof f->modeText, "%s",
                (modeFlags & 1) ? kEdit.data() : kView.data());
  // The label and fields are added only to a panel without labels, so a panel set up before does
  // not get them twice.
  if (shown() && p->labelCount == 0) {
    panelAddLabel(p, 0, kStatusLabel, 4, row);
    struct {
      char* text;
      int x, width;
    } const fields[] = {{f->lineText, 5, 5},
                        {f->columnText, 12, 4},
                        {f->percentText, 19, 3},
                        {f->modeText, 24, 8},
                        {f->labelText, 35, 8}};
    for (const auto& s : fields) {
      PanelField* field = panelAddField(p, kFieldItem, 0, FT_STRING, s.text,
                                        static_cast<int32_t>(std::strlen(s.text)) + 4, s.x, row,
                                        s.width, 1, kNoField, kNoField, kNoField, kNoField, 0);
      // By their first texts the fields would get 7 (percent, 3 + 4) to 12 (mode, 8 + 4); all are
      // given the largest.
      if (field) field->length = 12;
    }
  }
  // A failed opening leaves savedRow untouched. As edfDoneStatus restores and deletes whatever it
  // holds, the frame must come in with a null there.
  if (panelOpen(p, 1) != 0) return -1;
  f->savedRow = new StatLineRow;
  statLineSave(static_cast<StatLineRow*>(f->savedRow));
  return 0;
}

// Undoes edfInitStatus: the status row is put back and freed, then the panel is closed if it is
// open, and freed. Both pointers are cleared, so a second call does nothing.
void edfDoneStatus(EditorFrame* f) {
  auto* row = static_cast<StatLineRow*>(f->savedRow);
  if (row) statLineRestore(row);
  delete row;
  f->savedRow = nullptr;
  if (f->panel) {
    if (f->panel->savedScreen) panelClose(f->panel);
    panelFree(f->panel);
  }
  f->panel = nullptr;
}

void edfShowTitle(EditorFrame* f, bool whole) {
  if (!f->panel) return;
  Panel* p = f->panel;
  EditWindow* w = f->current ? f->current : f->first;
  TextDoc* d = w ? w->document : nullptr;
  // The buffers are filled before the check for a visible panel, so the texts are right when it is
  // drawn later.
  std::snprintf(f->title, sizeof f->title, "%s", docName(d));
  if (d) std::snprintf(f->labelText, sizeof f->labelText, "%s", kCodePageLabels[encodingOf(d)]);
  if (!shown() || !p->savedScreen) return;
  const uint8_t attr = uiColor(p->flags, 0, 0);
  if (whole) {
    conDrawFrame((p->flags >> 8) & 0xFF, attr, p->x1, p->y1, p->x2, p->y2);
  } else {
    // Without a full frame only the top edge between the corners is refilled, which wipes the rest
    // of a longer old title.
    const uint8_t* set = conFrameSet((p->flags >> 8) & 0xFF);
    if (set)
      conFillRun(p->x1 + 1, p->y1, p->x2 - p->x1 - 1, static_cast<uint16_t>(attr << 8 | set[5]));
  }
  if (f->first) paneFrame(f, f->first, f->current == f->first);
  if (f->second) paneFrame(f, f->second, f->current == f->second);
  // With x1 = 0 and x2 = 79 the room is 76. A text of 80 bytes loses its first 4, so the end of
  // the path, with the file name, stays visible.
  const int room = p->x2 - p->x1 - 3;
  std::string text = std::string(" ") + f->title + " ";
  if (static_cast<int>(text.size()) > room) text = text.substr(text.size() - room);
  // The old attribute is put back after the title, so later output keeps its colour.
  const uint8_t old = conSetTextAttr(attr);
  conWriteText(p->x1 + (p->x2 - p->x1 + 1 - static_cast<int>(text.size())) / 2, p->y1,
               text.c_str());
  conSetTextAttr(old);
  redrawFrame(f);
}

void edfLayout(EditorFrame* f) {
  if (!shown() || !f->first) return;
  const int cols = conState().cols, rows = conState().rows, height = rows - 4;
  if (!f->second) {
    place(f->first, 1, 2, cols - 2, height);
  } else {
    // The current pane gets about three quarters of the width. With 80 columns and the second
    // current, the first takes columns 1 to 20 and the second 22 to 78; otherwise they take 1 to
    // 57 and 59 to 78. The one free column between them carries the side both frames share.
    const int q = cols / 4;
    if (f->current == f->second) {
      place(f->first, 1, 2, q, height);
      place(f->second, q + 2, 2, cols - q - 3, height);
    } else {
      place(f->first, 1, 2, cols - q - 3, height);
      place(f->second, cols - q - 1, 2, q, height);
    }
  }
  edfShowTitle(f, true);
}

void edfResize(EditWindow* w, int width, int height, int reserveRow) {
  w->width = width;
  w->height = height;
  edwSetReserveRow(w, reserveRow != 0);
  edwRedraw(w);
}

// Answers 1 only when the file was written; a cancelled choice, an empty name and a failed write
// answer 0, the last after a kNoteWriteError note.
int edfSaveAs(EditWindow* w) {
  TextDoc* d = w->document;
  if (!d) return 0;
  char name[260] = "";
  if (!(d->flags & kDocUntitled)) std::snprintf(name, sizeof name, "%s", d->fileName.c_str());
  const bool active = w->flags & kEdwActive;
  // The window gives up its active state while the chooser runs and gets it back before the result
  // is looked at, so a cancel leaves it active too.
  if (active) edwActivate(w, false);
  const bool accepted = fileSelChoose(kNewName.data(), name, *name ? name : "*.*") == 0;
  if (active) edwActivate(w, true);
  if (!accepted || !*name) return 0;
  if (edwSaveAs(w, name, encodingOf(d)) != 0) {
    if (w->notify) w->notify(w, kNoteWriteError, nullptr);
    return 0;
  }
  edwRedraw(w);
  if (w->notify) w->notify(w, kEdwNotePos, nullptr);
  if (EditorFrame* f = frameOf(w)) edfShowTitle(f, false);
  return 1;
}

// Scrolls the text with the mouse until the right button is released; other keys read meanwhile
// are dropped.
void edfMouseTrack(EditWindow* w) {
  int row = 0, column = 0;
  cursorToMouse(w);
  mouseCell(w, &row, &column);
  for (;;) {
    const int key = keyRead();
    if (key == kMouseRightUp) return;
    if (key != kMouseRightDrag || !mouseInside(w)) continue;
    int r = 0, c = 0;
    mouseCell(w, &r, &c);
    if (r == row && c == column) continue;
    const int32_t top = std::max(0, w->topLine - (r - row));
    const int32_t left =
        (w->flags & kEdwHex) ? w->leftColumn : std::max(0, w->leftColumn - (c - column));
    edwScrollTo(w, top, left);
    w->topLine = top;
    w->leftColumn = left;
    // Each step is measured from the cell before it; without this the whole distance would be
    // added again at every move.
    row = r;
    column = c;
    cursorToMouse(w);
  }
}

// Answers 0 for a mouse event used up here. Other keys, and clicks outside the window, come back
// unchanged for the caller.
int edfMouseStep(EditWindow* w, int key) {
  if (key != kMouseLeftDown && key != kMouseLeftDrag && key != kMouseRightDown &&
      key != kMouseDouble)
    return key;
  if (!mouseInside(w) || !w->document) return key;
  TextDoc* d = w->document;
  const int mods = conGetModFlags();
  const bool shift = mods & kConModShift;
  switch (key) {
    case kMouseLeftDown:
      // A plain click drops the block. A click with Shift starts one when there is none and
      // otherwise extends it through cursorToMouse.
      if (d->blockMode && !shift) {
        d->blockMode = kBlockNone;
        edwRedraw(w);
      } else if (shift && !d->blockMode) {
        startBlock(w, mods);
      }
      cursorToMouse(w);
      break;
    case kMouseLeftDrag:
      if (!d->blockMode) startBlock(w, mods);
      cursorToMouse(w);
      break;
    case kMouseRightDown:
      // Without Shift, or in a hex window, the right button scrolls. With Shift it works on the
      // block: alone it copies, with Ctrl it cuts, with Ctrl and Alt it deletes, and without a
      // block it pastes. The pair is tested before Ctrl alone, which would otherwise catch it.
      if (!shift || (w->flags & kEdwHex)) {
        edfMouseTrack(w);
      } else if (d->blockMode) {
        if ((mods & kConModCtrl) && (mods & kConModAlt))
          edwDeleteBlock(w);
        else if (mods & kConModCtrl)
          edwCut(w);
        else
          edwCopy(w);
      } else {
        edwPaste(w);
      }
      break;
    default:
      edwMarkWord(w);
      break;
  }
  return 0;
}

// Takes one key through the stages in a fixed order: listeners, global panel keys, mouse, the
// front end's own keys, then the window. A stage that uses the key ends the walk with 0; a key
// nobody took is answered to the caller.
int edfStep(EditWindow* w, int key) {
  if (key == 0) return 0;
  // Releases the last message, so the next edfKeyHelpRestore can bring the key help back.
  statusHeld = false;
  notifyBroadcast(3, key);
  if (hotKeyConsumed()) return 0;
  EditorFrame* f = frameOf(w);
  key = panelGlobalKeys(f ? f->panel : nullptr, key);
  if (key == 0) return 0;
  key = edfMouseStep(w, key);
  if (key == 0) return 0;
  TextDoc* d = w->document;
  switch (key) {
    case kKeyEsc:
      // Esc reaches the caller only when mayEnd agrees; otherwise it is used up and the editor
      // goes on.
      return mayEnd() ? kKeyEsc : 0;
    case kKeyAltQ: {
      // The next key is taken as a plain character, without mapping. Codes above 255 are not
      // characters, and 10 and 13 are refused as line ends. edwEditGuard is asked last, only when
      // there is something to insert.
      const int c = keyRead();
      if (c >= 1 && c <= 255 && c != 10 && c != 13 && d && !(d->flags & kDocReadOnly) &&
          edwEditGuard(w)) {
        const char text[2] = {static_cast<char>(c), 0};
        edwInsertTextN(w, text, 1);
      }
      return 0;
    }
    case kKeyAltO:
      if (edfSaveAs(w) && f) edfLayout(f);
      return 0;
    case kKeyAltP:
      edPrintModes(&printSettings(), true);
      return 0;
    case kKeyAltS:
      return 0;  // no terminal to copy the file to
    case kKeyF7:
      edPrintWindow(w, &printSettings(), kKeyF7);
      return 0;
    case kKeyAltF7:
      edPrintWindow(w, &printSettings(), kKeyAltF7);
      return 0;
    case kKeyF8:
      if (d) nextCodePage(w);
      return 0;
    case kKeyAltF9:
      switchMode(w);
      return 0;
    case kKeyF12:
      // A memory text is left out; for others the flag belongs to the document, and the cursor is
      // placed anew because the repaint may shift what is shown.
      if (d && !(d->flags & kDocMemory)) {
        d->flags ^= kDocHideComments;
        edwRedraw(w);
        edwPlaceCursor(w);
      }
      return 0;
    default: {
      const int mods = conGetModFlags();
      // The window gets the mapped key, but one it does not take is answered in its unmapped form.
      return edwHandleKey(w, edwMapKey(key, mods), mods) ? 0 : key;
    }
  }
}
