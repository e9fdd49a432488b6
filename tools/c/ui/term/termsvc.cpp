#include "ui/term/termsvc.h"

#include "ui/help/uisilent.h"

namespace {

constexpr uint32_t kButtonSetMask = 0x4007;

// No terminal application object exists here (conGetTermApp is null), so
// a dialog answers 1 while screen output is off and 0 otherwise.
int dialogAnswer() { return uiIsSilent() ? 1 : 0; }

int styleAnswer(uint32_t style) { return termStyleDefault(style); }

}  // namespace

int termMsgDefault(int defaultButton, int buttons) {
  const int second = defaultButton == 1, third = defaultButton == 2;
  switch (buttons) {
    case 0:
      return 1;
    case 1:
      return second ? 2 : 1;
    case 2:
      return second ? 4 : third ? 5 : 3;
    case 3:
      return second ? 7 : third ? 2 : 6;
    case 4:
      return second ? 7 : 6;
    case 5:
      return second ? 2 : 4;
    case 6:
      return second ? 10 : third ? 11 : 2;
    default:
      return 0;
  }
}

int termStyleDefault(uint32_t style) {
  return termMsgDefault(static_cast<int>((style >> 8) & 3),
                        static_cast<int>(style & kButtonSetMask));
}

int termMsgBox(intptr_t, const char*, const char*, uint32_t style, int) {
  return styleAnswer(style);
}

int termMsgBoxEx(intptr_t, const char*, const char*, uint32_t style, int, int32_t, int32_t, int32_t,
                 int32_t) {
  return styleAnswer(style);
}

int termButtonBox(intptr_t, const char* const*, int, const char*, uint32_t style, int) {
  return styleAnswer(style);
}

int termButtonBoxEx(intptr_t, const char* const*, int, const char*, uint32_t style, int, int32_t,
                    int32_t, int32_t, int32_t) {
  return styleAnswer(style);
}

int termInputBox(int, intptr_t, const char*, const char*, void*, int, const TermInputExtra&, int) {
  return dialogAnswer();
}

int termFileDialog(intptr_t, char*, std::size_t size, const char*, const char*, int, const char*,
                   int, const char*, int, int) {
  if (size < 2) return 0;
  return dialogAnswer();
}

int termFolderDialog(intptr_t, char*, std::size_t size, const char*, const char*, uint32_t, int,
                     int) {
  if (size < 2) return 0;
  return dialogAnswer();
}

int termObjectDialog(intptr_t, void*, uint32_t, uint32_t, void**, uint32_t*, int) {
  return dialogAnswer();
}

int termValueDialog(intptr_t, uint32_t, uint32_t, uint32_t*, int) { return dialogAnswer(); }

int termIndicatorOpen(intptr_t, const char*, uint32_t, const char* const*, const int32_t*, int,
                      int) {
  return dialogAnswer();
}

int termIndicatorStep(uint32_t, int32_t) { return dialogAnswer(); }

int termIndicatorClose() { return uiIsSilent(); }

int termIndicatorText(const char*, uint32_t, int) { return dialogAnswer(); }

int termIndicatorFlag(int) { return dialogAnswer(); }

int termIndicatorTextEx(const char*, uint32_t, int32_t, int) { return dialogAnswer(); }
