/*
 * Asks the user for one value at the console and stores it in the request's buffer. The value type
 * picks the input field and its default width; most types are edited directly in the buffer, while
 * NUMERIC and MONEY go through a local value that is written back only on Enter. The short request
 * is served by the same code through a temporary full one.
 */
#include "ktl/host/hostinput.h"

#include <cstring>

#include "console/msgbox.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlvalue.h"
#include "ui/dialog/inputbox.h"

namespace {

constexpr int kEnter = 13;

struct FieldKind {
  uint8_t type;
  int width;
};

bool fieldKind(const HostInputReq* req, FieldKind* kind) {
  switch (req->type) {
    case kValInteger:
      *kind = {129, 12};
      return true;
    case kValBigInt:
      *kind = {154, 22};
      return true;
    case kValNumeric:
      *kind = {153, 18};
      return true;
    case kValMoney:
      *kind = {134, 18};
      return true;
    case kValDouble:
      *kind = {132, 24};
      return true;
    case kValDoubleL:
      *kind = {17, 26};
      return true;
    case kValString:
      *kind = {uint8_t(req->rightAligned ? 18 : 7), 70};
      return true;
    case kValDate:
      *kind = {137, 10};
      return true;
    case kValTime:
      *kind = {138, 10};
      return true;
    default:
      // Leaves kind unset, so the caller must not use it after false.
      return false;
  }
}

int ask(const HostInputReq* req, const FieldKind& kind, void* value, int32_t length, int width) {
  return inputBoxEx(req->prompt, kind.type, value, length, width, req->style != 0, 0, req->title,
                    req->text2);
}

// The edited cell (length 0) or the native buffer, through the value form
// the field edits.
int askNumeric(HostInputReq* req, const FieldKind& kind, int width) {
  auto* cell = static_cast<ScriptValue*>(req->buffer);
  Numeric96_t value;
  // A cell that gives no numeric value starts the edit from 0.
  if (!ktlCellNumeric(cell, &value)) numericFromLong(&value, 0);
  const int key = ask(req, kind, &value, req->decimals, width);
  // The cell is replaced only on Enter; any other key leaves the old value in place.
  if (key == kEnter) {
    ktlValClear(cell);
    ktlValSet(cell, kValNumeric, &value);
  }
  return key;
}

int askMoney(HostInputReq* req, const FieldKind& kind, int width) {
  FDecimal_t value{};
  auto* cell = static_cast<ScriptValue*>(req->buffer);
  // Length 0 means the buffer is a script cell; any other length means it holds a raw FDecimal_t,
  // copied in and out as bytes.
  if (req->length == 0)
    ktlCellMoney(cell, &value);
  else
    std::memcpy(&value, req->buffer, sizeof value);
  const int key = ask(req, kind, &value, req->decimals, width);
  if (key != kEnter) return key;
  if (req->length == 0) {
    ktlValClear(cell);
    ktlValSet(cell, kValMoney, &value);
  } else {
    std::memcpy(req->buffer, &value, sizeof value);
  }
  return key;
}

}  // namespace

int hostAskValue(HostInputReq* req) {
  if (!req || !req->buffer) return 0;
  // Set before the type is looked at, so a request of an unsupported type is marked as handled
  // too.
  req->handled = -1;
  if (req->type == kValBool) {
    // A null prompt becomes an empty text. Any answer but 1 stores 0, and the function still
    // returns 0, so the choice is seen only in the buffer.
    const int answer = msgAsk(req->prompt ? req->prompt : "", 0, -1, -1);
    *static_cast<uint8_t*>(req->buffer) = answer == 1 ? 1 : 0;
    return 0;
  }
  FieldKind kind;
  if (!fieldKind(req, &kind)) return 0;
  int width = req->width > 0 ? req->width : kind.width;
  // Only a given width grows: 20 becomes 21, while a missing one keeps the default 70.
  if (req->type == kValString && req->width > 0) width = req->width + 1;
  int key = 0;
  switch (req->type) {
    case kValNumeric:
      // NUMERIC is edited only in a cell; a request with a native buffer returns 0 without asking.
      if (req->length != 0) return 0;
      key = askNumeric(req, kind, width);
      break;
    case kValMoney:
      key = askMoney(req, kind, width);
      break;
    case kValDouble:
    case kValDoubleL:
      // The opposite of NUMERIC: doubles are edited straight in a native buffer, so a cell request
      // returns unasked.
      if (req->length == 0) return 0;
      key = ask(req, kind, req->buffer, req->decimals, width);
      break;
    case kValString:
      key = ask(req, kind, req->buffer, req->length, width);
      break;
    default:
      key = ask(req, kind, req->buffer, 0, width);
  }
  return key == kEnter ? 0 : 1;
}

int hostAskValueShort(HostInputReq* req) {
  if (!req) return 0;
  // Cleared first, so the title and second text, which the short record does not supply, are null.
  HostInputReq local{};
  local.type = req->type;
  local.buffer = req->buffer;
  local.length = req->length;
  local.prompt = req->prompt;
  local.width = req->width;
  local.rightAligned = req->rightAligned;
  local.style = req->style;
  local.decimals = req->decimals;
  const int answer = hostAskValue(&local);
  // The handled marker is set in the local request only and is not copied back.
  req->type = local.type;
  req->buffer = local.buffer;
  req->length = local.length;
  req->prompt = local.prompt;
  req->width = local.width;
  req->rightAligned = local.rightAligned;
  req->style = local.style;
  req->decimals = local.decimals;
  return answer;
}
