/*
 * Runs the settings, version, user-message and editor code one command at a time and prints each
 * answer. demoMsgCommand matches the word and its count, then works inline or through a helper.
 * Commands that read or write message files hold a DemoRecordAccess for their whole run, and the
 * message lookups call msgFileReset before that is released. Console commands keep their answer in
 * a variable and print it after conClose, so it appears on the ordinary screen.
 */
#include "demomsg.h"

#include <cstdio>
#include <cstring>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "demoargs.h"
#include "demohelp.h"
#include "edit/front/conedit.h"
#include "files/fssysname.h"
#include "ui/app/appseams.h"
#include "ui/app/editoropen.h"
#include "ui/app/usermsg.h"
#include "ui/app/vernumber.h"
#include "ui/con/conopen.h"
#include "ui/hostseam.h"
#include "ui/term/termsvc.h"
#include "ui/tools/toolsdirs.h"
#include "ui/tools/toolsini.h"

namespace {

constexpr BtrvOp kOpInsert = 2;

std::string utf8(const char* oem) { return fsCpToUtf8(oem, cpKtOem); }

// The file's layout: 260-byte records, one integer key on the number.
std::string messageLayout() {
  // Low byte first, whatever the host's byte order: 1024 becomes the bytes 00 04.
  const auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  constexpr uint8_t kInteger = 1;
  // The pieces add up to 32 bytes: 16 for the file (2+2+2+10) and 16 for its one key
  // (2+2+2+4+1+5). The key starts at position 1 and is 2 bytes long. Changing a field's width
  // shifts everything after it.
  return le16(sizeof(UserMsgRecord)) + le16(1024) + le16(1) + std::string(10, '\0') + le16(1) +
         le16(2) + le16(0x100) + std::string(4, '\0') + char(kInteger) + std::string(5, '\0');
}

void makeMessages(const std::vector<std::string>& args) {
  DemoRecordAccess access;
  std::string layout = messageLayout();
  // btrvCreate takes the length by address, so it needs a variable of its own.
  uint32_t len = static_cast<uint32_t>(layout.size());
  demoCheck(btrvCreate(args[1].c_str(), layout.data(), &len, 0));
  BtrvFile* file = nullptr;
  demoCheck(btrvOpen(&file, args[1].c_str(), 0, sizeof(UserMsgRecord), kUserMsgKeySize, 0, nullptr,
                     nullptr, nullptr, nullptr));
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& word = args[i];
    // If the first colon is missing, first + 1 wraps to 0, which is still a valid start, and the
    // test below refuses the word. In "12:5:Disk: full" the colons are at 2 and 4, so the text
    // keeps its own colon.
    const auto first = word.find(':'), second = word.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos)
      throw DemoUsage("a message is N:HELP:TEXT");
    UserMsgRecord record{};
    record.number = static_cast<uint16_t>(demoNumber(word.substr(0, first)));
    record.helpId = static_cast<uint16_t>(demoNumber(word.substr(first + 1, second - first - 1)));
    const std::string text = demoOemText("'" + word.substr(second + 1) + "'");
    // The record starts zeroed and its last byte is not written, so a long text is cut but stays
    // terminated.
    std::strncpy(record.text, text.c_str(), sizeof record.text - 1);
    // The insert takes its record from the file's own buffer, so data and length are both set
    // before each operation.
    std::memcpy(file->data, &record, sizeof record);
    file->dataLen = sizeof record;
    demoCheck(btrvDoOp(file, kOpInsert));
  }
  demoCheck(btrvClose(&file));
}

void printTexts(const std::vector<std::string>& args) {
  DemoRecordAccess access;
  // Steps by two: the file name is at i and its message number at i + 1.
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    int32_t help = 0;
    const char* text =
        userMsgGet(args[i].c_str(), static_cast<int32_t>(demoNumber(args[i + 1])), &help);
    if (text) {
      std::printf("%d %s\n", help, utf8(text).c_str());
    } else {
      std::printf("null\n");
    }
  }
  msgFileReset();
}

void formatCheck(const std::vector<std::string>& args) {
  std::vector<UserMsgArg> typed;
  std::vector<std::string> texts;
  // typed keeps pointers into these strings. Reserving for every word prevents a reallocation,
  // which would move the strings and break the pointers already stored.
  texts.reserve(args.size());
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.rfind("i:", 0) == 0) {
      typed.push_back(UserMsgArg::of(static_cast<int64_t>(demoNumber(word.substr(2)))));
    } else if (word.rfind("s:", 0) == 0) {
      texts.push_back(word.substr(2));
      typed.push_back(UserMsgArg::of(texts.back().c_str()));
    } else {
      throw DemoUsage("an argument is i:NUMBER or s:TEXT");
    }
  }
  std::string out;
  userMsgFormatText(args[1].c_str(), typed.data(), typed.size(), out);
  std::printf("%s\n", out.c_str());
}

int serverOn() { return 1; }

// Opens the file through the editor entries; --graphical asks for the
// graphical editor while in server mode, then leaves server mode.
int openInEditor(const std::vector<std::string>& args) {
  bool view = false;
  std::size_t i = 1;
  // Stops one word early: the last word is the file name, and those before it must be options.
  for (; i + 1 < args.size(); ++i) {
    if (args[i] == "--graphical") {
      // appServerMode is a function pointer, replaced only around the call that sets the flag. It
      // is back in place before the file is opened.
      int (*before)() = appServerMode;
      appServerMode = serverOn;
      editorSetGraphical(1);
      appServerMode = before;
    } else if (args[i] == "--view") {
      view = true;
    } else {
      throw DemoUsage("editopen takes [--graphical] [--view] FILE");
    }
  }
  conOpen(-1);
  const char* file = args[i].c_str();
  const int result = view ? editorViewFileMode(file, 0, 0)
                          : editorOpenEx(file, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         0, kEditorModeEditable, 0, nullptr);
  conClose();
  return result;
}

}  // namespace

bool demoMsgCommand(const std::vector<std::string>& args, int* status) {
  *status = 0;
  if (args.size() == 1 && args[0] == "toolsini") {
    appSeams.toolsSettingsInit();
    const ToolsSettings& s = toolsSettings();
    std::printf("%d %d %s\n", s.maxPictureSize, s.maxPictureCount, toolsFolder(ToolsFolder::res));
  } else if (args.size() == 2 && args[0] == "ver") {
    VersionNumber v;
    std::string text;
    // The version is formatted only if it parsed; a failure of either step prints "false".
    if (verParse(v, args[1].c_str()) && verFormat(v, text)) {
      std::printf("%s\n", text.c_str());
    } else {
      std::printf("false\n");
    }
  } else if (args.size() == 3 && args[0] == "vercmp") {
    VersionNumber a, b;
    verParse(a, args[1].c_str());
    verParse(b, args[2].c_str());
    std::printf("%d\n", verCompare(a, b));
  } else if (args.size() == 2 && args[0] == "msgdefault") {
    std::printf("%d\n", termStyleDefault(static_cast<uint32_t>(demoNumber(args[1]))));
  } else if (args.size() >= 2 && args[0] == "mkusermsg") {
    makeMessages(args);
  } else if (args.size() >= 3 && args.size() % 2 == 1 && args[0] == "usertext") {
    printTexts(args);
  } else if (args.size() == 3 && args[0] == "usermsg") {
    DemoRecordAccess access;
    conOpen(-1);
    const int answer = userMsgShow(args[1].c_str(), static_cast<int32_t>(demoNumber(args[2])));
    msgFileReset();
    conClose();
    std::printf("%d\n", answer);
  } else if (args.size() == 2 && args[0] == "usermsgbrowse") {
    DemoRecordAccess access;
    conOpen(-1);
    const int answer = userMsgBrowse(args[1].c_str(), -1, -1);
    msgFileReset();
    conClose();
    std::printf("%d\n", answer);
  } else if (args.size() >= 2 && args[0] == "editopen") {
    // The editor has finished and the console is closed before printf runs, since its argument is
    // evaluated first.
    std::printf("result %d\n", openInEditor(args));
  } else if (args.size() >= 2 && args[0] == "fmtcheck") {
    formatCheck(args);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}
