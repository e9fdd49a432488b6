/*
 * Builds a small demo dictionary and data file and runs single operations on such files: browsing,
 * dumping, counting, deleting, updating, locking and transactions. demoBrowseCommand filters on
 * the first word and hands the arguments to run, which sets up the dictionary, points it at the
 * folder of the file and calls one handler. Handlers work on the buffers of an open BtrvFile: key
 * or data is filled first, then a request uses it. A failed request checked by demoCheck leaves
 * the handler as DemoFailed, which run turns into the status line. The list atF2 links the option
 * parsing in browse with the key procedure that plays the commands back.
 */
#include "demobrowse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/dict/dict.h"
#include "btrv/dict/dictrec.h"
#include "core/crc32buf.h"
#include "core/fieldtype.h"
#include "dates/dates.h"
#include "demoargs.h"
#include "demohelp.h"
#include "files/fssysname.h"
#include "res/reslib.h"
#include "ui/con/conopen.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/browse/btrverror.h"
#include "ui/data/browse/hdrmodel.h"
#include "ui/data/browse/pickrecord.h"
#include "ui/data/browse/settingsfile.h"
#include "ui/data/browse/sortfilter.h"
#include "ui/data/browse/sortpanel.h"
#include "ui/data/frame/trnmgr.h"
#include "ui/data/frame/trnrun.h"
#include "ui/field/valfromtext.h"
#include "ui/help/uisilent.h"
#include "ui/menu/menubuild.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

// The four fields in order, 47 bytes together. The offsets below are the running sums of the same
// sizes (0, 5, 35, 43, and 43 + 4 = 47), so a changed size must be changed in both places and in
// the field table of dictionaryRecords.
constexpr uint32_t kRecordLen = 5 + 30 + 8 + 4;
constexpr size_t kKeyAt = 0, kNameAt = 5, kAmountAt = 35, kDayAt = 43;
constexpr uint32_t kBufLen = 4096, kKeyLen = 255, kDumpBufLen = 65536;
constexpr int32_t kEndOfFile = 9;
constexpr int32_t kOpInsert = 2, kOpUpdate = 3, kOpDelete = 4, kOpGetEqual = 5;
// Added to a get operation to lock the record it reads: lockHold sends 5 + 200 = 205.
constexpr int32_t kSingleNoWaitLock = 200;
constexpr int32_t kOpStepFirst = 33, kOpStepNext = 24;
constexpr int32_t kOpBeginTrn = 19, kOpEndTrn = 20;
constexpr uint16_t kSegDup = 0x1, kSegModifiable = 0x2, kSegExtended = 0x100;
constexpr char kStruct[] = "demo.dbt";

// "d/demo.dbt" gives "d"; a bare "demo.dbt" gives ".", so the dictionary is then looked for in the
// current folder.
std::string dirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Returns one file record, four field records and two key records joined into one byte string.
// makeDemo cuts it again every kDictRecordLen bytes, so each of the three record types must have
// exactly that size.
std::string dictionaryRecords() {
  std::string out;
  // Appends the raw bytes of a record. The records are value-initialised first, so members that
  // are not set go out as zeros.
  const auto push = [&](const auto& rec) {
    out.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  };
  DictFileRec file{};
  file.codeFile = 1;
  file.group = kDictFileLetter;
  // Copies the name without its terminating zero; the zeroed record supplies it.
  std::memcpy(file.name, kStruct, sizeof kStruct - 1);
  file.recLen = kRecordLen;
  file.pageSize = 4096;
  push(file);
  struct Field {
    const char* name;
    uint8_t type;
    uint16_t size, width, point, offset;
  };
  // The sizes must add up to kRecordLen. The offset column is read only by the key loop below, as
  // the field records carry none.
  const Field fields[] = {{"KEY", FT_STRING, 5, 5, 0, kKeyAt},
                          {"NAME", FT_STRING, 30, 30, 0, kNameAt},
                          {"AMOUNT", FT_DOUBLE, 8, 12, 2, kAmountAt},
                          {"DAY", FT_DATE, 4, 10, 0, kDayAt}};
  // One counter runs through both loops and is raised before use: the file has 1, the fields get 2
  // to 5 and the keys 6 and 7.
  int32_t id = 1;
  for (uint16_t i = 0; i < 4; ++i) {
    DictFieldRec rec{};
    rec.codeField = ++id;
    rec.group = kDictFieldLetter;
    rec.codeFile = 1;
    rec.number = static_cast<uint16_t>(i + 1);
    std::strcpy(rec.name, fields[i].name);
    rec.type = fields[i].type;
    rec.size = fields[i].size;
    rec.width = fields[i].width;
    rec.point = fields[i].point;
    rec.viewScrol[0] = 'Y';
    rec.viewPanel[0] = 'Y';
    push(rec);
  }
  // Each key covers one whole field, and key k belongs to field k, so the same index serves both
  // tables.
  for (uint16_t k = 0; k < 2; ++k) {
    DictKeyRec rec{};
    rec.codeKey = ++id;
    rec.group = kDictKeyLetter;
    rec.codeFile = 1;
    rec.number = static_cast<uint16_t>(k + 1);
    // Relies on the numbering of the field loop: KEY got 2 and NAME got 3. A field put before them
    // or another start of the counter would break the link.
    rec.codeField = 2 + k;
    rec.fldOffset = fields[k].offset;
    rec.size = fields[k].size;
    // Key 0 gets 0x100 alone, so its values are unique and fixed; key 1 gets 0x100 + 0x1 + 0x2 =
    // 0x103, which permits equal names and changes of NAME by an update.
    rec.flags = static_cast<uint16_t>(kSegExtended | (k == 1 ? kSegDup | kSegModifiable : 0));
    rec.type = kDictKeyString;
    rec.reserve2[2] = static_cast<uint8_t>(k);
    rec.primary = k == 0;
    push(rec);
  }
  return out;
}

// The dictionary file's own layout: its three keys.
std::string dictionaryLayout() {
  // Writes a number low byte first whatever the machine's own order: 1024 is 0x0400 and becomes
  // the bytes 00 04.
  const auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  // Describes one key segment in 16 bytes (2 + 2 + 2 + 4 + 1 + 5). Positions count from 1, and
  // 0x100 is set for each segment because the type is given in the extended type byte.
  const auto segment = [&](uint16_t position, uint16_t length, uint16_t flags, uint8_t type) {
    return le16(position) + le16(length) + le16(static_cast<uint16_t>(flags | 0x100)) +
           std::string(4, '\0') + char(type) + std::string(5, '\0');
  };
  // Marks a segment that is continued by the next one in the same key. The six segments below thus
  // form the three keys announced in the header: one of a single segment, one of two and one of
  // three. Adding or removing a key means changing that count too.
  constexpr uint16_t kMore = 0x10;
  return le16(kDictRecordLen) + le16(1024) + le16(3) + std::string(10, '\0') +
         segment(1, 4, 0, kDictKeyInteger) + segment(5, 1, kSegDup | kMore, kDictKeyString) +
         segment(6, 13, kSegDup, kDictKeyString) + segment(6, 4, kSegDup | kMore, kDictKeyInteger) +
         segment(5, 1, kSegDup | kMore, kDictKeyString) + segment(10, 2, kSegDup, kDictKeyInteger);
}

// Keys in order: "0001" .. "99999", then "Z" and four base-36 digits.
void demoKey(long i, char* out) {
  // Writes at most five bytes and no terminating zero, so the caller must have cleared the field:
  // 42 becomes "0042" and leaves the fifth byte as it was.
  constexpr long kDecimal = 100000;
  if (i < kDecimal) {
    char text[8];
    std::snprintf(text, sizeof text, "%04ld", i % kDecimal);
    std::memcpy(out, text, std::strlen(text));
    return;
  }
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  out[0] = 'Z';
  // Fills the four digits from the right. For i = 100037 n is 37, which gives '1' and then '1', so
  // the key is "Z0011". Four base-36 digits hold 1679616 values, so keys stay distinct up to i =
  // 1779615.
  for (long n = i - kDecimal, d = 4; d >= 1; --d, n /= 36) out[d] = kDigits[n % 36];
}

// Opens a file with buffers large enough for the demo records and for the kKeyLen bytes that
// callers clear in the key buffer. keyNum selects the key it is opened on. The caller owns the
// result and closes it with btrvClose.
BtrvFile* openFile(const std::string& name, int32_t keyNum = 0) {
  BtrvFile* file = nullptr;
  demoCheck(btrvOpen(&file, name.c_str(), 0, kBufLen, kKeyLen, keyNum, nullptr, nullptr, nullptr,
                     nullptr));
  return file;
}

// The dictionary comes first, because the data file is created from the structure stored in it; it
// is closed before that step so that its records are complete when they are read.
void makeDemo(const std::string& dir, long count) {
  if (count < 0) throw DemoUsage("negative record count");
  // The result is not looked at: an existing folder is fine, and a folder that could not be made
  // shows up when the dictionary is created in it.
  mkdir(dir.c_str(), 0700);
  const std::string def = dir + "/demo.def", data = dir + "/demo.dbt";
  std::string layout = dictionaryLayout();
  uint32_t len = static_cast<uint32_t>(layout.size());
  demoCheck(btrvCreate(def.c_str(), layout.data(), &len, 0));
  BtrvFile* dict = openFile(def);
  const std::string records = dictionaryRecords();
  // One insert per record. The length is set again before each request, since the same member also
  // reports lengths back after a read.
  for (size_t at = 0; at < records.size(); at += kDictRecordLen) {
    std::memcpy(dict->data, records.data() + at, kDictRecordLen);
    dict->dataLen = kDictRecordLen;
    demoCheck(btrvDoOp(dict, kOpInsert));
  }
  demoCheck(btrvClose(&dict));
  demoCheck(btrvCreateFromDict(kStruct, def.c_str(), data.c_str()));
  BtrvFile* file = openFile(data);
  // Leaves about three records to a name, so that key 1 has duplicates. For count = 10 there are 4
  // names, and record 1 gets 7919 % 4 = 3, "Client 3".
  const long names = count / 3 + 1;
  // Inserts run inside transactions of 10000 records each. The loop opens a new one right after
  // ending the old, so one is open whenever the loop ends and the final end request has a partner,
  // also for a count of 0 or 20000.
  demoCheck(btrvDoOp(file, kOpBeginTrn));
  for (long i = 1; i <= count; ++i) {
    char* r = static_cast<char*>(file->data);
    // The buffer still holds the previous record, and demoKey and the name below do not fill their
    // fields to the end.
    std::memset(r, 0, kRecordLen);
    demoKey(i, r + kKeyAt);
    std::snprintf(r + kNameAt, 30, "Client %ld", (i * 7919) % names);
    const double amount = static_cast<double>(i) * 1.25;
    // Copied bytewise because offset 35 is not aligned for a double.
    std::memcpy(r + kAmountAt, &amount, sizeof amount);
    // The day stays within 1 to 28 and so exists in every month: record 30 gets day 3 and month 7.
    const DateRec day{static_cast<uint8_t>(1 + i % 28), static_cast<uint8_t>(1 + i % 12), 2024};
    std::memcpy(r + kDayAt, &day, sizeof day);
    file->dataLen = kRecordLen;
    demoCheck(btrvDoOp(file, kOpInsert));
    if (i % 10000 == 0) {
      demoCheck(btrvDoOp(file, kOpEndTrn));
      demoCheck(btrvDoOp(file, kOpBeginTrn));
    }
  }
  demoCheck(btrvDoOp(file, kOpEndTrn));
  demoCheck(btrvClose(&file));
}

// The record of a key value on key 0.
BtrvFile* findRecord(const std::string& name, const std::string& key) {
  // Leaves the record in the data buffer and current in the file, which the delete and update
  // requests in run depend on. The value is cut to five bytes or padded with zeros, the form in
  // which demoKey stores it. The caller closes the file.
  BtrvFile* file = openFile(name);
  std::memset(file->key, 0, kKeyLen);
  std::memcpy(file->key, key.data(), std::min<size_t>(key.size(), 5));
  demoCheck(btrvGet(file, kOpGetEqual));
  return file;
}

// Changes only the data buffer; the caller sends the update that stores it.
void setField(BtrvFile* file, const std::string& assignment) {
  // Splits at the first sign, so a value may contain more of them: "NAME=a=b" sets NAME to "a=b".
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos) throw DemoUsage("not F=V: " + assignment);
  const std::string field = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  DictStruct* desc = dictFileStruct(file);
  if (!desc) throw DemoUsage("no structure for the file");
  // Points into desc, so the structure may be released only after the last use of f. Names are
  // compared exactly, including case.
  const DictField* f = nullptr;
  for (int i = 0; i < desc->fieldCount; ++i)
    if (field == desc->fields[i].name) f = &desc->fields[i];
  if (!f) {
    dictReleaseStruct(&desc);
    throw DemoUsage("no field " + field);
  }
  char* at = static_cast<char*>(file->data) + f->offset;
  if (f->type == FT_STRING) {
    const std::string oem = fsUtf8ToCp(value, cpKtOem);
    // Clears the whole field first so that no tail of a longer old text remains, then copies one
    // byte less than the size. A 30-byte field thus takes at most 29 bytes and keeps a final zero.
    std::memset(at, 0, f->size);
    std::memcpy(at, oem.data(), std::min<size_t>(oem.size(), f->size - 1u));
  } else if (f->type == FT_DOUBLE) {
    const double d = std::stod(value);
    std::memcpy(at, &d, sizeof d);
  } else {
    const long n = demoNumber(value);
    // Takes as many bytes as the field has; on a little-endian machine these are the low ones, so
    // a 4-byte field gets the low half of an 8-byte number.
    std::memcpy(at, &n, std::min<size_t>(sizeof n, f->size));
  }
  dictReleaseStruct(&desc);
}

// Holds a single-record lock on the record of KEY for SEC seconds, as
// another user's program would; "locked" once it has it.
void lockHold(const std::vector<std::string>& args) {
  BtrvFile* file = openFile(args[1]);
  std::memset(file->key, 0, kKeyLen);
  std::memcpy(file->key, args[2].data(), std::min<size_t>(args[2].size(), 5));
  // The lock does not wait: if another program has the record, the request fails at once and
  // "locked" is not printed.
  demoCheck(btrvGet(file, kOpGetEqual + kSingleNoWaitLock));
  std::printf("locked\n");
  // Pushes the line out before the sleep; through a pipe it would otherwise sit in the buffer
  // until the lock is gone, and a program waiting for it would start too late.
  std::fflush(stdout);
  sleep(static_cast<unsigned>(demoNumber(args[3])));
  btrvClose(&file);
}

// Travels through trnRun as an untyped pointer to updateRecord, which counts in attempts how many
// times it was called.
struct TrnUpdate {
  BtrvFile* file;
  std::string key;
  int attempts;
};

// Reads the record of the key and writes it back unchanged.
int32_t updateRecord(void* data) {
  TrnUpdate& u = *static_cast<TrnUpdate*>(data);
  ++u.attempts;
  // Key and position are set up anew on each call, so the function can be run again after an
  // aborted attempt.
  std::memset(u.file->key, 0, kKeyLen);
  std::memcpy(u.file->key, u.key.data(), std::min<size_t>(u.key.size(), 5));
  // Without a record read there is nothing valid in the buffer to write back, so the update is
  // skipped.
  if (btrvGet(u.file, kOpGetEqual) != 0) return 0;
  btrvDoOp(u.file, kOpUpdate);
  return 0;
}

// trn-update FILE KEY [--silent]: the update inside trnRun with the
// settings of the "ktreq.ini" in the current folder.
int trnUpdate(const std::vector<std::string>& args) {
  if (args.size() == 4 && args[3] != "--silent") throw DemoUsage("trn-update: bad option");
  if (args.size() == 4) uiSetSilent(1);
  btrvLoadReqSettings(nullptr);
  TrnUpdate u{openFile(args[1]), args[2], 0};
  const int32_t result = trnRun(updateRecord, &u, nullptr, 0);
  btrvClose(&u.file);
  std::printf("result=%d attempts=%d\n", result, u.attempts);
  return result == 0 ? 0 : 1;
}

// trnmgr [--load]: binds the transaction manager, loaded by name or only
// when loaded already, registers the main resource manager and runs one
// transaction to its commit and one to its abort.
int trnMgrDemo(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[1] != "--load") throw DemoUsage("trnmgr: bad option");
  if (args.size() == 2)
    trnMgrLoad();
  else
    trnMgrAttach();
  // Registered before the first transaction begins and removed after the second has ended.
  const bool registered = resMgrRegisterMain();
  const int32_t begin = trnMgrBegin(400);
  const int32_t commit = trnMgrCommit();
  // Begins the transaction to be aborted; the printed begin value is that of the first one only.
  trnMgrBegin(400);
  const int32_t abort = trnMgrAbort();
  resMgrUnregisterAll();
  std::printf("begin=%d commit=%d abort=%d registered=%d\n", begin, commit, abort, registered);
  return 0;
}

// Records of any length a record-manager file holds; a read that ends
// otherwise than at the end of the file is a failure.
void dump(const std::string& name) {
  BtrvFile* file = nullptr;
  demoCheck(btrvOpen(&file, name.c_str(), 0, kDumpBufLen, kKeyLen, 0, nullptr, nullptr, nullptr,
                     nullptr));
  int32_t status = btrvGetOp(file, kOpStepFirst);
  for (; status == 0; status = btrvGetOp(file, kOpStepNext)) {
    demoCheck(btrvGetPos(file));
    std::printf("%d", file->savedPos);
    // dataLen is the length of the record just read and may differ from one to the next. A space
    // stands before the first byte only, so bytes 30 31 at position 1234 print as "1234 3031".
    for (uint32_t i = 0; i < file->dataLen; ++i)
      std::printf("%s%02X", i ? "" : " ", static_cast<const unsigned char*>(file->data)[i]);
    std::printf("\n");
  }
  if (status != kEndOfFile) demoCheck(status);
  btrvClose(&file);
}

// Returns a string by value, so a caller that hands on a pointer to the text must keep the string
// itself alive.
std::string oem(const char* text) { return fsUtf8ToCp(text, cpKtOem); }

// The edit panel of --edit: the record's key and name.
Panel* editPanel(BtrvFile* file) {
  // Static, so the text behind the pointer given to the panel outlives this function.
  static const std::string title = oem(" Запись ");
  Panel* panel = panelNewProc(kFrameSingle << 8, 2, 0, 20, 8, 60, 12, nullptr, 0, 0, kNoField,
                              nullptr, title.c_str());
  if (!panel) return nullptr;
  char* data = static_cast<char*>(file->data);
  // Both fields edit the file's data buffer in place, which always holds the record last read. The
  // panel must therefore be freed before the file is closed.
  panelAddField(panel, kFieldInput, 0, FT_STRING, data + kKeyAt, 5, 2, 1, 5, 1, -1, -1, -1, -1, 0);
  panelAddField(panel, kFieldInput, 0, FT_STRING, data + kNameAt, 30, 2, 2, 30, 1, -1, -1, -1, -1,
                0);
  return panel;
}

// The condition COL OP VALUE on the browser: OP an operator's number or
// its character, VALUE a text read as the column's type.
void addFilter(BrowsePanel* browser, const std::string& column, const std::string& op,
               const std::string& value) {
  // Counts from 0 in the order of the browser's fields.
  const long col = demoNumber(column);
  if (col < 0 || col >= browser->panel.fieldCount) throw DemoUsage("no column " + column);
  const PanelField& f = browser->panel.fields[col];
  int code = -1;
  // One character that is not a digit is looked up as an operator sign for the column's type; "3"
  // or "12" is taken as the operator's number.
  if (op.size() == 1 && !std::isdigit(static_cast<unsigned char>(op[0])))
    code = sfOperatorOfChar(f.valueType, op[0]);
  else
    code = static_cast<int>(demoNumber(op));
  // The operators of a type are the characters of one string, so its length is the upper limit for
  // the number; a negative code is refused as well.
  if (code < 0 || code >= static_cast<int>(std::strlen(sfOperators(f.valueType))))
    throw DemoUsage("bad operator " + op);
  const int32_t length = sfValueLength(browser, static_cast<int>(col));
  // One byte more than the value needs, so that a text of full length still ends in a zero.
  std::string bytes(static_cast<size_t>(length) + 1, '\0');
  const bool text = sfTextType(f.valueType);
  const std::string oem = fsUtf8ToCp(value, cpKtOem);
  if (valFromText(oem.c_str(), bytes.data(), text ? length : f.length, f.valueType, length) != 0)
    throw DemoUsage("bad value " + value);
  // Makes the later of two conditions on the same column replace the earlier one.
  sfRemoveCondition(browser, static_cast<int32_t>(col));
  if (!sfAddCondition(browser, static_cast<int>(col), static_cast<int32_t>(col), bytes.data(),
                      length, code))
    throw DemoUsage("cannot add the condition on column " + column);
}

// The condemo commands --at-f2 runs, each in a process of its own, as
// another user's program would change the file while it is browsed.
std::vector<std::vector<std::string>> atF2;

void runSelf(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  // Names the running program itself, so the command works whatever path or folder condemo was
  // started from.
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The child's input and output go nowhere: it must not take keys meant for the browser or
    // write over the drawn screen. Its error output is left as it is.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
    }
    execv(self.c_str(), argv.data());
    // Reached only when execv fails. It skips the exit handlers and the buffered output copied
    // from the parent, which would otherwise be run or written twice.
    _exit(127);
  }
  int status = 0;
  // Waits for the child, so its change to the file is finished before the browser handles the next
  // key.
  if (child > 0) waitpid(child, &status, 0);
}

// Stands in for the browser's own key procedure and passes on each key but F2. F2 is used up here
// after the commands have run one after another in the given order.
int demoBrowseProc(Panel* row, int key) {
  constexpr int kKeyF2 = 316;
  if (key != kKeyF2 || atF2.empty()) return browseKeyProc(row, key);
  for (const auto& words : atF2) runSelf(words);
  return 0;
}

// Gives sfsave and browse a browser with the same name and settings style, so both work on
// conditions set up alike. The result can be null, and the style is set only on a real one.
BrowsePanel* demoBrowser(BtrvFile* file, bool readOnly) {
  BrowsePanel* browser = browseCreate(kFrameDouble << 8, -1, -1, 0, 0, nullptr, 0, nullptr, nullptr,
                                      file, nullptr, 0, readOnly, "demo", 0);
  if (browser) browser->panel.style |= kStyleSettingsBrowser;
  return browser;
}

// sfsave FILE OUT COL OP VALUE...: the saved form of the conditions.
int sfSave(const std::vector<std::string>& args) {
  // Conditions come in threes after the first three words: 3 or 6 words pass, 4 or 5 do not. Three
  // words alone save a filter without added conditions.
  if (args.size() < 3 || (args.size() - 3) % 3 != 0)
    throw DemoUsage("sfsave FILE OUT COL OP VALUE...");
  BtrvFile* file = openFile(args[1]);
  BrowsePanel* browser = demoBrowser(file, true);
  // Becomes 0 only after the conditions were serialised and written without a stream error.
  int code = 1;
  if (browser && sfLoad(browser)) {
    try {
      for (size_t i = 3; i + 2 < args.size(); i += 3)
        addFilter(browser, args[i], args[i + 1], args[i + 2]);
    } catch (...) {
      // addFilter reports bad input by throwing, so the browser and the file are released here
      // before the exception goes on.
      browseFree(browser);
      btrvClose(&file);
      throw;
    }
    // Starts as null so that the free below is harmless if nothing was allocated.
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (sfSerialize(browser, &bytes, &size)) {
      std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes), size);
      code = out ? 0 : 1;
    }
    std::free(bytes);
  }
  browseFree(browser);
  btrvClose(&file);
  return code;
}

int browse(const std::vector<std::string>& args) {
  int32_t key = 0;
  bool menu = false, edit = false;
  std::string name;
  std::vector<std::string> filters;
  bool pick = false, sort = false;
  for (size_t i = 1; i < args.size(); ++i) {
    // An option that lacks its value fails this test and falls through to the branch for the file
    // name.
    if (args[i] == "--key" && i + 1 < args.size()) {
      key = static_cast<int32_t>(demoNumber(args[++i]));
    } else if (args[i] == "--menu") {
      menu = true;
    } else if (args[i] == "--edit") {
      edit = true;
    } else if (args[i] == "--settings") {
      scrollSettingsEnable(true);
    } else if (args[i] == "--pick") {
      pick = true;
    } else if (args[i] == "--sort") {
      sort = true;
    } else if (args[i] == "--at-f2" && i + 1 < args.size()) {
      std::istringstream words(args[++i]);
      // Splits at white space only, with no quoting: "recdel d/demo.dbt 0003" becomes three words.
      // A repeated option adds another command to the list.
      atF2.emplace_back(std::istream_iterator<std::string>(words),
                        std::istream_iterator<std::string>());
    } else if (args[i] == "--filter" && i + 3 < args.size()) {
      // Stored flat, three entries to a condition, and taken out again in steps of three once the
      // browser exists.
      filters.insert(filters.end(), args.begin() + static_cast<long>(i) + 1,
                     args.begin() + static_cast<long>(i) + 4);
      i += 3;
    } else if (name.empty()) {
      name = args[i];
    } else {
      throw DemoUsage("browse takes one file");
    }
  }
  if (name.empty()) throw DemoUsage("browse needs a file");
  // Opened before the console, so a failed open throws while the terminal is still in its normal
  // state.
  BtrvFile* file = openFile(name, key);
  conOpen(-1);
  BrowsePanel* browser = demoBrowser(file, false);
  // A menu line "Файл" (Выход) ending in the Miscellaneous item.
  const std::string texts[] = {oem("~Ф~айл"), oem(" ~В~ыход "), oem(" Р~а~зное ")};
  // The items hold plain pointers to texts and to each other, so all these arrays must live as
  // long as the browser can use the menu.
  MenuItem fileItems[1] = {}, top[2] = {};
  fileItems[0].text = texts[1].c_str(), fileItems[0].command = 27;
  top[0].text = texts[0].c_str(), top[0].subItems = fileItems, top[0].subCount = 1;
  top[1].text = texts[2].c_str();
  menuNumberColumns(top, 2);
  Panel* record = nullptr;
  int result = -1;
  if (browser) {
    if (menu) {
      browser->panel.menuItems = top;
      browser->panel.menuItemCount = 2;
    }
    if (edit && (record = editPanel(file)) != nullptr) browser->browse.records.editPanel = record;
    if (!atF2.empty()) browser->browse.userProc = demoBrowseProc;
    if (!filters.empty()) {
      // Comes before the first condition is added, as in sfSave.
      sfLoad(browser);
      for (size_t i = 0; i < filters.size(); i += 3)
        addFilter(browser, filters[i], filters[i + 1], filters[i + 2]);
    }
    char picked[kRecordLen] = {};
    // With both options given, the pick list wins over the sort panel.
    if (pick)
      result = browsePickRecord(browser, -1, -1, 0, picked);
    else if (sort)
      result = sortPanelRun(browser);
    else
      result = browseRun(browser);
    // The menu arrays belong to this function and not to the browser, so they are detached before
    // it is freed.
    browser->panel.menuItems = nullptr;
    browser->panel.menuItemCount = 0;
    browseFree(browser);
    if (pick) {
      if (record) panelFree(record);
      conClose();
      btrvClose(&file);
      // Printed after the console is closed. The key can fill all five bytes without a zero, as
      // "10000" does, hence the bounded length.
      if (result == 0)
        std::printf("%.*s\n", static_cast<int>(strnlen(picked + kKeyAt, 5)), picked + kKeyAt);
      return result;
    }
  }
  // Freed after the browser that pointed to it and before the file whose buffer its fields use.
  if (record) panelFree(record);
  conClose();
  btrvClose(&file);
  std::printf("%d\n", result);
  return browser ? 0 : 1;
}

void showError(const std::vector<std::string>& args) {
  const std::string text = fsUtf8ToCp(args[1], cpKtOem);
  // Fills this thread's status by hand as if the operation had just failed; both the text and the
  // window below are made from it.
  BtrvThreadStatus* st = btrvStatus();
  st->lastStatus = static_cast<int32_t>(demoNumber(args[2]));
  st->lastOp = static_cast<int32_t>(demoNumber(args[3]));
  btrvSetFailName(fsUtf8ToCp(args[4], cpKtOem).c_str());
  char out[1004];
  btrvErrorToText(text.c_str(), out, sizeof out);
  std::printf("%s\n", fsCpToUtf8(out, cpKtOem).c_str());
  // The text must be out before the console starts to draw.
  std::fflush(stdout);
  conOpen(-1);
  btrvShowError(text.c_str());
  conClose();
}

// The header model of the drawn head of a browser resource.
int headerCells(const std::string& library, const std::string& panel) {
  ResLib lib;
  const std::string file = fsFromSysText(library.c_str());
  if (resLibOpen(&lib, file.c_str(), kResOpenLoad) != 0) throw DemoUsage("cannot open " + library);
  BrowsePanel* browser = browseLoadPanel(&lib, oem(panel.c_str()).c_str());
  // The library is needed only while the panel is loaded and is closed before a failed load is
  // tested, so both outcomes release it.
  resLibClose(&lib);
  if (!browser) return 1;
  HeaderModel model;
  int height = 0;
  // The model's result is printed and does not affect the exit code; 1 means only that the browser
  // could not be loaded.
  const int result = hdrFromLabels(&model, &browser->panel, &height);
  std::printf("result %d height %d leaves %d\n", result, height, model.leaves);
  for (const HeaderRow& row : model.rows)
    for (const HeaderCell& c : row.cells)
      std::printf("%d %d x=%d w=%d %d-%d %s%d \"%s\"\n", c.level, c.place, c.x, c.width, c.top,
                  c.bottom, c.leaf ? "leaf " : "", c.column, fsCpToUtf8(c.text, cpKtOem).c_str());
  browseFree(browser);
  return 0;
}

int run(const std::vector<std::string>& args) {
  const std::string& what = args[0];
  // This command and the next are answered before the record manager and the dictionary are set
  // up, so they may return without the closing calls at the end.
  if (what == "hdrcells" && args.size() == 3) return headerCells(args[1], args[2]);
  if (what == "crc32" && args.size() == 2) {
    std::ifstream in(args[1], std::ios::binary);
    if (!in) throw DemoUsage("cannot read " + args[1]);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::printf("%08x\n", crc32Buf(bytes.data(), bytes.size()));
    return 0;
  }
  DemoRecordAccess access;
  dictInit();
  int code = 0;
  try {
    if (what == "mkdemo" && args.size() == 3) {
      makeDemo(args[1], demoNumber(args[2]));
    } else if (what == "showerror" && args.size() == 5) {
      showError(args);
    } else if (what == "trnmgr" && args.size() <= 2) {
      code = trnMgrDemo(args);
    } else if (what == "sfsave") {
      // sfSave checks its own word count, so a missing file must not fail here; "." stands in
      // until it does.
      dictSetDirs(dirOf(args.size() > 1 ? args[1] : ".").c_str());
      dictSetPath("demo");
      code = sfSave(args);
    } else if (args.size() < 2) {
      throw DemoUsage(what + " needs a file");
    } else {
      // Options of browse come before the file, so the file is the last word there; the other
      // commands have it second.
      dictSetDirs(dirOf(what == "browse" ? args.back() : args[1]).c_str());
      dictSetPath("demo");
      if (what == "browse") {
        code = browse(args);
      } else if (what == "dump" && args.size() == 2) {
        dump(args[1]);
      } else if (what == "count" && args.size() == 2) {
        BtrvFile* file = openFile(args[1]);
        uint32_t count = 0;
        demoCheck(btrvRecordCount(file, &count));
        btrvClose(&file);
        std::printf("%u\n", count);
      } else if (what == "recdel" && args.size() == 3) {
        BtrvFile* file = findRecord(args[1], args[2]);
        demoCheck(btrvDoOp(file, kOpDelete));
        btrvClose(&file);
      } else if (what == "lockhold" && args.size() == 4) {
        lockHold(args);
      } else if (what == "trn-update" && (args.size() == 3 || args.size() == 4)) {
        code = trnUpdate(args);
      } else if (what == "recset" && args.size() == 4) {
        BtrvFile* file = findRecord(args[1], args[2]);
        setField(file, args[3]);
        demoCheck(btrvDoOp(file, kOpUpdate));
        btrvClose(&file);
      } else {
        throw DemoUsage("bad arguments of " + what);
      }
    }
  } catch (const DemoFailed& failed) {
    std::printf("status %d\n", failed.status);
    code = 1;
  }
  // Closes what a handler left open when a failed request made it leave early, and does so before
  // the dictionary is shut down.
  btrvCloseAll();
  dictDone();
  return code;
}

}  // namespace

// False means the word belongs to another command, and exitCode is then left untouched. A new
// command of run must be added to this list too, or it is not reached.
bool demoBrowseCommand(const std::vector<std::string>& args, int* exitCode) {
  static const char* const kWords[] = {"mkdemo",   "browse",   "dump",       "count", "recdel",
                                       "recset",   "lockhold", "trn-update", "crc32", "showerror",
                                       "hdrcells", "trnmgr",   "sfsave"};
  if (args.empty() || std::find(std::begin(kWords), std::end(kWords), args[0]) == std::end(kWords))
    return false;
  *exitCode = run(args);
  return true;
}
