/*
 * Logs an operator in by number and password and changes the password afterwards. The number
 * panel's procedure calls tryLogin, which reads the operator's record, has the password checked
 * and only then fills the global operator state. A stored password entry is preferred; a clear
 * password still in the record is accepted when there is no entry, then moved into one and wiped
 * from the record. The operators file is opened for each reading and closed again, and typed
 * passwords live in Secret objects that wipe themselves.
 */
#include "ui/data/oper/operlogin.h"

#include <cstring>

#include "btrv/btrvfile.h"
#include "btrv/btrvthread.h"
#include "core/fieldtype.h"
#include "money/cp866lit.h"
#include "trace/kttrace.h"
#include "ui/app/ktrtl.h"
#include "ui/app/usermsg.h"
#include "ui/con/keycodes.h"
#include "ui/con/keyqueue.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/oper/operfiles.h"
#include "ui/data/oper/operpass.h"
#include "ui/dialog/inputbox.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelfocus.h"
#include "ui/run/panelrun.h"
#include "ui/tools/toolsdirs.h"

// The number, attribute, allowed letters and words are filled by tryLogin after acceptance; a
// refused login leaves the previous values. The letter is not set by the login.
int16_t operNumber = 0;
int16_t operLetter = 0;
char operAllowedLetters[51] = {};
uint8_t operAttribute = 0;
int16_t operAttrWords[3] = {};
int16_t operPresetNumber = 0;
bool operPasswordGiven = false;

namespace {

constexpr BtrvOp kUpdate = 3, kGetEqual = 5;
constexpr int32_t kNotFound = 4, kNoFile = 12, kNoProcedure = 3;
constexpr int kMsgNoOperator = 1, kMsgWrongPassword = 2;
// Eight characters and the terminator, the same size as the password field of the operator's
// record.
constexpr std::size_t kPasswordRoom = 9;
constexpr uint32_t kDoubleFrame = 0x100;

constexpr auto kStatus = cp866Lit(" ~Enter~ Ввод  ~Esc~ Выход");
constexpr auto kNumberLabel = cp866Lit("Введите Ваш номер");
constexpr auto kPasswordLabel = cp866Lit("Введите пароль");
constexpr auto kOldPassword = cp866Lit("Введите старый пароль");
constexpr auto kNewPassword = cp866Lit("Введите новый пароль");
constexpr auto kCaption = cp866Lit("Регистрация");

// A password typed or given, wiped when it goes.
struct Secret {
  char text[kPasswordRoom] = {};
  ~Secret() { clear(); }
  void clear() { operPassWipe(text, sizeof text); }
  bool empty() const { return text[0] == '\0'; }
};

// What the number panel's procedure works with.
struct Login {
  OperOpenProc open;
  int16_t number;
  Secret typed;
  // The answer decided at the loop start, given at the next key.
  int end;
};
Login* login = nullptr;

// A refused password goes to the tools trace with the operator's number
// only.
void traceRefused(const char* op, int16_t number) {
  if (TraceObj* t = rtlToolsTrace())
    t->trace(t, __FILE__, __LINE__, "ToolsTrace", op, 4, "operator %d: wrong password", number);
}

// Reads the operator's record through the open procedure; the status.
int32_t readOperator(OperOpenProc open, int32_t mode, int16_t number, OperRec* out) {
  if (const int32_t status = open(mode)) return status;
  if (!operFile) return kNoProcedure;
  std::memset(operFile->key, 0, sizeof number);
  std::memcpy(operFile->key, &number, sizeof number);
  operFile->dataLen = operFile->bufLen;
  const int32_t status = btrvGet(operFile, kGetEqual);
  if (status == 0) {
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, operFile->data, std::min<std::size_t>(operFile->dataLen, sizeof *out));
    // The fields may come without a terminator, so one is forced before they are used as strings.
    out->password[sizeof out->password - 1] = 0;
    out->letters[sizeof out->letters - 1] = 0;
  }
  return status;
}

// Clears a clear password left in the operator's record (open mode 0).
void clearLegacyField(OperOpenProc open, int16_t number) {
  OperRec record;
  int32_t status = readOperator(open, kOperOpenChange, number, &record);
  if (status == 0 && record.password[0]) {
    // The update writes the file's own buffer, so the password is wiped there; the copy in record
    // is wiped separately below.
    auto* data = static_cast<char*>(operFile->data);
    operPassWipe(data + offsetof(OperRec, password), sizeof record.password);
    status = btrvDoOp(operFile, kUpdate);
  }
  if (operFile) btrvClose(&operFile);
  operPassWipe(&record, sizeof record);
  if (status != 0) btrvShowError(kCaption.data());
}

// Runs the password panel into the secret; false on Esc.
int passwordProc(Panel*, int key) { return key == kKeyEnter || key == kKeyEsc ? -key : key; }

bool askPassword(Secret& secret) {
  secret.clear();
  Panel* panel = panelNewProc(kDoubleFrame, 1, 1, 32, 9, 49, 15, passwordProc, 0, 0, kNoField,
                              kStatus.data(), nullptr);
  if (!panel) return false;
  panelAddLabel(panel, 0, kPasswordLabel.data(), 2, 1);
  PanelField* f = panelAddField(panel, kFieldInput, 0, FT_STRING, secret.text, kPasswordRoom, 5,
                                3, 8, 1, 0, 0, 0, 0, 0);
  if (f) f->state |= kStateMasked;
  const int answer = -panelRun(panel);
  panelFree(panel);
  return answer == kKeyEnter;
}

enum class Hash { none, stored, failed };

// Checks the password of an operator until it is accepted; false when
// the login is cancelled.
bool acceptPassword(Login& l, const OperRec& record, bool* asked) {
  OperPassRec stored{};
  const int32_t status = operPassLookup(record.number, &stored);
  // A missing entry or a missing file means only that no password is stored yet. Any other failure
  // refuses the login, so a read error is not taken for an operator without a password.
  const Hash hash = status == 0                               ? Hash::stored
                    : status == kNotFound || status == kNoFile ? Hash::none
                                                               : Hash::failed;
  if (hash == Hash::failed) {
    btrvShowError(kCaption.data());
    return false;
  }
  const bool legacy = hash == Hash::none && record.password[0] != '\0';
  *asked = hash == Hash::stored || legacy;
  // With neither an entry nor a clear password the operator is let in unasked, and
  // operPasswordGiven becomes false.
  if (!*asked) return true;
  for (;;) {
    // A password handed to operLoginDialog is tried first without a panel. After a wrong one the
    // secret is cleared, so the next turn asks for it; the loop ends on a match or on Esc.
    if (l.typed.empty() && !askPassword(l.typed)) {
      l.typed.clear();
      operPresetNumber = 0;
      return false;
    }
    const bool right = hash == Hash::stored
                           ? operPassMatches(stored, l.typed.text)
                           : std::strncmp(l.typed.text, record.password, kPasswordRoom) == 0;
    if (right) break;
    traceRefused("Login", record.number);
    operUserMessage(kMsgWrongPassword);
    l.typed.clear();
  }
  if (legacy) {
    // The order matters: the clear password is wiped only once the entry is stored, so a failure
    // leaves the operator a password that works. The login itself is accepted either way.
    if (operPassSet(record.number, l.typed.text) == 0)
      clearLegacyField(l.open, record.number);
    else
      btrvShowError(kCaption.data());
  }
  operPassWipe(&stored, sizeof stored);
  return true;
}

// The number panel's turn on Enter (or at the start for a preset number).
int tryLogin(Login& l) {
  if (!l.open) {
    *btrvLastStatusPtr() = kNoProcedure;
    return -kKeyEsc;
  }
  OperRec record;
  const int32_t status = readOperator(l.open, kOperOpenLogin, l.number, &record);
  // The record has been copied, and clearLegacyField may have to open the file again in another
  // mode, so it is closed at once.
  if (operFile) btrvClose(&operFile);
  if (status == kNotFound) {
    // An unknown number answers 0 and keeps the panel open for another try. Clearing the preset
    // stops it from being tried again.
    operPresetNumber = 0;
    operUserMessage(kMsgNoOperator);
    return 0;
  }
  if (status != 0) {
    btrvShowError(kCaption.data());
    return -kKeyEsc;
  }
  bool asked = false;
  const bool accepted = acceptPassword(l, record, &asked);
  operPassWipe(record.password, sizeof record.password);
  if (!accepted) return -kKeyEsc;
  operNumber = record.number;
  operAttribute = record.attribute;
  std::memcpy(operAllowedLetters, record.letters, sizeof operAllowedLetters);
  std::memcpy(operAttrWords, record.words, sizeof operAttrWords);
  operPasswordGiven = asked;
  l.typed.clear();
  operPresetNumber = 0;
  return -kKeyEnter;
}

// A preset number logs in at the loop start, whose answer ends nothing:
// the outcome waits for the Enter pushed back.
int numberProc(Panel*, int key) {
  // Once a preset login is decided, the next Enter or Esc only delivers that outcome; tryLogin is
  // not run a second time.
  if (login->end && (key == kKeyEnter || key == kKeyEsc)) return login->end;
  if (key == kKeyEsc) return -kKeyEsc;
  if (key == kKeyEnter) return tryLogin(*login);
  if (key == kProcLoopStart && operPresetNumber) {
    // Only a final outcome, accepted or refused, is negative and gets stored. An unknown preset
    // number gives 0, and the operator can type another.
    if (const int answer = tryLogin(*login); answer < 0) {
      login->end = answer;
      keyUnget(kKeyEnter);
    }
    return 0;
  }
  return key;
}

}  // namespace

int operLoginDialog(int16_t number, const char* password, OperOpenProc open) {
  Login l{open, number, {}, 0};
  // The buffer starts zeroed and at most 8 characters are copied, so the text stays terminated.
  if (password) std::strncpy(l.typed.text, password, kPasswordRoom - 1);
  operPresetNumber = number;
  // The panel procedure has no argument for its data and finds it through this pointer. The outer
  // value is put back at the end, so a login started inside another does not disturb it.
  Login* outer = login;
  login = &l;
  // If the panel cannot be made, the login counts as cancelled.
  int answer = kKeyEsc;
  if (Panel* panel = panelNewProc(kDoubleFrame, 1, 1, 25, 6, 55, 10, numberProc, 0, 0, kNoField,
                                  kStatus.data(), nullptr)) {
    panelAddLabel(panel, 0, kNumberLabel.data(), 3, 2);
    panelAddField(panel, kFieldInput, 0, FT_INT16, &l.number, 0, 22, 2, 4, 1, 0, 0, 0, 0, 0);
    answer = -panelRun(panel);
    panelFree(panel);
  }
  login = outer;
  operPresetNumber = 0;
  return answer == kKeyEsc || answer != kKeyEnter ? kKeyEsc : 0;
}

// Answers 0 on every path, so a caller cannot tell from it whether the password changed.
int operChangePassword(OperOpenProc open) {
  Secret old, fresh;
  // The old password is asked for only if this login needed one.
  if (operPasswordGiven) {
    if (inputBoxEx(kOldPassword.data(), FT_STRING, old.text, kPasswordRoom, 8, true, 0, nullptr,
                   nullptr) != kKeyEnter)
      return 0;
    OperPassRec stored{};
    bool right;
    if (operPassLookup(operNumber, &stored) == 0) {
      right = operPassMatches(stored, old.text);
    } else {
      OperRec record{};
      // With no stored entry found, the clear password of the record is compared. A null open
      // procedure or a failed read counts as a wrong password.
      right = open && readOperator(open, kOperOpenLogin, operNumber, &record) == 0 &&
              std::strncmp(old.text, record.password, kPasswordRoom) == 0;
      if (operFile) btrvClose(&operFile);
      operPassWipe(&record, sizeof record);
    }
    operPassWipe(&stored, sizeof stored);
    if (!right) {
      traceRefused("ChangePassword", operNumber);
      operUserMessage(kMsgWrongPassword);
      return 0;
    }
  }
  if (inputBoxEx(kNewPassword.data(), FT_STRING, fresh.text, kPasswordRoom, 8, true, 0, nullptr,
                 nullptr) != kKeyEnter)
    return 0;
  // As at login, the new entry is stored first and the clear field wiped only after that succeeds.
  if (operPassSet(operNumber, fresh.text) != 0) {
    btrvShowError(kCaption.data());
    return 0;
  }
  // From now on a further change in the same session asks for the old password.
  operPasswordGiven = true;
  if (open) clearLegacyField(open, operNumber);
  return 0;
}
