// Value input, menus, indicators, events and the other host services.
#include "ktl/ktlhostsvc.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "ktl/ktlargs.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlstate.h"
#include "money/cp866lit.h"
#include "numeric/numeric96.h"

namespace {

constexpr int32_t kErrRuntime = 42;
constexpr int32_t kMenuMaxRows = 15;
constexpr int32_t kNotifyDefault = 99;

// Fills the record from arguments 1 to 6 (a negative size asks for the
// right-aligned text field).
HostInputReq inputRequest(int type, void* buffer, int32_t size, int32_t decimals) {
  static const char* const kPrompt = cp866Stored<cp866Lit("Введите значение: ")>.data();
  HostInputReq req{};
  req.type = uint8_t(type);
  req.buffer = buffer;
  // The sign of size is only a flag: -256 gives length 256, rightAligned 1 and a default width of
  // 9, while 256 gives the same length with default width 0.
  req.length = size < 0 ? -size : size;
  req.prompt = ktlArgText(1, kPrompt);
  req.width = ktlArgInt(2, size < 0 ? 9 : 0);
  req.rightAligned = size < 0 ? 1 : 0;
  req.style = ktlArgBool(3, false) ? -1 : 0;
  req.decimals = ktlArgInt(4, decimals);
  req.title = ktlArgText(5);
  req.text2 = ktlArgText(6);
  return req;
}

// 155, then the short form 10 unless the host served 155: true when a
// value was entered.
bool askValue(HostInputReq* req) {
  // A nonzero answer to 155 cancels at once and 10 is not tried. A host that answers 0 to both
  // counts as having entered a value, so whatever the buffer was preset to gets assigned.
  if (ktlHostMsg(kMsgInput, req) != 0) return false;
  return req->handled != 0 || ktlHostMsg(kMsgInputShort, req) == 0;
}

// Asks and assigns: the edited cell itself, or the native value in the
// buffer.  The result is whether the assignment worked (the record's
// result byte when cancelled).
bool input(HostInputReq* req, const ScriptValue* edited) {
  // The return value tells whether a value was entered, not whether it could be assigned; the
  // script's result carries the latter.
  if (!askValue(req)) {
    ktlRetBool(req->result != 0);
    return false;
  }
  const int done = edited ? ktlSetParm(0, edited) : ktlSetParmVal(0, req->type, req->buffer);
  ktlRetBool(done != 0);
  return true;
}

// Type and Native must agree in size and layout, because the assignment reads the buffer through
// the type code alone. The value starts at zero.
template <int Type, class Native>
void inputNative() {
  Native value{};
  HostInputReq req = inputRequest(Type, &value, int32_t(sizeof value), 0);
  input(&req, nullptr);
}

// The text is gathered in the state's work buffer, whose capacity is the length offered to the
// host. Without a usable buffer nothing is asked and no result is set.
void inputText(bool rightAligned) {
  ScriptThreadState* st = ktlThreadState();
  char* buffer = ktlWorkBuf();
  if (!st || !buffer || st->workBufCapacity <= 0) return;
  buffer[0] = 0;
  const int32_t size = st->workBufCapacity;
  HostInputReq req = inputRequest(kValString, buffer, rightAligned ? -size : size, 0);
  if (!askValue(&req)) {
    ktlRetBool(req.result != 0);
    return;
  }
  // The last byte is forced to zero between asking and assigning, so a host that fills the whole
  // buffer still leaves a terminated string. This step is why input is not used here.
  buffer[size - 1] = 0;
  ktlRetBool(ktlSetParmVal(0, kValString, buffer) != 0);
}

// Argument 0 made the type with value 0 unless it has it already.
ScriptValue* editedArg(int type) {
  // The returned cell is the script's variable itself, so the host edits it in place. A cell
  // already of the wanted type keeps its value as the starting point.
  ScriptValue* cell = ktlArg(0);
  if (cell->type == type) return cell;
  ktlValClear(cell);
  if (type == kValNumeric) {
    Numeric96_t zero;
    numericFromLong(&zero, 0);
    ktlValSet(cell, kValNumeric, &zero);
  } else {
    const int64_t zero = 0;
    ktlValSet(cell, type, &zero);
  }
  return cell;
}

int32_t send(int code, void* data = nullptr) { return ktlHostMsg(code, data); }

}  // namespace

void ktlBiGetint() { inputNative<kValInteger, int32_t>(); }
void ktlBiGetBigInt() { inputNative<kValBigInt, int64_t>(); }
void ktlBiGetDate() { inputNative<kValDate, uint32_t>(); }
void ktlBiGetTime() { inputNative<kValTime, uint32_t>(); }
void ktlBiGetString() { inputText(false); }
void ktlBiGetStringR() { inputText(true); }

void ktlBiGetDouble() {
  double value = 0;
  ScriptValue* cell = ktlArg(0);
  // Only a variable that already holds a double offers its value as the starting point; the cast
  // comes first because the d member is read. Other types start from 0.
  if ((cell->type == kValDouble || cell->type == kValDoubleL) && ktlValCast(cell, kValDouble))
    value = cell->d;
  HostInputReq req = inputRequest(kValDouble, &value, int32_t(sizeof value), 4);
  input(&req, nullptr);
}

void ktlBiGetTrue() {
  uint8_t value = 0;
  HostInputReq req = inputRequest(kValBool, &value, 1, 0);
  // input has already set the result to whether the assignment worked; after an entry it is
  // replaced by the BOOL entered, and after a cancel it is left alone.
  if (input(&req, nullptr)) ktlRetBool(value != 0);
}

void ktlBiGetNumeric() {
  ScriptValue* cell = editedArg(kValNumeric);
  // The buffer is the cell, not raw storage, hence the length 0.
  HostInputReq req = inputRequest(kValNumeric, cell, 0, 4);
  input(&req, cell);
}

void ktlBiGetMoney() {
  // The presets stand when the host is silent: editInPlace stays 0 and the amount goes through a
  // raw 64-bit buffer below.
  KtlValueOptions options{0, 1, 0, 0};
  send(kMsgValueOptions, &options);
  if (options.editInPlace > 0) {
    const ScriptThreadState* st = ktlThreadState();
    // Money mode 2 keeps amounts as numerics, so the cell is prepared as that type and the request
    // takes its type from the cell.
    ScriptValue* cell = editedArg(st && st->moneyMode == 2 ? kValNumeric : kValMoney);
    HostInputReq req = inputRequest(cell->type, cell, 0, 2);
    input(&req, cell);
    return;
  }
  int64_t raw = 0;
  HostInputReq req = inputRequest(kValMoney, &raw, int32_t(sizeof raw), 2);
  input(&req, nullptr);
}

void ktlBiMenu() {
  ScriptValue* items = ktlArg(0);
  if (items->type == kValArrayRef) {
    ktlRaiseError(kErrRuntime, "Array variable not supported");
    return;
  }
  void* array = items->type == kValObject ? ktlAsArray(items->p) : nullptr;
  KtlMenuReq req{};
  req.array = array;
  req.count = array ? ktlArraySize(array) : 0;
  // Only string elements count towards the width, measured in bytes. Twenty items whose longest is
  // "Cancel" give widest 6 and, further down, 15 rows.
  for (int32_t i = 0; i < req.count; ++i) {
    const ScriptValue* item = ktlArrayElem(array, i);
    if (item && item->type == kValString && item->s)
      req.widest = std::max(req.widest, int32_t(std::strlen(item->s)));
  }
  // Zero covers a value that is no array, an empty array and one without any nonempty string; all
  // answer -2 without asking the host.
  if (req.widest == 0) {
    ktlRetInt(-2);
    return;
  }
  req.rows = std::min(req.count, kMenuMaxRows);
  req.title = ktlArgText(1);
  req.text = ktlArgText(2);
  req.x = ktlArgWhole(3, -1);
  req.y = ktlArgWhole(4, -1);
  req.initial = ktlArgWhole(5, 0);
  req.answer = -2;
  send(kMsgMenu, &req);
  ktlRetInt(req.answer);
}

void ktlBiErrBox() {
  const ScriptValue* messages = ktlArg(0);
  void* array = messages->type == kValObject ? ktlAsArray(messages->p) : nullptr;
  // Anything but an array object answers 0 and no box is requested.
  if (!array) {
    ktlRetInt(0);
    return;
  }
  const ScriptThreadState* st = ktlThreadState();
  KtlErrBoxReq req{array, ktlArgText(1), ktlArgInt(2, 0), st && st->ansiSource ? 1 : 0};
  ktlRetInt(send(kMsgErrBox, &req));
}

void ktlBiInitProgress() {
  KtlProgressReq req{ktlArgInt(0, 1), ktlArgText(1, ""), ktlArgText(2, "")};
  send(kMsgProgressInit, &req);
}

void ktlBiUseProgress() {
  const ScriptValue* cell = ktlArg(0);
  // Other types are ignored rather than converted, so no message goes out for them.
  if (cell->type != kValInteger && cell->type != kValBigInt) return;
  int32_t value = ktlArgWhole(0, 0);
  send(kMsgProgressUse, &value);
}

void ktlBiRemProgress() { send(kMsgProgressRemove); }

void ktlBiBegAction() {
  // Waiting is switched off only by an actual BOOL false; a missing argument or one of another
  // type leaves noWait at 0.
  const bool noWait = ktlArgIsBool(2) && !ktlArgBool(2, true);
  KtlActionReq req{ktlArgInt(0, 2000), ktlArgText(1), noWait ? 1 : 0, ktlArgText(3)};
  send(kMsgActionBegin, &req);
}

void ktlBiChangeAction() {
  KtlActionText req{0, ktlArgText(0, "")};
  send(kMsgActionChange, &req);
}

void ktlBiEndAction() {
  int32_t delay = ktlArgInt(0, 250);
  send(kMsgActionEnd, &delay);
}

void ktlBiTestEvent() {
  KtlEventReq req{};
  req.words[6] = ktlArgInt(0, 0);
  send(kMsgTestEvent, &req);
  // Word 0 starts at zero, so the result is 0 unless the host writes a key code.
  ktlRetInt(req.words[0]);
}

void ktlBiAddEvent() {
  if (!ktlArgIsInt(0)) return;
  int32_t key = ktlArgInt(0, 0);
  send(kMsgAddEvent, &key);
}

void ktlBiSendNotify() {
  KtlNotifyReq req{};
  int32_t next = 1;
  // A leading integer shifts the rest by one. (7, "A", "Hi", 5) gives receiverId 7, receiver "A",
  // text from argument 2 and value 5; ("A", "Hi", 5) gives id 0 and takes the text from argument
  // 1.
  if (ktlArgIsInt(0)) {
    req.receiverId = ktlArgInt(0, 0);
    req.receiver = ktlArgFilled(1);
    next = 2;
  } else {
    req.receiver = ktlArgFilled(0);
  }
  if (!req.receiver) {
    ktlRetInt(-2);
    return;
  }
  req.text = ktlArgFilled(next);
  req.value = ktlArgInt(next + 1, 0);
  req.value2 = ktlArgInt(next + 2, kNotifyDefault);
  req.value3 = ktlArgInt(next + 3, kNotifyDefault);
  ktlRetInt(send(kMsgNotify, &req));
}

void ktlBiSystem() {
  if (!ktlArgIsInt(0)) return;
  const char* modeText = ktlArgText(1);
  // The first byte of a text argument is the fallback mode, so "A" gives 65 and an empty text 0;
  // the unsigned cast keeps bytes above 127 positive.
  KtlSystemReq req{ktlArgInt(0, 0), ktlArgInt(1, modeText ? uint8_t(modeText[0]) : 0),
                   ktlArgText(2)};
  send(kMsgSystem, &req);
}

void ktlBiKtlOpenConsole() { send(kMsgOpenConsole); }
void ktlBiKtlCloseConsole() { send(kMsgCloseConsole); }

void ktlBiCmdArgs() {
  KtlCmdArgsReq req{};
  const int32_t answer = send(kMsgCmdArgs, &req);
  ktlRetText(answer ? req.text : "");
}

void ktlBiUserNumber() { ktlRetInt(send(kMsgUserNumber)); }
// The answer is inverted: a host that does not handle the message counts as stand-alone.
void ktlBiIsStandAlone() { ktlRetBool(send(kMsgStandAlone) == 0); }
void ktlBiIsGUI() { ktlRetBool(send(kMsgGui) != 0); }
void ktlBiGetUIMode() { ktlRetInt(send(kMsgUiMode)); }

void ktlBiUnderRCWHost() {
  KtlKtcomEnvReq req{};
  send(kMsgKtcomEnvironment, &req);
  // The record decides, not the answer: the pointer starts null and must be filled by the host.
  ktlRetBool(req.rcwHost != nullptr);
}

void ktlBiGetPRNinfo() {
  KtlPrnInfo info{};
  send(kMsgPrnInfoGet, &info);
  // Missing texts are stored as empty strings, so the variables do not keep what they held before
  // the call.
  ktlSetParmVal(0, kValString, info.settings ? info.settings : "");
  ktlSetParmVal(1, kValString, info.device ? info.device : "");
  const uint8_t toFile = info.toFile ? 1 : 0;
  ktlSetParmVal(2, kValBool, &toFile);
  ktlRetText(info.printer);
}

void ktlBiSetPRNinfo() {
  // The printer name is argument 0 here, whereas ktlBiGetPRNinfo returns it as its result and
  // starts its arguments with the settings.
  KtlPrnInfo info{ktlArgText(0), ktlArgText(1), ktlArgText(2),
                  ktlArgBool(3, false) ? uint8_t(1) : uint8_t(0)};
  send(kMsgPrnInfoSet, &info);
}

void ktlBiKtlWait() {
  const int32_t ms = ktlArgInt(0, 0);
  // Zero and negative times return at once. Otherwise the calling thread is blocked for the whole
  // time, with no host message sent from here.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
