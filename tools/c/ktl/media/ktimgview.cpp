// The image viewer (ktimgview.h) and its entry (ktlmedia.h).
#include "ktl/media/ktimgview.h"

#include <cstdio>
#include <memory>
#include <new>

#include "edit/win/editwin.h"
#include "files/fsname.h"
#include "ktl/media/ktlmedia.h"
#include "money/cp866lit.h"
#include "ui/app/appexit.h"
#include "ui/con/constate.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/data/choose/filechooser.h"
#include "ui/dialog/msgboxes.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/savedscreen.h"
#include "ui/engine/statline.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/menu/menubuild.h"
#include "ui/menu/menufind.h"
#include "ui/menu/menupanel.h"
#include "ui/menu/menurun.h"
#include "ui/panel/panelactive.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelmut.h"
#include "ui/panel/panelnew.h"
#include "ui/panel/uialloc.h"
#include "ui/tools/panelscope.h"

namespace {

constexpr auto kFile = cp866Lit(" ~Ф~айл ");
constexpr auto kSaveAs = cp866Lit(" Сохранить изображение к~а~к...  Alt-O");
constexpr auto kSaveAsHint = cp866Lit(" Сохранить изображение в файле");
constexpr auto kExit = cp866Lit(" ~В~ыход                     Esc ");
constexpr auto kExitHint = cp866Lit(" Выйти из редактора");
constexpr auto kStatus = cp866Lit(" ~F10~ Меню  ~ESC~ Выход");
constexpr auto kCannotOpen = cp866Lit("Не могу открыть файл %s");
constexpr auto kWithError = cp866Lit("с ошибкой");
constexpr auto kChooseTarget = cp866Lit("Сохранить изображение как");
constexpr auto kWriteError = cp866Lit("Ошибка записи файла %s");

// Colour set 5, single frame; room for five fields and one label.
constexpr uint32_t kPanelFlags = 0x205;
constexpr uint32_t kViewerStyle = 0x100;
char kPanelName[] = "$IMGVIEW$";

// The text is cut at 1003 characters, so a long name shortens the message instead of overrunning
// the buffer.
void showMessage(const char* format, const char* name) {
  char text[1004];
  std::snprintf(text, sizeof text, format, name);
  msgBox(text);
}

// The menu's one top item; Save as starts disabled and is enabled while
// the picture is shown.
MenuItem* buildMenu() {
  MenuItem file[3] = {menuLeaf(kSaveAs.data(), kImgViewSaveAs, kSaveAsHint.data()),
                      menuLeaf("", 0, nullptr),
                      menuLeaf(kExit.data(), kImgViewExit, kExitHint.data())};
  file[0].state = kMenuDisabled;
  MenuItem top = menuLeaf(kFile.data(), 0, nullptr);
  top.subItems = file;
  top.subCount = 3;
  menuNumberColumns(&top, 1);
  return menuBuildItems(&top, 1);
}

}  // namespace

// The picture is checked before the chooser opens, so nobody is asked for a target when there are
// no bytes to write. Cancelling, or choosing an empty name, ends with -1 and no message; only a
// failed write shows one.
int32_t imageSavePicture(ImageSaveRequest* request) {
  if (!request || !request->picture || !request->picture->hasData()) return -1;
  if (request->mode == 1 &&
      (fileSelChoose(kChooseTarget.data(), request->name, "*.*") != 0 || !*request->name))
    return -1;
  const int32_t saved = request->picture->saveToFile(request->name);
  if (saved != 0) {
    showMessage(kWriteError.data(), request->name);
  }
  return saved;
}

TKTLImageViewer::TKTLImageViewer(CKTImage* picture) : picture_(picture) {}

const char* TKTLImageViewer::currentFileName() { return fileName_; }

// Acts by rewriting the key: Exit becomes Esc, which ends keyLoop, and a finished Save as becomes
// 0. A key left as it was has not been handled here.
void TKTLImageViewer::command(int* key) {
  if (*key == kImgViewExit) {
    *key = kKeyEsc;
    return;
  }
  if (*key != kImgViewSaveAs || !fileName_ || !*fileName_) return;
  // Owns a picture loaded just for this save and frees it on return; a held picture stays the
  // caller's and is only borrowed.
  std::unique_ptr<CKTImage> made;
  CKTImage* picture = picture_;
  if (!picture) {
    made.reset(new (std::nothrow) CKTImage());
    if (!made || made->loadFromFile(fileName_) != 0) return;
    picture = made.get();
  }
  // The chooser's panels leave their own status text behind.
  StatLineRow status;
  statLineSave(&status);
  ImageSaveRequest request{1, {}, picture};
  // The result is not needed: a failed write has already been reported, and the command counts as
  // handled either way.
  imageSavePicture(&request);
  statLineRestore(&status);
  *key = 0;
}

// Until Esc: a command of disabled items only is dropped; any other key
// passes the menu bar (F10 gives the chosen command) and the handler.
void TKTLImageViewer::keyLoop() {
  for (int key = 0; key != kKeyEsc;) {
    key = keyRead();
    if (menuCommandDisabled(items_, 1, key) > 0) {
      key = 0;
    } else {
      key = menuBarKey(menuBar_, key);
      command(&key);
    }
    window_->owner = this;
    // The loop ends only on Esc, so the last value stored here, and the one editLoop returns, is
    // kKeyEsc.
    lastKey_ = key;
  }
}

// Centres a frame of half the console size. On 80 by 25 the halves are 40 and 12, which gives left
// 20, right 60, top 6 and bottom 18; the editor window then starts at 21, 7 and fills the 39
// columns and 11 rows inside the frame. What is set up on the way is undone in reverse order, so a
// new failure path has to fall through the same clean-up.
int TKTLImageViewer::editLoop() {
  const int cols = conState().cols, rows = conState().rows;
  const int halfWidth = cols / 2, halfHeight = rows / 2;
  left_ = (cols - halfWidth) / 2;
  right_ = left_ + halfWidth;
  top_ = (rows - halfHeight) / 2;
  bottom_ = top_ + halfHeight;
  // Reset first, so that each path that never reaches keyLoop answers 0.
  lastKey_ = 0;
  PanelScope scope;
  panel_ = panelNew(kPanelFlags, 5, 1, left_, top_, right_, bottom_, 0, kNoField, 0);
  if (!panel_) return 0;
  // From here on there is no early return, as the scope must be left at the end.
  panelScopeEnter(&scope, panel_, true);
  panel_->style |= kViewerStyle | kStyleEditorWindow;
  panel_->holderFlags |= kHolderNoResize;
  if (!panel_->resourceName || !*panel_->resourceName) panel_->resourceName = kPanelName;
  if (panelOpen(panel_, 1) == 0) {
    StatLineRow bottomRow;
    statLineSave(&bottomRow);
    items_ = buildMenu();
    menuBar_ = items_ ? menuBarCreate(items_, 1, 0) : nullptr;
    if (menuBar_) {
      statLineSetText(kStatus.data());
      // A name is needed for a window even when a picture is held, but with a picture the file
      // itself need not exist. Without a name the message gets kWithError in its place.
      const bool named = fileName_ && *fileName_;
      if (named && (picture_ || fsExists(fileName_)))
        window_ = edwCreate(left_ + 1, top_ + 1, right_ - left_ - 1, bottom_ - top_ - 1, fileName_,
                            static_cast<uint32_t>(mode_));
      if (window_) {
        current_ = window_;
        Panel* active = panelSetActive(panel_);
        shown_ = 1;
        cwinDrawBox(panel_, secondName_ && *secondName_ ? secondName_ : fileName_);
        // shown_ is 1 here, so the disabled state is switched off. Until then keyLoop would drop
        // the Save as command through menuCommandDisabled.
        menuSetItemState(items_, 1, kImgViewSaveAs, nullptr, kMenuDisabled, !shown_, menuBar_);
        keyLoop();
        panelSetActive(active);
        edwFree(window_);
        // Both are cleared because a later run tests window_ even when it created none, and would
        // otherwise take the freed window.
        window_ = current_ = nullptr;
      } else {
        showMessage(kCannotOpen.data(), named ? fileName_ : kWithError.data());
      }
      // The bar was built on items_, so it is closed and freed before the items are.
      panelCloseMenu(menuBar_);
      panelFree(menuBar_);
      menuBar_ = nullptr;
    }
    uiFree(items_);
    statLineRestore(&bottomRow);
    panelClose(panel_);
  }
  panelFree(panel_);
  panel_ = nullptr;
  panelScopeLeave(&scope);
  shown_ = 0;
  return lastKey_;
}

int32_t imageViewerRun(CKTImage* picture, const char* name, const char* title, int32_t mode) {
  // Tested before the arguments: a silent session answers 0 even when there is nothing to show.
  if (uiIsSilent()) return 0;
  if ((!picture && !(name && *name)) || appServerMode() || appUiMode != 0) return -1;
  std::unique_ptr<TKTLImageViewer> viewer(new (std::nothrow) TKTLImageViewer(picture));
  if (!viewer) return -1;
  return viewer->run(name, title, 0, mode);
}
