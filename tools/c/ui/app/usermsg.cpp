/*
 * Fetches numbered texts from record files and shows them as boxes, questions, pick lists or a
 * browsable list. Files come from a small cache of open handles, and a fetched text lands in one
 * shared buffer. The showing functions pass through a common scope that sets up the help context,
 * fetches and copies the text, and hands the copy to the window of their choice. Texts with
 * arguments are checked and formatted in between.
 */
#include "ui/app/usermsg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "btrv/btrvfile.h"
#include "money/cp866lit.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/browse/pickrecord.h"
#include "ui/dialog/cwinex.h"
#include "ui/dialog/msgboxes.h"
#include "ui/field/droplist.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/toolsdirs.h"
#include "ui/tools/toolsreslib.h"

namespace {

constexpr int32_t kReadOnly = -2;
constexpr BtrvOp kGetEqual = 5;
constexpr int kClosedByMouse = 517;
constexpr int kEsc = 27;
constexpr auto kMissing = cp866Lit("Сообщение N ");
constexpr auto kTitle = cp866Lit("Сообщение ");
constexpr auto kOpenError = cp866Lit("Сообщение пользователю");
constexpr auto kStatus = cp866Lit(" ~F1~ Помощь  ~ESC~ Продолжить");
constexpr auto kPickStatus = cp866Lit(" Введите правильное значение  ~F1~ Помощь");
constexpr char kToolsMsgFile[] = "tools.msg";

// One cached open file. The name and layout count only while file is not null.
struct Slot {
  BtrvFile* file = nullptr;
  std::string name;
  int listLayout = 0;
};

Slot slots[kMsgFileSlots];
// Starts at -1 so that the first open, which advances it, takes slot 0.
int lastUsed = -1;
int lastFound = 0;
char shared[sizeof(UserMsgRecord)];

}  // namespace

// The cache keeps ownership of the answer, so callers don't close it. Slots are reused in strict
// turn, however recently a file was found: with all 8 taken by opens in order, the ninth different
// file closes the one in slot 0, and pointers to that one must no longer be used.
BtrvFile* msgFileOpen(int listLayout, const char* name) {
  if (!name) return nullptr;
  const int layout = listLayout ? 1 : 0;
  // Two names that differ only in case are two files here.
  for (int i = 0; i < kMsgFileSlots; ++i) {
    if (slots[i].file && slots[i].listLayout == layout && slots[i].name == name) {
      lastFound = i;
      return slots[i].file;
    }
  }
  lastUsed = (lastUsed + 1) % kMsgFileSlots;
  Slot& slot = slots[lastUsed];
  if (slot.file) btrvClose(&slot.file);
  slot.name.clear();
  const uint32_t record = layout ? kUserMsgListRecord : sizeof(UserMsgRecord);
  const uint32_t key = layout ? kUserMsgListKey : kUserMsgKeySize;
  if (btrvOpen(&slot.file, name, kReadOnly, record, key, 0, nullptr, nullptr, nullptr, nullptr) !=
      0) {
    // The slot stays empty after a failed open, yet the turn has moved on.
    slot.file = nullptr;
    return nullptr;
  }
  slot.name = name;
  slot.listLayout = layout;
  return slot.file;
}

void msgFileReset() {
  for (Slot& slot : slots) {
    if (slot.file) btrvClose(&slot.file);
    slot.name.clear();
  }
  lastUsed = -1;
  lastFound = 0;
}

const char* userMsgGet(const char* name, int32_t number, int32_t* helpId) {
  if (helpId) *helpId = 0;
  BtrvFile* file = msgFileOpen(0, name);
  if (!file) {
    btrvShowError(kOpenError.data());
    return nullptr;
  }
  // The number fills just the first two of the four key bytes, so the rest must be zeroed of what
  // an earlier lookup left there.
  std::memset(file->key, 0, kUserMsgKeySize);
  const auto key = static_cast<uint16_t>(number);
  std::memcpy(file->key, &key, sizeof key);
  file->dataLen = sizeof(UserMsgRecord);
  if (btrvGet(file, kGetEqual) != 0) {
    // A missing number still gives a text, not null, so callers show it like a real message.
    std::snprintf(shared, sizeof shared, "%s%d", kMissing.data(), number);
    return shared;
  }
  UserMsgRecord record;
  std::memcpy(&record, file->data, sizeof record);
  // A stored text may fill all 256 bytes; the forced zero keeps later string reads inside the
  // buffer.
  record.text[sizeof record.text - 1] = 0;
  std::memcpy(shared, record.text, sizeof record.text);
  if (helpId) *helpId = record.helpId;
  return shared;
}

const char* userMsgText(const char* name, int32_t number) {
  return userMsgGet(name, number, nullptr);
}

namespace {

std::string titleOf(int32_t number) {
  char title[64];
  std::snprintf(title, sizeof title, "%s%d", kTitle.data(), number);
  return title;
}

}  // namespace

int toolsMsgFileName(char* out, std::size_t size) {
  const char* folder = toolsFolder(ToolsFolder::database);
  if (!*folder) folder = toolsFolder(ToolsFolder::current);
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name += '/';
  name += kToolsMsgFile;
  // The ending zero needs a byte too: "/db/tools.msg" has 13 characters and fits from size 14 on.
  if (name.size() >= size) {
    if (size) out[0] = 0;
    return -1;
  }
  std::memcpy(out, name.c_str(), name.size() + 1);
  return 0;
}

int userMsgBox(int flags, const char* text, int32_t number) {
  const std::string title = titleOf(number);
  const char* lines[] = {text ? text : ""};
  for (;;) {
    const int key = cwinEx(lines, 1, nullptr, 0, 0, 0, -1, -1, (flags & 1) != 0, title.c_str(),
                           kStatus.data(), 0, 0);
    // Any other key brings the same window up again.
    if (key == kEsc || key == kClosedByMouse) return key;
  }
}

namespace {

// Shows a message of the file inside its help context; show gets the text.
template <typename Show>
int inMessageScope(const char* name, int32_t number, Show show) {
  HelpCtxScope scope;
  helpCtxPush(&scope, name, number, true);
  int32_t help = 0;
  const char* text = userMsgGet(name, number, &help);
  // This stands as the answer when no text could be fetched, so callers see the same 27 as for
  // Esc.
  int answer = kEsc;
  if (text) {
    // The text lies in the shared buffer, which another lookup made while the window is open would
    // overwrite.
    const std::string copy = text;
    int32_t before = 0;
    const char* context = helpCtxGet(&before);
    // A message with its own help identifier replaces the current one just while it is shown; the
    // earlier one is back before the scope is popped.
    if (help) helpCtxSet(context, help);
    answer = show(copy);
    if (help) helpCtxSet(context, before);
  }
  helpCtxPop(&scope);
  return answer;
}

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

// Reads at most three digits worth a number of 0-255; false past that.
bool smallNumber(const char*& p) {
  // No digits at all passes as 0, which makes width and precision optional. The test inside the
  // loop refuses 256 at its last digit and keeps a long run of digits from overflowing.
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > 255) return false;
  }
  return true;
}

}  // namespace

// Appends one checked conversion: its size first, then the text.
template <typename Value>
bool appendConversion(std::string& out, const std::string& directive, Value value) {
  // A null buffer of size 0 makes snprintf only count. "%05lld" with 42 counts 5, so 6 bytes are
  // taken for the ending zero, which is then popped, and "00042" is appended.
  const int n = std::snprintf(nullptr, 0, directive.c_str(), value);
  if (n < 0) return false;
  std::string piece(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(piece.data(), piece.size(), directive.c_str(), value);
  piece.pop_back();
  out += piece;
  return true;
}

// The format comes from a file, so each directive is checked against the typed arguments before
// snprintf sees it; a mismatch there would be undefined behaviour. The result is built aside and
// replaces out only at the end, so a failure halfway leaves the raw format in out. A null format
// gives an empty text and false.
bool userMsgFormatText(const char* format, const UserMsgArg* args, std::size_t count,
                       std::string& out) {
  out = format ? format : "";
  if (!format) return false;
  std::size_t used = 0;
  std::string result;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      result += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      result += '%';
      ++p;
      continue;
    }
    std::string flags;
    while (isFlag(*p)) flags += *p++;
    if (!smallNumber(p)) return false;
    if (*p == '.') {
      ++p;
      if (!smallNumber(p)) return false;
    }
    const char conversion = *p;
    // The zero is tested by itself because strchr also finds the ending zero of its string, so a
    // format ending in "%5" would pass.
    if (conversion == 0 || !std::strchr("diuxXcs", conversion) || used >= count) return false;
    const bool integer = conversion != 's';
    const UserMsgArg& arg = args[used++];
    if (arg.kind != (integer ? UserMsgArg::integer : UserMsgArg::text)) return false;
    // Only the flags each conversion defines: '#' for the hexadecimal ones,
    // '-' alone for characters and texts.
    const bool hex = conversion == 'x' || conversion == 'X';
    const bool plain = conversion == 'c' || conversion == 's';
    for (const char f : flags) {
      if ((f == '#' && !hex) || (plain && f != '-')) return false;
    }
    // Copies from the "%" through the conversion letter and leaves p on the character after it.
    std::string directive(start, ++p);
    bool ok;
    if (!integer) {
      ok = appendConversion(result, directive, arg.string ? arg.string : "");
    } else if (conversion == 'c') {
      // The detour through unsigned char keeps one byte and makes codes above 127 positive.
      ok = appendConversion(result, directive, static_cast<int>(static_cast<unsigned char>(arg.number)));
    } else {
      // The length goes before the last letter, so "%08x" becomes "%08llx" and matches the long
      // long passed.
      directive.insert(directive.size() - 1, "ll");
      ok = appendConversion(result, directive, static_cast<long long>(arg.number));
    }
    if (!ok) return false;
  }
  if (used != count) return false;
  out = result;
  return true;
}

int userMsgFormat(const char* name, int32_t number, int flags, const UserMsgArg* args,
                  std::size_t count) {
  return inMessageScope(name, number, [&](const std::string& text) {
    std::string formatted;
    // The answer can be ignored: when formatting is refused, formatted holds the raw text, and
    // that is shown.
    userMsgFormatText(text.c_str(), args, count, formatted);
    return userMsgBox(flags, formatted.c_str(), number);
  });
}

int userMsgShow(const char* name, int32_t number) {
  return inMessageScope(
      name, number, [&](const std::string& text) { return userMsgBox(0, text.c_str(), number); });
}

int userMsgPick(const char* name, int32_t number, Panel* panel) {
  return inMessageScope(name, number, [&](const std::string& text) {
    return panelPickList(text.c_str(), panel, titleOf(number).c_str(), kPickStatus.data());
  });
}

int userMsgAsk(const char* name, int32_t number, int defaultAnswer, const UserMsgArg* args,
               std::size_t count) {
  return inMessageScope(name, number, [&](const std::string& text) {
    std::string formatted;
    userMsgFormatText(text.c_str(), args, count, formatted);
    return msgAskOnConsole(formatted.c_str(), defaultAnswer, -1, -1);
  });
}

namespace {

// The columns of the row being drawn.
char numberText[8];
char textText[sizeof UserMsgRecord::text];

void fillMessageRow(BrowsePanel* browser) {
  UserMsgRecord record;
  std::memcpy(&record, browser->browse.file->data, sizeof record);
  std::snprintf(numberText, sizeof numberText, "%u", record.number);
  std::memcpy(textText, record.text, sizeof textText);
  textText[sizeof textText - 1] = 0;
}

}  // namespace

int userMsgBrowse(const char* name, int x, int y) {
  BtrvFile* file = msgFileOpen(0, name);
  if (!file) {
    btrvShowError(kOpenError.data());
    return -1;
  }
  ResLib* library = toolsResLib();
  BrowsePanel* browser = library ? browseLoadPanel(library, "L_BNKMSG") : nullptr;
  if (!browser) return 0;
  BrowseSetup setup{};
  setup.file = file;
  setup.records.onFillRow = fillMessageRow;
  // The browser gets the addresses of the two column buffers, which fillMessageRow refills from
  // the file's current record.
  void* const values[] = {numberText, textText};
  browseInit(browser, setup, values, 2);
  UserMsgRecord picked{};
  const int answer = browsePickRecord(browser, x, y, 0, &picked) == 0 ? picked.number : 0;
  // Only the browser is freed; the file stays open in the cache.
  browseFree(browser);
  return answer;
}
