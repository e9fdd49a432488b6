/*
 * Loads an operator item from its record file into an OperItem and runs it. Loading picks the
 * system or user file by the number, lays the operator's own parameter area over the item's, and
 * then fills the fields that suit a report or another type. Running chooses by kind between a
 * caller's procedure, a report macro, a program and a plain view of a file. The operator's number
 * and letter come from the login globals, so they must be set before an item is loaded.
 */
#include "ui/data/oper/operitem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "btrv/btrvfile.h"
#include "console/rtluser.h"
#include "edit/front/conedit.h"
#include "money/cp866lit.h"
#include "process/process.h"
#include "ui/app/printsettings.h"
#include "ui/app/usermsg.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/dict/escseq.h"
#include "ui/data/dict/namealg.h"
#include "ui/data/oper/operlogin.h"
#include "ui/dialog/msgboxes.h"
#include "ui/hostseam.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr BtrvOp kGetEqual = 5, kGetFirst = 12;
constexpr int32_t kNotFound = 4, kReadOnly = -2;
constexpr int kMsgNothingToRun = 73, kMsgNoItem = 245;
constexpr int16_t kDefaultPage = 32000;
// The 81 bytes of the parameter text less its terminator.
constexpr std::size_t kParamMax = 80;

constexpr auto kFindCaption = cp866Lit("Поиск модуля");
constexpr auto kRunCaption = cp866Lit("Выполнение процедуры");
constexpr auto kNoRoom = cp866Lit("Ошибка передачи параметров меню операциониста - нет места");
constexpr auto kStartFailed = cp866Lit("Ошибка при запуске выполняемого модуля");
constexpr char kOpenCaption[] = "iOpen_Files";
constexpr auto kClassScript = cp866Lit("Сист.+макроязык");
constexpr auto kClassSystem = cp866Lit("Системный");
constexpr int16_t kClassGroup = 19;
constexpr char kDefaultReport[] = "report";

// Copies a field of n bytes (not always terminated) into a text of size.
template <std::size_t N>
void copyField(char (&to)[N], const char* from, std::size_t n) {
  // Two limits hold at once: the source may fill its field with no zero at the end, and the target
  // needs room for one. A report name filling all 9 bytes thus arrives whole in a 10-byte buffer.
  const std::size_t len = strnlen(from, std::min(n, N - 1));
  std::memcpy(to, from, len);
  to[len] = '\0';
}

// The key is packed as the letter in byte 0 and the number in bytes 1 and 2. A closed file answers
// 3, and the output is written only on success.
int32_t findIn(BtrvFile* file, char letter, int16_t number, OperItemRec* out) {
  if (!file) return 3;
  std::memset(file->key, 0, kOperItemKeyLen);
  static_cast<char*>(file->key)[0] = letter;
  std::memcpy(static_cast<char*>(file->key) + 1, &number, sizeof number);
  file->dataLen = sizeof(OperItemRec);
  const int32_t status = btrvGet(file, kGetEqual);
  if (status == 0) {
    // A record shorter than the structure leaves the remaining fields zero, and a longer one is
    // cut to it.
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, file->data, std::min<std::size_t>(file->dataLen, sizeof *out));
  }
  return status;
}

// The handle is taken by reference because open sets it during the call; passed by value it would
// still be null when findIn uses it. The file is left open, so later searches skip the opening.
int32_t findModule(int32_t (*open)(int32_t), BtrvFile*& file, char letter, int16_t number,
                   OperItemRec* out) {
  int32_t status = open(kReadOnly);
  if (status == 0) status = findIn(file, letter, number, out);
  if (status != 0 && status != kNotFound) btrvShowError(kFindCaption.data());
  return status;
}

// The report's output: the text folder, the name's stem, the user number.
void reportOutput(OperItem* item, const char* reportName) {
  std::string stem = reportName;
  if (const std::size_t slash = stem.find_last_of('/'); slash != std::string::npos)
    stem.erase(0, slash + 1);
  // The first dot ends the stem, so "/rep/day.old.mac" gives "day", and for user 7 the output is
  // "day.7" in the text folder.
  if (const std::size_t dot = stem.find('.'); dot != std::string::npos) stem.erase(dot);
  std::string folder = toolsFolder(ToolsFolder::text);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string output = folder + stem + "." + std::to_string(rtlUserNumber);
  // A name too long for the field is dropped, not cut. The output then stays empty from the
  // clearing in operLoadItemEx, and the views that test it are skipped.
  if (output.size() < sizeof item->output) copyField(item->output, output.c_str(), output.size());
}

void loadReport(OperItem* item, const OperItemRec& rec) {
  char reportName[sizeof rec.reportName + 1];
  copyField(reportName, rec.reportName, sizeof rec.reportName);
  if (!reportName[0]) std::strcpy(reportName, kDefaultReport);
  char code[sizeof rec.escCode + 1];
  copyField(code, rec.escCode, sizeof rec.escCode);
  // The sequence is optional: with no code, no file or no match, the item's sequence stays empty,
  // the print settings are untouched and loading goes on.
  if (code[0] && escSeqOpen(kReadOnly) == 0) {
    char sequence[sizeof item->escSeq + 1] = {};
    if (escSeqGet(code, sequence) == 0) {
      copyField(item->escSeq, sequence, sizeof sequence);
      copyField(printSettings().initSequence, sequence, sizeof sequence);
    }
  }
  copyField(item->file, rec.reportFile, sizeof rec.reportFile);
  std::memcpy(item->area, rec.area, sizeof item->area);
  item->page = rec.page ? rec.page : kDefaultPage;
  item->second = rec.second;
  item->reportFlag = rec.reportFlag;
  reportOutput(item, reportName);
  item->built = 1;
}

}  // namespace

int32_t operFindModule(char letter, int16_t number, OperItemRec* out) {
  return findModule(operItemSystOpen, operItemSystFile, letter, number, out);
}

int32_t operFindUserModule(char letter, int16_t number, OperItemRec* out) {
  return findModule(operItemUserOpen, operItemUserFile, letter, number, out);
}

int32_t operLoadItem(int32_t number, OperItem* item) { return operLoadItemEx(number, item, nullptr); }

int32_t operLoadItemEx(int32_t number, OperItem* item, const char* menuParam) {
  if (number == 0) return -1;
  // Clearing first means that the fields a type or kind does not use read as empty or 0, which
  // operRunModule and operRunItem rely on.
  std::memset(item, 0, sizeof *item);
  const int selector = number >= kOperItemSystFirst ? 1 : 0;
  const uint8_t marker = selector ? kOperMarkerSyst : kOperMarkerUser;
  int32_t status = operItemFilesOpen(selector);
  if (status != 0) {
    btrvShowError(kOpenCaption);
    // One of the two files may have opened before the other failed, so both are closed; closeFile
    // skips a null handle.
    operItemFilesClose(selector);
    return status;
  }
  BtrvFile* items = selector ? operItemSystFile : operItemUserFile;
  const char letter = static_cast<char>(operLetter);
  if (selector)
    operItemSystSetFilter(0, letter);
  else
    operItemUserSetFilter(0, letter);
  OperItemRec rec;
  status = findIn(items, letter, static_cast<int16_t>(number), &rec);
  if (status == 0) {
    operParmSetFilter(0, operNumber, rec.letter, rec.number, marker);
    // The search starts from the low key of the filter just set. The number here is that of the
    // record found, so the filter narrows to one item and marker.
    std::memcpy(operParmFile->key, operParmFile->key2, kOperParmKeyLen);
    operParmFile->dataLen = sizeof(OperParmRec);
    // An override is optional, so a failure here leaves the item's own area in force without a
    // message. The record must reach past the area, 306 - 50 = 256 bytes, or it is ignored.
    if (btrvGetRecord(operParmFile, kGetFirst, nullptr) == 0 &&
        operParmFile->dataLen >= sizeof(OperParmRec) - sizeof(OperParmRec::tail))
      std::memcpy(rec.area, static_cast<const OperParmRec*>(operParmFile->data)->area,
                  sizeof rec.area);
  }
  // Both records have been copied into rec by now, so the files can be closed before the messages
  // and the filling of the item.
  operItemFilesClose(selector);
  if (status == kNotFound) {
    operUserMessage(kMsgNoItem);
    return status;
  }
  if (status != 0) {
    btrvShowError(kRunCaption.data());
    return status;
  }
  if (rec.type == kOperItemReport) {
    loadReport(item, rec);
  } else {
    if (rec.kind != 0 && rec.kind != -1)
      copyField(item->file, rec.area, kOperItemFileArea);
    else
      std::memcpy(item->area, rec.area, sizeof item->area);
    // The text ends within the area: 164 + 81 = 245 of 250 bytes. copyField keeps at most 80 of
    // them and adds the terminator.
    copyField(item->param, rec.area + kOperItemParamAt, kOperItemFileArea);
  }
  copyField(item->name, rec.name, sizeof rec.name);
  item->kind = rec.kind;
  item->type = rec.type;
  // This must follow the filling of the parameter text, since the menu's text is joined to what is
  // already there.
  if (menuParam && *menuParam) operItemAddParam(item, menuParam);
  return 0;
}

void operItemAddParam(OperItem* item, const char* text) {
  if (!text || !*text) return;
  const std::size_t have = std::strlen(item->param), add = std::strlen(text);
  // The endings are compared as characters, not as words: adding "10" to "A 10" changes nothing,
  // and neither does adding it to "A10".
  if (have >= add && std::strcmp(item->param + have - add, text) == 0) return;
  if (have == 0 && add <= kParamMax) {
    std::memcpy(item->param, text, add + 1);
    return;
  }
  // The blank and the terminator count too: 40 + 1 + 39 = 80 fits, 40 + 1 + 40 = 81 does not. A
  // text that does not fit leaves the old one whole and shows the message.
  if (have != 0 && have + 1 + add < sizeof item->param) {
    item->param[have] = ' ';
    std::memcpy(item->param + have + 1, text, add + 1);
    return;
  }
  msgBox(kNoRoom.data());
}

int operRunModule(const OperItem* item) {
  if (!item->file[0] && !item->param[0]) {
    operUserMessage(kMsgNothingToRun);
    return -1;
  }
  const int result = procRunCommand(item->file[0] ? item->file : nullptr, item->param, nullptr,
                                    nullptr, nullptr, -1, nullptr);
  if (result == -1) msgBox(kStartFailed.data());
  return result;
}

// The answer tells only that the kind is known. The exit code of a program is dropped, so kind 2
// answers 1 even when the start failed.
int operRunItemKind(int kind, OperItem* item, OperItemProc procedure, const char* parameters,
                    int flag) {
  switch (kind) {
    case 1:
      hostRunOperReport(item->file, item->output, parameters ? parameters : item->param,
                    item->reportFlag ? procedure : nullptr, flag);
      if (flag && item->output[0]) editorViewFile(item->output, 0);
      return 1;
    case 2:
      operRunModule(item);
      return 1;
    case 3:
      // Both fields are 81 bytes, so the name is copied whole with its terminator, and the item's
      // output then names the file being viewed.
      std::memcpy(item->output, item->file, sizeof item->output);
      editorViewFile(item->output, 0);
      return 1;
    default:
      return 0;
  }
}

// Answers the address of the terminator, so a caller can go on writing there. With a size of 5,
// four characters and a zero are written; a null or zero-sized buffer is returned untouched.
char* operItemClassText(char* out, std::size_t size, int32_t itemClass) {
  if (!out || size == 0) return out;
  std::string text = itemClass == -1  ? std::string(kClassScript.data())
                     : itemClass == 0 ? std::string(kClassSystem.data())
                                      : std::string(namealgGetName(kClassGroup, itemClass)) +
                                            " " + std::to_string(itemClass);
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return out + n;
}

int operRunItem(int32_t number, int flag, OperItem* item, OperItemProc procedure) {
  const PrintSettings saved = printSettingsSave();
  int result = 0;
  bool view = false;
  switch (item->kind) {
    case 0:
      result = procedure ? procedure(number, item) : 0;
      // Only kind 0 leaves its viewing to the end of this method; kinds 1 and 3 have already shown
      // their file inside operRunItemKind.
      view = item->type == kOperItemReport;
      break;
    case 1:
    case 2:
    case 3:
      operRunItemKind(item->kind, item, procedure, nullptr, flag);
      break;
    case -1:
      result = procedure ? procedure(number, item) : 0;
      break;
    default:
      break;
  }
  // A procedure that answers anything but 0 suppresses the view, and its answer still goes back to
  // the caller after the settings are restored.
  if (result == 0 && view && flag && item->output[0]) editorViewFile(item->output, 0);
  printSettingsRestore(saved);
  return result;
}

int32_t operRunMenuItem(int32_t number, int flag, OperItemProc procedure) {
  OperItem item;
  if (number == 0 || operLoadItem(number, &item) != 0) return number;
  return operRunItem(number, flag, &item, procedure);
}
