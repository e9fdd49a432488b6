/*
 * Shows dialogs and progress indicators on the terminal by packing their arguments into numbered
 * positions of a block, invoking a service method with it and reading the answer from position 0.
 * The checks run before the block is made, and the block is filled before the run. Boxes and
 * dialogs create and release their service in one call, while indicators stay open on a shared
 * stack whose last entry receives the later calls. Messages to the dialog library take another
 * path: they are built as a byte string and posted, with no block and no answer to read.
 */
#include "ui/term/termsvc.h"

#include <cstring>
#include <vector>

#include "core/codepage.h"
#include "core/fieldtype.h"
#include "ktl/ktcom/ktcomobj.h"
#include "money/cp866lit.h"
#include "ui/app/comerror.h"
#include "ui/help/uisilent.h"
#include "ui/hostseam.h"
#include "ui/term/conterm.h"
#include "ui/term/termargs.h"

namespace {

constexpr uint32_t kButtonSetMask = 0x4007;
constexpr uint32_t kButtonBoxStyle = 0x80000;
constexpr int32_t kDirectCalls = 0x10;
constexpr int32_t kNamedKind = -22;
constexpr const char* kNamedChannel = "$$PS$";
// An array, not a pointer, so that sizeof counts 7 bytes, the NUL included, when termDlgsBody
// copies it.
constexpr char kDlgsLibrary[] = "KTDlgs";

constexpr int32_t kMethodMsgBox = 1;
constexpr int32_t kMethodInput = 8;
constexpr int32_t kMethodFile = 9;
constexpr int32_t kMethodFolder = 11;
constexpr int32_t kMethodObject = 12;
constexpr int32_t kMethodValue = 13;
constexpr int32_t kIndicatorOpen = 2;
constexpr int32_t kIndicatorStep = 3;
constexpr int32_t kIndicatorClose = 4;
constexpr int32_t kIndicatorText = 5;
constexpr int32_t kIndicatorFlag = 6;
constexpr int32_t kIndicatorTextEx = 7;

constexpr auto kFilePrompt = cp866Lit("Введите имя файла:");
constexpr auto kFolderPrompt = cp866Lit("Введите имя каталога:");
constexpr auto kSaveTitle = cp866Lit("Сохранить файл");
constexpr auto kOpenTitle = cp866Lit("Открыть файл");

// The terminal's application object when it offers the services.
TermApp* serviceApp() {
  TermApp* app = conGetTermApp();
  return app && ktEnvVersion(app) >= kTermServiceVersion ? app : nullptr;
}

TermInfo termInfo() {
  TermInfo info{};
  conGetTermInfo(&info);
  return info;
}

// Only the low 16 bits of the field decide.
bool remoteTerminal() { return (termInfo().attached & 0xFFFF) != 0; }

// An OEM text in ANSI when ansi is set, else as it is.
std::string systemText(const char* oem, int ansi) {
  if (!ansi) return oem;
  // The conversion goes byte for byte, so the source length is enough; the string keeps its own
  // terminator.
  std::string out(std::strlen(oem), '\0');
  cpOemToAnsiBuf(out.data(), oem, out.size());
  return out;
}

// Lets the terminal write its result into the position. termPutArg sets the mark by itself, the
// typed setters are used together with this.
void putByRef(TermArgs& args, int32_t position) { ktArgsSetFlags(args.block, position, kKtArgByRef); }

// Reads the method's result, so it may be called only after a successful run; it throws
// XKTComError when position 0 holds no truth value.
bool answerTrue(TermArgs& args) {
  uint8_t b = 0;
  termCallCheck(args, 0, kKtArgBool, &b);
  return b != 0;
}

// Runs a dialog method; a failed run shows the error box.
bool runDialog(TermArgs& args, TermApp* app, const char* cls, int32_t method) {
  const int32_t result = termRunService(args, app, cls, method);
  if (result == kKtOk) return true;
  comErrorBox(app, result);
  return false;
}

// Unlike runDialog, a failed run shows no error box: the caller gets the default answer of the
// style, as if no terminal were there.
int runMsgBox(TermArgs& args, TermApp* app, uint32_t style) {
  if (termRunService(args, app, kTermDialogClass, kMethodMsgBox) != kKtOk)
    return termStyleDefault(style);
  int32_t answer = 0;
  termCallCheck(args, 0, kKtArgI32, &answer);
  return answer;
}

void putNumbers(TermArgs& args, int32_t first, int32_t n1, int32_t n2, int32_t n3, int32_t n4) {
  const int32_t n[4] = {n1, n2, n3, n4};
  for (int i = 0; i < 4; ++i) termPutI32(args, first + i, n[i]);
}

// numbers is null or points to four values, which take positions 5 to 8.
int msgBox(intptr_t owner, const char* text, const char* title, uint32_t style, int ansi,
           const int32_t* numbers) {
  if (uiIsSilent()) return termStyleDefault(style);
  TermApp* app = serviceApp();
  TermArgs args;
  if (!app || !termArgBind(args, app, numbers ? 8 : 4, ansi)) return termStyleDefault(style);
  termSetOwner(args, 1, owner);
  termPutText(args, 2, text);
  termPutText(args, 3, title);
  termPutU32(args, 4, style);
  if (numbers) putNumbers(args, 5, numbers[0], numbers[1], numbers[2], numbers[3]);
  return runMsgBox(args, app, style);
}

// The positions after the buttons shift with count. With 3 buttons and numbers the block has 10
// positions: owner 1, buttons 2 to 4, text 5, style 6, numbers 7 to 10.
int buttonBox(intptr_t owner, const char* const* buttons, int count, const char* text,
              uint32_t style, int ansi, const int32_t* numbers) {
  if (uiIsSilent()) return termStyleDefault(style);
  TermApp* app = serviceApp();
  TermArgs args;
  if (count < 0) count = 0;
  if (!app || !termArgBind(args, app, count + (numbers ? 7 : 3), ansi))
    return termStyleDefault(style);
  termSetOwner(args, 1, owner);
  for (int i = 0; i < count; ++i) termPutText(args, 2 + i, buttons[i]);
  termPutText(args, count + 2, text);
  // The added bit goes to the terminal only; the fallback answer is worked out from the caller's
  // own style.
  termPutU32(args, count + 3, style | kButtonBoxStyle);
  if (numbers) putNumbers(args, count + 4, numbers[0], numbers[1], numbers[2], numbers[3]);
  return runMsgBox(args, app, style);
}

// Copies a text position into the caller's buffer of size bytes.
void copyBack(TermArgs& args, int32_t position, char* buffer, std::size_t size) {
  const char* text = nullptr;
  termCallCheck(args, position, kKtArgText, &text);
  // size must be at least 1, or size - 1 wraps around; the callers turn away anything below 2. A
  // 10-character text and a size of 8 give 7 characters and the NUL, and a null text gives an
  // empty string.
  const std::size_t n = text ? std::min(std::strlen(text), size - 1) : 0;
  if (n) std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// The fallback of the file and folder dialogs on a remote terminal.
int askName(intptr_t owner, char* buffer, std::size_t size, const char* title, const char* prompt,
            int ansi) {
  // The buffer is also the initial value of the input, so the field starts empty, and the buffer
  // stays an empty string if the input box cannot be shown.
  buffer[0] = '\0';
  // Only the prompt is converted here; the title must already be in the code page that ansi names.
  const std::string shown = systemText(prompt, ansi);
  // Form 0 sends just the first three members. The last one limits how much of the typed text is
  // copied back.
  const TermInputExtra extra{0, static_cast<uint32_t>(size), 30, false, nullptr, size};
  return termInputBox(0, owner, title, shown.c_str(), buffer, FT_STRING, extra, ansi);
}

// The open indicator services, newest last.
std::vector<IKtObj*>& indicators() {
  // Each entry owns one reference, taken over in termIndicatorOpen and given up in
  // termIndicatorClose.
  static std::vector<IKtObj*> list;
  return list;
}

// Invokes an indicator method on the service with the block.
int indicatorCall(IKtObj* service, TermArgs& args, TermApp* app, int32_t method) {
  // Invoked directly, not through termRunService, which would release the service after a single
  // method.
  const int32_t result = ktInvoke(service, method, kKtInvokeMethod, args.block, 0);
  if (result != kKtOk) {
    comErrorBox(app, result);
    return 0;
  }
  // A false answer from the terminal also gives 0, but without an error box.
  return answerTrue(args) ? 1 : 0;
}

// The block of a call on the newest indicator, or false with no indicator.
bool indicatorBlock(TermArgs& args, TermApp*& app, int32_t count, int ansi) {
  app = serviceApp();
  // The test for an empty stack is what lets the callers use back() without checking again.
  return app && !indicators().empty() && termArgBind(args, app, count, ansi);
}

bool postNamed(const std::string& body) {
  // Outside server mode the terminal is not asked for its flags at all.
  if (!appServerMode() || (termInfo().flags & kDirectCalls)) return false;
  return conTermPostNamed(body.data(), body.size(), kNamedChannel, kNamedKind, 0);
}

}  // namespace

// defaultButton counts from 0. A number the set has no button for falls back to the first one: 2
// with set 4 answers 6.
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

// Style 0x124 splits into default button 1 and set 4, which gives 7. Style 0x4004 keeps its high
// bit in the set, matches no case and gives 0.
int termStyleDefault(uint32_t style) {
  return termMsgDefault(static_cast<int>((style >> 8) & 3),
                        static_cast<int>(style & kButtonSetMask));
}

int termMsgBox(intptr_t owner, const char* text, const char* title, uint32_t style, int ansi) {
  return msgBox(owner, text, title, style, ansi, nullptr);
}

int termMsgBoxEx(intptr_t owner, const char* text, const char* title, uint32_t style, int ansi,
                 int32_t n1, int32_t n2, int32_t n3, int32_t n4) {
  const int32_t numbers[4] = {n1, n2, n3, n4};
  return msgBox(owner, text, title, style, ansi, numbers);
}

int termButtonBox(intptr_t owner, const char* const* buttons, int count, const char* text,
                  uint32_t style, int ansi) {
  return buttonBox(owner, buttons, count, text, style, ansi, nullptr);
}

int termButtonBoxEx(intptr_t owner, const char* const* buttons, int count, const char* text,
                    uint32_t style, int ansi, int32_t n1, int32_t n2, int32_t n3, int32_t n4) {
  const int32_t numbers[4] = {n1, n2, n3, n4};
  return buttonBox(owner, buttons, count, text, style, ansi, numbers);
}

// The form decides the size of the block: 7, 8 or 9 positions. Form 2 puts zeros in positions 5
// and 6 whatever extra holds there.
int termInputBox(int form, intptr_t owner, const char* title, const char* prompt, void* value,
                 int fieldType, const TermInputExtra& extra, int ansi) {
  if (uiIsSilent()) return 1;
  TermApp* app = serviceApp();
  // A form outside 0 to 2 is turned away here, but only after the silent answer.
  if (!app || form < 0 || form > 2) return 0;
  TermArgs args;
  if (!termArgBind(args, app, form == 0 ? 7 : form == 1 ? 8 : 9, ansi)) return 0;
  termSetOwner(args, 1, owner);
  termPutText(args, 2, title);
  termPutText(args, 3, prompt);
  // A field type that cannot be passed ends the call before anything is shown.
  if (!termPutArg(args, 4, fieldType, value)) return 0;
  termPutI32(args, 5, form == 2 ? 0 : extra.number5);
  if (form == 2)
    termPutI32(args, 6, 0);
  else
    termPutU32(args, 6, extra.word6);
  termPutU32(args, 7, extra.word7);
  if (form >= 1) termPutBool(args, 8, extra.truth8);
  if (form == 2) termPutText(args, 9, extra.text9);
  if (!runDialog(args, app, kTermDialogClass, kMethodInput)) return 0;
  // The value is read back before the answer is looked at, so the field can change even when the
  // answer is 0. For text types valueSize must not exceed the real room behind value.
  termGetArg(args, 4, fieldType, value, extra.valueSize);
  int32_t answer = 0;
  termCallCheck(args, 0, kKtArgI32, &answer);
  return answer;
}

int termFileDialog(intptr_t owner, char* buffer, std::size_t size, const char* text3,
                   const char* text4, int open, const char* text5, int flag7, const char* fileName,
                   int force, int ansi) {
  if (size < 2) return 0;
  if (uiIsSilent()) return 1;
  TermApp* app = serviceApp();
  if (!app) return 0;
  // A non-zero force skips the plain input box and runs the terminal's own file dialog.
  if (remoteTerminal() && !force) {
    // Only the built-in titles are converted from OEM; text5 is passed on as the caller gave it.
    const std::string title = text5 ? std::string(text5)
                                    : systemText(open ? kOpenTitle.data() : kSaveTitle.data(), ansi);
    // The input box's answer is returned unchanged, and fileName is not offered as the initial
    // text.
    return askName(owner, buffer, size, title.c_str(), kFilePrompt.data(), ansi);
  }
  TermArgs args;
  if (!termArgBind(args, app, 7, ansi)) return 0;
  // Position 1 carries the suggested name out and the chosen name back, hence the mark by
  // reference.
  putByRef(args, 1);
  termPutText(args, 1, fileName);
  termSetOwner(args, 2, owner);
  termPutText(args, 3, text3);
  termPutText(args, 4, text4);
  termPutText(args, 5, text5);
  termPutBool(args, 6, open == 0);
  termPutBool(args, 7, flag7 != 0);
  // The order matters: the answer exists only after a successful run. On failure or a false answer
  // the buffer is left as it was.
  if (!runDialog(args, app, kTermDialogClass, kMethodFile) || !answerTrue(args)) return 0;
  copyBack(args, 1, buffer, size);
  return 1;
}

int termFolderDialog(intptr_t owner, char* buffer, std::size_t size, const char* title,
                     const char* folder, uint32_t flags, int force, int ansi) {
  if (size < 2) return 0;
  if (uiIsSilent()) return 1;
  TermApp* app = serviceApp();
  if (!app) return 0;
  // The plain input box does not receive folder; it starts empty.
  if (remoteTerminal() && !force)
    return askName(owner, buffer, size, title, kFolderPrompt.data(), ansi);
  TermArgs args;
  if (!termArgBind(args, app, 4, ansi)) return 0;
  termPutText(args, 1, title);
  // Here the text that comes back is position 2, and the owner moves to position 3.
  putByRef(args, 2);
  termPutText(args, 2, folder);
  termSetOwner(args, 3, owner);
  termPutU32(args, 4, flags);
  if (!runDialog(args, app, kTermDialogClass, kMethodFolder) || !answerTrue(args)) return 0;
  copyBack(args, 2, buffer, size);
  return 1;
}

int termObjectDialog(intptr_t owner, void* object, uint32_t value, uint32_t value2,
                     void** outObject, uint32_t* outValue, int force) {
  if (uiIsSilent()) return 1;
  TermApp* app = serviceApp();
  if (!app) return 0;
  // The 2 tells the caller that nothing was shown because a remote terminal is attached; the
  // outputs are not touched.
  if (remoteTerminal() && !force) return 2;
  TermArgs args;
  if (!termArgBind(args, app, 4, 0)) return 0;
  putByRef(args, 1);
  // A null object leaves the position empty but still marked, so the terminal can fill it.
  if (object) ktArgsSet(args.block, 1, kKtArgObject, object);
  putByRef(args, 2);
  termPutU32(args, 2, value);
  termSetOwner(args, 3, owner);
  termPutU32(args, 4, value2);
  if (!runDialog(args, app, kTermDialogClass, kMethodObject) || !answerTrue(args)) return 0;
  // The kind is tested first because termCallCheck throws on a mismatch; a position of another
  // kind leaves the caller's output unchanged.
  if (outObject && ktArgsType(args.block, 1) == kKtArgObject) {
    IKtObj* got = nullptr;
    termCallCheck(args, 1, kKtArgObject, &got);
    // The block is released when args ends, so the object handed out gets a reference of its own,
    // which the caller must release.
    if (got) ktAddRef(got);
    *outObject = got;
  }
  if (outValue && ktArgsType(args.block, 2) == kKtArgU32) termCallCheck(args, 2, kKtArgU32, outValue);
  return 1;
}

int termValueDialog(intptr_t owner, uint32_t value, uint32_t value2, uint32_t* outValue,
                    int force) {
  if (uiIsSilent()) return 1;
  TermApp* app = serviceApp();
  if (!app) return 0;
  if (remoteTerminal() && !force) return 2;
  TermArgs args;
  if (!termArgBind(args, app, 3, 0)) return 0;
  putByRef(args, 1);
  termPutU32(args, 1, value);
  termSetOwner(args, 2, owner);
  termPutU32(args, 3, value2);
  if (!runDialog(args, app, kTermDialogClass, kMethodValue) || !answerTrue(args)) return 0;
  // As in the object dialog, a position of another kind leaves outValue alone instead of throwing.
  if (outValue && ktArgsType(args.block, 1) == kKtArgU32) termCallCheck(args, 1, kKtArgU32, outValue);
  return 1;
}

// Labels and values alternate after the four fixed positions: with count 2 the block has 8, labels
// in 5 and 7, values in 6 and 8.
int termIndicatorOpen(intptr_t owner, const char* title, uint32_t value, const char* const* labels,
                      const int32_t* values, int count, int ansi) {
  if (uiIsSilent()) return 1;
  TermApp* app = serviceApp();
  if (!app) return 0;
  if (count < 0) count = 0;
  TermArgs args;
  if (!termArgBind(args, app, count * 2 + 4, ansi)) return 0;
  termPutI32(args, 1, 0);
  termSetOwner(args, 2, owner);
  termPutText(args, 3, title);
  termPutU32(args, 4, value);
  for (int i = 0; i < count; ++i) {
    // Either array may be null: the labels are then left empty and the values sent as 0.
    termPutText(args, 5 + 2 * i, labels ? labels[i] : nullptr);
    termPutI32(args, 6 + 2 * i, values ? values[i] : 0);
  }
  // Holds the service until the terminal has accepted it, so that the early returns and an
  // exception from answerTrue release it.
  TKtObjPtr service;
  int32_t result = termNewService(app, kTermIndicatorClass, service.out());
  if (result == kKtOk)
    result = ktInvoke(service.get(), kIndicatorOpen, kKtInvokeMethod, args.block, 0);
  if (result != kKtOk) {
    comErrorBox(app, result);
    return 0;
  }
  if (!answerTrue(args)) return 0;
  // Hands the reference over to the stack; from here on the indicator is the newest and receives
  // the later calls.
  indicators().push_back(service.take());
  return 1;
}

// A negative total means none is given, and the block then has one position instead of two; a
// total of 0 is still sent.
int termIndicatorStep(uint32_t value, int32_t total) {
  if (uiIsSilent()) return 1;
  TermApp* app;
  TermArgs args;
  if (!indicatorBlock(args, app, total >= 0 ? 2 : 1, 0)) return 0;
  termPutU32(args, 1, value);
  if (total >= 0) termPutI32(args, 2, total);
  return indicatorCall(indicators().back(), args, app, kIndicatorStep);
}

int termIndicatorClose() {
  if (uiIsSilent()) return 1;
  TermApp* app;
  TermArgs args;
  if (!indicatorBlock(args, app, 0, 0)) return 0;
  // Takes over the stack's reference. The entry is popped before the call, so it is gone even if
  // the call fails or throws. If no block could be made, the function has already returned and the
  // indicator stays on the stack.
  TKtObjPtr service(indicators().back());
  indicators().pop_back();
  return indicatorCall(service.get(), args, app, kIndicatorClose);
}

int termIndicatorText(const char* text, uint32_t value, int ansi) {
  if (uiIsSilent()) return 1;
  TermApp* app;
  TermArgs args;
  if (!indicatorBlock(args, app, 2, ansi)) return 0;
  termPutText(args, 1, text);
  termPutU32(args, 2, value);
  return indicatorCall(indicators().back(), args, app, kIndicatorText);
}

int termIndicatorFlag(int flag) {
  if (uiIsSilent()) return 1;
  TermApp* app;
  TermArgs args;
  if (!indicatorBlock(args, app, 1, 0)) return 0;
  termPutBool(args, 1, flag != 0);
  return indicatorCall(indicators().back(), args, app, kIndicatorFlag);
}

// The total is optional as in termIndicatorStep, but it travels in position 3, after the text and
// the value.
int termIndicatorTextEx(const char* text, uint32_t value, int32_t total, int ansi) {
  if (uiIsSilent()) return 1;
  TermApp* app;
  TermArgs args;
  if (!indicatorBlock(args, app, total >= 0 ? 3 : 2, ansi)) return 0;
  termPutText(args, 1, text);
  termPutU32(args, 2, value);
  if (total >= 0) termPutI32(args, 3, total);
  return indicatorCall(indicators().back(), args, app, kIndicatorTextEx);
}

std::string termDlgsBody(int32_t command, const TermDlgsRecord* record) {
  // The explicit length keeps the NUL in the body.
  std::string body(kDlgsLibrary, sizeof kDlgsLibrary);
  body.append(2, '\0');
  body.append(reinterpret_cast<const char*>(&command), 4);
  // Without a record a show command ends here too, at 7 + 2 + 4 = 13 bytes.
  if (command != kTermDlgsShow || !record) return body;
  body.append(reinterpret_cast<const char*>(&record->value), 4);
  for (const char* text : {record->text1, record->text2}) {
    // The flag is turned round because systemText converts when its argument is set. A null text
    // adds only its NUL: a show with "AB" and a null second text is 13 + 4 + 3 + 1 = 21 bytes.
    body += systemText(text ? text : "", record->ansi ? 0 : 1);
    body += '\0';
  }
  return body;
}

// False means the message was not posted, either because postNamed's conditions ruled it out or
// because the post itself failed.
bool termDlgsNotify(const TermDlgsRecord& record) {
  return postNamed(termDlgsBody(kTermDlgsShow, &record));
}

bool termDlgsClose() { return postNamed(termDlgsBody(kTermDlgsClose, nullptr)); }
