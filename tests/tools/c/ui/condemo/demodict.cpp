/*
 * Makes test data for the selection dictionaries and runs their screens and lookups. The mk
 * commands build a key layout, open or create the file, fill the record in the file's own data
 * buffer and insert it. The screen commands hold a Screen for as long as the dictionary is up and
 * print the result once it is gone, so the output does not land on the console. Record access has
 * to be started before a file is touched: DemoRecordAccess does it for the mk commands and the
 * lookups, the Screen constructor for the screens.
 */
#include "demodict.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "console/conheadless.h"
#include "demoargs.h"
#include "demohelp.h"
#include "files/fsname.h"
#include "files/fssysname.h"
#include "ui/app/ktrtl.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/data/dict/escseq.h"
#include "ui/data/dict/namealg.h"
#include "ui/data/dict/typeac.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr BtrvOp kInsert = 2, kGetLast = 13;
// kMore ties a segment to the next one as parts of the same key, so the last segment of a key goes
// without it. A key that allows equal values carries kDup on each of its segments.
constexpr uint16_t kDup = 0x1, kMore = 0x10, kExtended = 0x100;
constexpr uint8_t kString = 0, kInteger = 1;
// The order here is the order in which new types get their letters. sizeof counts the closing zero
// too: 62 letters, sizeof 63, hence the "+ 1" in the comparisons below.
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The low byte comes first whatever the host's byte order: 1024 (0x0400) gives the bytes 00 04.
std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// The 16 bytes that open a layout; the segments are appended right after them. The count is of
// keys, not of segments: the type file passes 2 and then adds four segments.
std::string fileLayout(unsigned recordLength, unsigned keys) {
  return le16(recordLength) + le16(1024) + le16(keys) + std::string(10, '\0');
}

// One 16-byte key segment. Positions start at 1, so position 3 with length 1 is the third byte of
// the record. kExtended is set each time because the segment states its type in a byte of its own.
std::string segment(unsigned position, unsigned length, uint16_t flags, uint8_t type) {
  return le16(position) + le16(length) + le16(flags | kExtended) + std::string(4, '\0') +
         char(type) + std::string(5, '\0');
}

std::string oem(const std::string& utf8) { return fsUtf8ToCp(utf8, cpKtOem); }
std::string utf8(const char* text) { return fsCpToUtf8(text, cpKtOem); }

// The file made with the layout unless it is there, then opened.
BtrvFile* openMade(const std::string& name, std::string layout, uint32_t bufLen, uint32_t keyLen,
                   int32_t keyNum = 0) {
  // A file that is already there keeps the layout it was made with; the one passed in is used for
  // a new file only.
  if (!fsExists(name.c_str())) {
    uint32_t length = static_cast<uint32_t>(layout.size());
    if (int32_t status = btrvCreate(name.c_str(), layout.data(), &length, 0)) {
      std::printf("status %d\n", status);
      return nullptr;
    }
  }
  BtrvFile* file = nullptr;
  if (int32_t status = btrvOpen(&file, name.c_str(), 0, bufLen, keyLen, keyNum, nullptr, nullptr,
                                nullptr, nullptr)) {
    std::printf("status %d\n", status);
    return nullptr;
  }
  return file;
}

// Writes the first length bytes of file->data, which the caller must have filled. The result is an
// exit code: a refused record prints its status and gives 1.
int insert(BtrvFile* file, uint32_t length) {
  file->dataLen = length;
  const int32_t status = btrvDoOp(file, kInsert);
  if (status != 0) std::printf("status %d\n", status);
  return status == 0 ? 0 : 1;
}

std::string path(const std::string& dir, const char* name) { return oem(dir) + "/" + name; }

int makeTypes(const std::vector<std::string>& args) {
  const long group = demoNumber(args[2]), count = demoNumber(args[3]);
  // Key 0 is group and letter and takes no duplicates, so a group has each letter once. Key 1 is
  // group and the bytes from position 4 on, duplicates allowed; its second segment is two bytes
  // short of the key length because the group takes those two.
  const std::string layout = fileLayout(sizeof(TypeRecord), 2) + segment(1, 2, kMore, kInteger) +
                             segment(3, 1, 0, kString) + segment(1, 2, kDup | kMore, kInteger) +
                             segment(4, kTypeacKeyLen - 2, kDup, kString);
  BtrvFile* file = openMade(path(args[1], "typeac.dbt"), layout, sizeof(TypeRecord), kTypeacKeyLen);
  if (!file) return 1;
  // The letters go on after the group's highest one there is.
  std::size_t next = 0;
  // The probes below look for a group and letter pair, which is key 0.
  file->keyNum = 0;
  const int16_t g = static_cast<int16_t>(group);
  auto* r = static_cast<TypeRecord*>(file->data);
  for (std::size_t i = 0; i + 1 < sizeof kLetters; ++i) {
    std::memset(file->key, 0, kTypeacKeyLen);
    std::memcpy(file->key, &g, sizeof g);
    static_cast<char*>(file->key)[2] = kLetters[i];
    // Status 0 means the letter is taken. The loop goes through the whole set without stopping, so
    // gaps are not filled: with A and C present, next ends at 3 and the new type gets D.
    if (btrvGetOp(file, 5) == 0) next = i + 1;
  }
  int code = 0;
  for (long i = 0; i < count && code == 0; ++i, ++next) {
    // The last usable index is 61 ('9'). At 62 the test 63 >= 63 holds and the command stops;
    // types inserted before that stay in the file.
    if (next + 1 >= sizeof kLetters) throw DemoUsage("no letter left in the group");
    // The probes and the previous insert used this same buffer, so it is cleared first. The zeros
    // also end the name, which is copied without a terminator.
    std::memset(r, 0, sizeof *r);
    r->group = g;
    r->letter = kLetters[next];
    // The number is the letter's place in the set, padded to two digits: index 0 gives 01, index 8
    // gives 09 and index 9 gives 10.
    const std::string name = oem("Подсистема ") + (next < 9 ? "0" : "") + std::to_string(next + 1);
    std::memcpy(r->name, name.data(), name.size());
    code = insert(file, sizeof *r);
  }
  btrvClose(&file);
  return code;
}

// The pointer returned points into word, so the argument has to outlive the call that uses it.
const char* letterSet(const std::string& word) { return word == "-" ? nullptr : word.c_str(); }

int height(const std::vector<std::string>& args, int byDefault) {
  return args.size() > 4 ? static_cast<int>(demoNumber(args[4])) : byDefault;
}

// The console and the tools folder of a screen command.
class Screen {
 public:
  // The runtime is started before the console opens, and the folder is set last, before any
  // dictionary looks for its files there.
  explicit Screen(const std::string& dir) {
    KTRTLInit();
    conOpen(-1);
    toolsSetFolder(ToolsFolder::current, oem(dir).c_str());
  }
  // Undoes the constructor backwards, with the record files closed first. It also runs when a
  // usage error is thrown inside the block, so the console is closed before the error reaches the
  // caller.
  ~Screen() {
    btrvCloseAll();
    conClose();
    KTRTLDone();
  }
  // A copy would close the console and the runtime a second time.
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
};

// The name may fill its field with no closing zero, so its length is bounded by the field's size.
void printType(int result, const TypeRecord& r) {
  if (result == 0)
    std::printf("0 %c %s\n", r.letter,
                utf8(std::string(r.name, strnlen(r.name, sizeof r.name)).c_str()).c_str());
  else
    std::printf("%d\n", result);
}

int typeScreen(const std::vector<std::string>& args) {
  const std::string& what = args[0];
  const int32_t group = static_cast<int32_t>(demoNumber(args[2]));
  // A copy, because the type menu changes the set in place.
  std::string letters = args[3];
  int result = 0, beeps = 0;
  TypeRecord chosen{};
  {
    Screen screen(args[1]);
    if (what == "typemenu") {
      const long most = demoNumber(args[4]);
      if (most < 0 || most > 255) throw DemoUsage("bad maximum length");
      // Leaves room for MAX letters and a zero, and never less than the given set and its zero:
      // "AB" with MAX 5 gets 6 bytes, "ABCDEF" with MAX 3 gets 7.
      letters.resize(static_cast<std::size_t>(most) + 1 > letters.size()
                         ? static_cast<std::size_t>(most) + 1
                         : letters.size() + 1);
      operTypeMenu(group, letters.data(), static_cast<int>(most), 20, 4, 10);
      // Read while the screen still exists, since its end closes the console. With a backend other
      // than the headless one the count stays 0.
      if (auto* headless = dynamic_cast<HeadlessConsole*>(&conBackend())) beeps = headless->beeps();
    } else if (what == "typepick") {
      result = operTypePick(group, letterSet(args[3]), 20, 4, height(args, 10), &chosen);
    } else if (what == "typeview") {
      operTypeView(group, letterSet(args[3]), 20, 4, height(args, 10));
    } else {
      result = operSubsystemMonitor(group, letterSet(args[3]), -1, -1, height(args, -1), &chosen);
    }
  }
  if (what == "typemenu")
    std::printf("%s\nbeeps %d\n", letters.c_str(), beeps);
  else if (what != "typeview")
    printType(result, chosen);
  // A pick that chose nothing shows in the printed result, not in the exit code.
  return 0;
}

int makeEscSeq(const std::vector<std::string>& args) {
  // The only key is the first 15 bytes, without duplicates, so a second record with the same code
  // is refused.
  const std::string layout = fileLayout(sizeof(EscSeqRecord), 1) + segment(1, 15, 0, kString);
  BtrvFile* file = openMade(oem(args[1]), layout, sizeof(EscSeqRecord), 15);
  if (!file) return 1;
  auto* r = static_cast<EscSeqRecord*>(file->data);
  std::memset(r, 0, sizeof *r);
  const std::string code = oem(args[2]), name = oem(args[3]), sequence = oem(args[4]);
  // The converted texts are measured, and one byte of each field stays free for the zero that the
  // cleared record provides.
  if (code.size() >= sizeof r->code || name.size() >= sizeof r->name ||
      sequence.size() >= sizeof r->sequence)
    throw DemoUsage("a text too long for its field");
  std::memcpy(r->code, code.data(), code.size());
  std::memcpy(r->name, name.data(), name.size());
  std::memcpy(r->sequence, sequence.data(), sequence.size());
  const int result = insert(file, sizeof *r);
  btrvClose(&file);
  return result;
}

int makeNameAlg(const std::vector<std::string>& args) {
  // Group and number together form one 4-byte key without duplicates: a number can be used once
  // per group.
  const std::string layout = fileLayout(sizeof(NameAlgRecord), 1) + segment(1, 2, kMore, kInteger) +
                             segment(3, 2, 0, kInteger);
  BtrvFile* file = openMade(path(args[1], "namealg.dbt"), layout, kNameAlgBuffer, 4);
  if (!file) return 1;
  auto* r = static_cast<NameAlgRecord*>(file->data);
  std::memset(r, 0, sizeof *r);
  r->group = static_cast<int16_t>(demoNumber(args[2]));
  r->number = static_cast<int16_t>(demoNumber(args[3]));
  const std::string name = oem(args[4]);
  if (name.size() >= sizeof r->name) throw DemoUsage("a name too long");
  std::memcpy(r->name, name.data(), name.size());
  // Without W and H both sizes stay 0 from the clearing above.
  if (args.size() == 7) {
    r->width = static_cast<int16_t>(demoNumber(args[5]));
    r->height = static_cast<int16_t>(demoNumber(args[6]));
  }
  const int result = insert(file, sizeof *r);
  btrvClose(&file);
  return result;
}

int lookUp(const std::vector<std::string>& args) {
  DemoRecordAccess access;
  toolsSetFolder(ToolsFolder::current, oem(args[1]).c_str());
  if (args[0] == "escseq-get") {
    char sequence[sizeof EscSeqRecord::sequence];
    const int32_t status = escSeqGet(oem(args[2]).c_str(), sequence);
    std::printf("%s\n", utf8(sequence).c_str());
    // Here the exit code tells whether the lookup succeeded; namealg-get below ends with 0 either
    // way.
    return status == 0 ? 0 : 1;
  }
  const char* name = namealgGetName(static_cast<int32_t>(demoNumber(args[2])),
                                    static_cast<int32_t>(demoNumber(args[3])));
  std::printf("%s\n", utf8(name).c_str());
  return 0;
}

int escSeqScreen(const std::vector<std::string>& args) {
  const bool pick = args.size() == 3;
  if (pick && args[2] != "--pick") throw DemoUsage("escseq: bad option " + args[2]);
  char code[sizeof EscSeqRecord::code] = "";
  char sequence[sizeof EscSeqRecord::sequence] = "";
  int32_t status = 0;
  {
    Screen screen(args[1]);
    // A null code opens the dictionary without a pick; with --pick the buffer receives the chosen
    // code.
    status = escSeqDict(pick ? code : nullptr, sequence);
  }
  if (pick)
    std::printf("%s %s\n", utf8(code).c_str(), utf8(sequence).c_str());
  else
    std::printf("%d\n", status);
  return 0;
}

int algScreen(const std::vector<std::string>& args) {
  char name[sizeof NameAlgRecord::name] = "";
  int32_t number = 0;
  {
    Screen screen(args[1]);
    // -1 for both coordinates unless X and Y were given; the dispatcher lets them through only as
    // a pair.
    const int x = args.size() == 6 ? static_cast<int>(demoNumber(args[4])) : -1;
    const int y = args.size() == 6 ? static_cast<int>(demoNumber(args[5])) : -1;
    number = algDict(static_cast<int32_t>(demoNumber(args[2])),
                     static_cast<int32_t>(demoNumber(args[3])), name, x, y);
  }
  std::printf("%d %s\n", number, utf8(name).c_str());
  return 0;
}

}  // namespace

// A known name with the wrong number of words is answered with false, just like an unknown name,
// and exitCode is then left as it was.
bool demoDictCommand(const std::vector<std::string>& args, int* exitCode) {
  if (args.empty()) return false;
  const std::string& what = args[0];
  const std::size_t n = args.size();
  if (what == "mktypeac" && n == 4) {
    DemoRecordAccess access;
    *exitCode = makeTypes(args);
  } else if ((what == "typemenu" && n == 5) ||
             ((what == "typepick" || what == "typeview" || what == "monitor") &&
              (n == 4 || n == 5))) {
    *exitCode = typeScreen(args);
  } else if (what == "mkescseq" && n == 5) {
    DemoRecordAccess access;
    *exitCode = makeEscSeq(args);
  } else if (what == "mknamealg" && (n == 5 || n == 7)) {
    DemoRecordAccess access;
    *exitCode = makeNameAlg(args);
  } else if ((what == "escseq-get" && n == 3) || (what == "namealg-get" && n == 4)) {
    *exitCode = lookUp(args);
  } else if (what == "escseq" && (n == 2 || n == 3)) {
    *exitCode = escSeqScreen(args);
  } else if (what == "algdict" && (n == 4 || n == 6)) {
    *exitCode = algScreen(args);
  } else {
    return false;
  }
  return true;
}
