// The image viewer: an editor session (TKTLEditor, run through its run
// protocol) that shows a picture, or a picture file by its name, in a
// window centred on the console, half the screen wide and high.
//
// The window is a panel ("$IMGVIEW$", colour set 5, single frame) framed
// with the title, else the file name, around an editor window made with
// the run's mode (the viewer passes 32: a window without a document, as a
// text console cannot draw the picture); the menu bar holds " ~Ф~айл "
// with "Save picture as" (280, Alt-O) and "Exit" (10004), the status line
// " ~F10~ Меню  ~ESC~ Выход".  Keys: F10 the menu, Alt-O save as, Esc
// leaves.  The run answers the last key: 27 after Esc or Exit; 0 when the
// panel could not be made, or when there is no window (a name of no
// existing file with no picture held: "Не могу открыть файл %s" is shown).
//
// Save as takes the held picture, else one loaded from the file, and asks
// for the target with the file chooser; the picture is written by
// CKTImage::saveToFile (a target without a name or an extension part takes
// the picture's own name in its folder).  A failed save says "Ошибка
// записи файла %s".
#pragma once

#include <cstdint>

#include "edit/front/conedit.h"
#include "ktl/media/ktimage.h"

struct Panel;
struct EditWindow;

inline constexpr int kImgViewSaveAs = 280;
inline constexpr int kImgViewExit = 10004;

// The request of the picture-saving operation: mode 1 asks for the target
// name (name, 260 bytes, starts empty and gets the chosen name); another
// mode saves to the name given.
struct ImageSaveRequest {
  int32_t mode;
  char name[kImageNameSize];
  CKTImage* picture;
};

// The picture-saving operation: 0 saved; -1 nothing chosen or nothing to
// save; else saveToFile's code (the message shown).
int32_t imageSavePicture(ImageSaveRequest* request);

class TKTLImageViewer : public TKTLEditor {
 public:
  // The picture is the caller's (null: the run's file is the picture).
  explicit TKTLImageViewer(CKTImage* picture);
  int editLoop() override;
  const char* currentFileName() override;
  // 280 saves as and becomes 0, 10004 becomes 27; other keys stay.
  virtual void command(int* key);

  bool shown() const { return shown_ != 0; }

 private:
  void keyLoop();

  CKTImage* picture_;
  uint8_t shown_ = 0;
  Panel* panel_ = nullptr;
  EditWindow* window_ = nullptr;
  EditWindow* current_ = nullptr;
  int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  Panel* menuBar_ = nullptr;
  struct MenuItem* items_ = nullptr;
  int lastKey_ = 0;
};
