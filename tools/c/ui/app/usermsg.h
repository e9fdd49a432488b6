// User messages: numbered texts kept in record-manager files, shown in
// message windows with a help identifier of their own.
//
// A message file holds 260-byte records {16-bit number, 16-bit help
// identifier (0 none), text of up to 255 characters and a zero}, keyed by
// the number; the list layout has 300-byte records and 41-byte keys.
// msgFileOpen (list layout, name): the open file of exactly that name from
// a cache of 8, else opened read-only into the next slot in turn (closing
// the file that held it); null when it cannot be opened.  msgFileReset
// closes them all and starts the slots again.
// userMsgGet (name, number, help out): the text (a shared buffer, valid to
// the next call); a missing number gives "Сообщение N " and the number with
// help 0; a file that cannot be opened shows the record manager's error
// under "Сообщение пользователю" and gives null.
// userMsgBox (flags, text, number): the text under the title "Сообщение "
// and the number, the status " ~F1~ Помощь  ~ESC~ Продолжить", shown
// again until Esc (27) or a right click (517), which it answers.
// userMsgShow (name, number): inside the help context (name, number), the
// message under its own help identifier when it has one; 27 without a
// message.  userMsgPick (name, number, panel) shows the text as a pick
// list (panelPickList) under the same title with the status " Введите
// правильное значение  ~F1~ Помощь".
// userMsgBrowse (name, x, y): the file's messages in the browser
// "L_BNKMSG" of the tools resource library as a pick list at (x, y);
// the picked message's number, 0 when none was picked or the list cannot
// be loaded, -1 (after the record manager's error) when the file cannot be
// opened.
// toolsMsgFileName (out, size): the tools message file, "tools.msg" in
// DATABASEDIR, else in the current tools folder; -1 (out emptied) when it
// does not fit.
//
// Formats: a message text used as a format takes typed arguments only.
// userMsgFormatText accepts the conversions d i u x X c (integers) and s
// (texts) and "%%", with the flags "-+ #0", a width and a precision of at
// most 255 each; every conversion takes the next argument, which must be of
// its kind, and every argument must be taken.  Anything else (%n, '*',
// length letters, a missing, extra or mismatched argument) leaves the text
// as it stands; the answer says whether it was formatted.
// userMsgFormat (name, number, flags, arguments) shows the formatted text as
// userMsgShow does; userMsgAsk (name, number, default, arguments) asks it
// as a yes/no question (1 yes, 0 no, 27 Esc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct BtrvFile;
struct Panel;

struct UserMsgRecord {
  uint16_t number;
  uint16_t helpId;
  char text[256];
} __attribute__((packed));
static_assert(sizeof(UserMsgRecord) == 260, "a user-message record is 260 bytes");

inline constexpr uint32_t kUserMsgKeySize = 4;
inline constexpr uint32_t kUserMsgListRecord = 300;
inline constexpr uint32_t kUserMsgListKey = 41;
inline constexpr int kMsgFileSlots = 8;

struct UserMsgArg {
  enum Kind { integer, text } kind;
  int64_t number;
  const char* string;
  static UserMsgArg of(int64_t v) { return {integer, v, nullptr}; }
  static UserMsgArg of(const char* s) { return {text, 0, s}; }
};

BtrvFile* msgFileOpen(int listLayout, const char* name);
void msgFileReset();
const char* userMsgGet(const char* name, int32_t number, int32_t* helpId);
const char* userMsgText(const char* name, int32_t number);
int userMsgBox(int flags, const char* text, int32_t number);
int userMsgShow(const char* name, int32_t number);
int userMsgPick(const char* name, int32_t number, Panel* panel);
int userMsgBrowse(const char* name, int x, int y);
int toolsMsgFileName(char* out, std::size_t size);
bool userMsgFormatText(const char* format, const UserMsgArg* args, std::size_t count,
                       std::string& out);
int userMsgFormat(const char* name, int32_t number, int flags, const UserMsgArg* args,
                  std::size_t count);
int userMsgAsk(const char* name, int32_t number, int defaultAnswer, const UserMsgArg* args,
               std::size_t count);
