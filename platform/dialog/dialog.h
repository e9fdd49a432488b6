// A resource dialog drawn on a console screen, in the manner of the Win32
// dialog manager: the template's controls (statics, push buttons, list
// boxes, combos with an edit field and a drop-down), a keyboard focus, and
// commands handed to the dialog's handler.
//
// Keys: Tab and Shift-Tab move the focus through the buttons, lists and
// combos in tab order (the first of them has it at the start); Enter
// presses the focused button, elsewhere it is the command of the default
// button (1 without one); Space presses the focused button; Alt and a
// label's '&' letter presses that button; Esc is command 2.  A list takes
// Up, Down, PgUp, PgDn, Home and End, and Left and Right to scroll
// sideways.  A combo's edit field takes text, BS, Del, Left, Right, Home
// and End; F4, Down and Alt-Down open its drop-down, a framed pop-up with a
// shadow over the dialog's picture, where the list keys choose and the
// field follows the chosen entry; Enter (or Tab), F4 and Alt-Up close it
// with that entry in the field, Esc with the field as it was before, and
// none of them is a command.  A close, log-off, shutdown or break from
// the console is command 2 too, and ends the dialog with 2 when the
// handler keeps it open; Ctrl-C typed on a terminal does nothing.  A resize lays the dialog out again.
//
// The screen holds CP1251 bytes shown through dlgDisplay (dlgtext.h); a
// modal dialog leaves its last picture on the screen when it ends.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "console/conbackend.h"
#include "dialog/dlglayout.h"
#include "dialog/dlglist.h"
#include "dialog/dlgtemplate.h"

class Dialog;

class DlgHandler {
 public:
  virtual ~DlgHandler() = default;
  // After the controls exist and are laid out, before the first picture.
  virtual void onInit(Dialog&) {}
  virtual void onCommand(Dialog& dialog, int id) = 0;
};

class Dialog {
 public:
  Dialog(ConsoleBackend& screen, DlgTemplate resource);

  // Runs the dialog until the handler ends it; answers the end code.
  int runModal(DlgHandler& handler);
  // A modeless window: initialised and drawn once, and left on the screen.
  void show(DlgHandler& handler);
  void end(int code);
  // From another thread: the modal loop ends with code when it next wakes.
  void requestEnd(int code) { requested_ = code; }

  void setCaption(std::string text) { resource_.caption = std::move(text); }
  void setText(int id, std::string text);
  // A list's new last line; a sorted combo's entry at its place.
  void addLine(int id, std::string line);
  int selected(int id) const;
  void select(int id, int index);
  std::string editText(int id) const;
  int focusId() const;

  // Sizes in cells that replace the template's: the client width and an
  // item's width (kept through later layouts).
  void setClientCols(int cols);
  void setItemCols(int id, int cols);
  const DlgLayout& layout() const { return layout_; }

  void draw();

 private:
  struct Control {
    DlgItem item;
    DlgList list;  // a list's lines, a combo's entries
    int colsOverride = 0;
    std::string edit;  // a combo's field
    int caret = 0;
    int editLeft = 0;
    bool dropped = false;
  };

  Control& control(int id);
  const Control& control(int id) const;
  int index(int id) const;
  void relayout();
  int listRows(std::size_t i) const;
  int listCols(std::size_t i) const;
  int dropRows(std::size_t i) const;
  // The drop-down's frame on the screen (its shadow lies right and below).
  DlgRect dropFrame(std::size_t i) const;
  void openDrop(Control& combo, std::size_t i);
  void closeDrop(Control& combo);
  void resized();

  void handleKey(const ConKeyEvent& key);
  bool acceleratorKey(const ConKeyEvent& key);
  bool comboKey(Control& combo, std::size_t i, const ConKeyEvent& key);
  bool dropKey(Control& combo, std::size_t i, const ConKeyEvent& key);
  void moveFocus(int step);
  void command(int id);

  void put(int x, int y, std::string_view text, uint8_t attr, int cols);
  void drawFrame();
  void drawStatic(std::size_t i);
  void drawButton(std::size_t i);
  void drawList(const DlgList& list, DlgRect r, bool vbar, bool hbar, bool focused);
  void drawCombo(std::size_t i);
  void drawDrop(std::size_t i);

  ConsoleBackend& screen_;
  DlgTemplate resource_;
  std::vector<Control> controls_;
  DlgLayout layout_;
  int clientCols_ = 0;
  int focus_ = -1;
  DlgHandler* handler_ = nullptr;
  bool ended_ = false;
  int code_ = 0;
  std::atomic<int> requested_{0};
  std::string editBeforeDrop_;      // the combo's field when its drop-down opened
  std::vector<ConCell> underDrop_;  // the screen under the open drop-down
};
