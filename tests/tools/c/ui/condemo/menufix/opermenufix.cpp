/*
 * Builds the record files that menu tests need and prints menu trees. Text lines are split into
 * fields, converted and range-checked, laid into zeroed records and inserted through the shared
 * file handles operMenuFile, operParmFile and operItemSystFile. Operators take a separate path
 * that opens and closes operFile for each one. Bad input throws std::invalid_argument, whereas
 * record manager failures come back as status numbers. Records inserted before a failure stay in
 * the files.
 */
#include "opermenufix.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "btrv/btrvfile.h"
#include "btrv/btrvmaint.h"
#include "core/ktexception.h"
#include "files/fssysname.h"
#include "ui/data/oper/operfiles.h"
#include "ui/data/oper/operpass.h"
#include "ui/data/oper/opertree.h"
#include "ui/data/sess/sessreg.h"
#include "ui/menu/menuitem.h"
#include "ui/tools/toolsdirs.h"

namespace {

// Two of the statuses are not treated as failures: kNotFound turns an operator's update into an
// insert, and kNoFile leads to the file being created.
constexpr BtrvOp kInsert = 2, kUpdate = 3, kGetEqual = 5;
constexpr int32_t kNotFound = 4, kNoFile = 12;

// Splits at tabs and keeps empty fields. getline yields nothing after a closing tab, so the last
// empty field is added by hand: "O", "5" and a final tab give three fields. An empty line gives
// none.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  // The last field may be empty too.
  if (!line.empty() && line.back() == '\t') out.emplace_back();
  return out;
}

// A missing or empty field counts as 0, which is what lets callers ask for optional fields past
// the end of the line.
int16_t number(const std::vector<std::string>& f, std::size_t i) {
  if (i >= f.size() || f[i].empty()) return 0;
  std::size_t used = 0;
  long value = 0;
  try {
    const std::string& w = f[i];
    // Only the 0x prefix selects base 16; a leading zero does not mean octal, so 010 is ten.
    const std::size_t digits = w.rfind("0x", 0) == 0 || w.rfind("-0x", 0) == 0 ? 16 : 10;
    value = std::stol(w, &used, static_cast<int>(digits));
  } catch (const std::exception&) {
    // Zero can never equal the length of the field, which is not empty here, so the check below
    // reports the failure.
    used = 0;
  }
  // Signed and unsigned 16-bit values are both accepted and share their bits: 65535 is stored as
  // -1. Comparing used with the length refuses trailing characters, as in 12a.
  if (used != f[i].size() || value < -32768 || value > 65535)
    throw std::invalid_argument("not a 16-bit number: " + f[i]);
  return static_cast<int16_t>(value);
}

// A UTF-8 text in the OEM code page; one the code page cannot hold is an
// error.
std::string oemText(const std::string& utf8) {
  try {
    std::string oem = fsUtf8ToCp(utf8, cpKtOem);
    // Converting back and comparing catches a character that the code page replaced by another.
    if (fsCpToUtf8(oem, cpKtOem) == utf8) return oem;
  } catch (const KTException&) {
  }
  throw std::invalid_argument("not a text of the OEM code page: " + utf8);
}

void put16(unsigned char* rec, std::size_t at, int16_t v) { std::memcpy(rec + at, &v, sizeof v); }

// Relies on the record being zeroed: only the characters are copied, and the >= check leaves at
// least one zero byte after them. The length is measured after conversion, so a room of 81 takes
// 80 OEM characters however many UTF-8 bytes they had.
void putText(unsigned char* rec, std::size_t at, std::size_t room, const std::string& utf8) {
  const std::string text = oemText(utf8);
  if (text.size() >= room) throw std::invalid_argument("a text does not fit its field: " + utf8);
  std::memcpy(rec + at, text.data(), text.size());
}

int32_t insert(BtrvFile* file, const void* rec, uint32_t length) {
  std::memcpy(file->data, rec, length);
  file->dataLen = length;
  return btrvDoOp(file, kInsert);
}

unsigned char letterOf(const std::string& word) {
  return word.empty() ? 0 : static_cast<unsigned char>(word[0]);
}

// Turns one line's fields into a record of the kind named by the first field. An empty line is
// skipped with status 0; an unknown kind or too few fields ends in the throw.
int32_t addLine(const std::vector<std::string>& f) {
  if (f.empty()) return 0;
  if (f[0] == "E" && f.size() >= 7) {
    unsigned char rec[sizeof(OperMenuRec)] = {};
    put16(rec, 0, number(f, 1));
    rec[2] = letterOf(f[2]);
    // The order in the line is not the order in the record: the third value goes to offset 6 and
    // the fourth to offset 4.
    put16(rec, 6, number(f, 3));
    put16(rec, 4, number(f, 4));
    put16(rec, 10, number(f, 5));
    // The name fills 13 to 93 with its closing zero, so the hint starts at 94.
    putText(rec, 13, 81, f[6]);
    if (f.size() > 7) putText(rec, 94, 81, f[7]);
    put16(rec, 175, number(f, 8));
    rec[12] = static_cast<unsigned char>(number(f, 9));
    put16(rec, 209, number(f, 10));
    if (f.size() > 11) putText(rec, 177, 32, f[11]);
    return insert(operMenuFile, rec, sizeof rec);
  }
  if (f[0] == "P" && f.size() >= 6) {
    OperParmRec rec{};
    rec.oper = number(f, 1);
    rec.letter = static_cast<char>(letterOf(f[2]));
    rec.number = number(f, 3);
    rec.marker = static_cast<uint8_t>(number(f, 4));
    putText(reinterpret_cast<unsigned char*>(&rec), offsetof(OperParmRec, area), sizeof rec.area,
            f[5]);
    return insert(operParmFile, &rec, sizeof rec);
  }
  if (f[0] == "I" && f.size() >= 4) {
    unsigned char rec[sizeof(OperItemRec)] = {};
    rec[0] = letterOf(f[1]);
    put16(rec, 1, number(f, 2));
    put16(rec, 5, number(f, 3));
    put16(rec, 7, number(f, 4));
    put16(rec, 245, number(f, 5));
    put16(rec, 443, number(f, 6));
    return insert(operItemSystFile, rec, sizeof rec);
  }
  if (f[0] == "O" && f.size() >= 3) {
    // Checked here because opermenuFixOperator copies with snprintf, which would silently cut the
    // letters.
    if (f[2].size() >= sizeof OperRec{}.letters)
      throw std::invalid_argument("too many letters: " + f[2]);
    return opermenuFixOperator(number(f, 1), f[2], f.size() > 3 ? f[3] : "", false);
  }
  throw std::invalid_argument("a line is E, P, I or O with its fields");
}

// The three menu files closed whatever happens.
struct MenuFiles {
  // Runs on an early return and when a malformed line throws, so the shared handles do not stay
  // open for the next caller.
  ~MenuFiles() {
    btrvClose(&operMenuFile);
    btrvClose(&operParmFile);
    btrvClose(&operItemSystFile);
  }
};

std::string dbtName(const char* stem) {
  char name[kToolsPathMax];
  if (toolsDbtName(name, sizeof name, stem) != 0)
    throw std::invalid_argument("the folder name is too long");
  return name;
}

}  // namespace

// Creates the menu files when the parameter file is missing, opens all three and adds the lines
// one by one until the first failing status.
int32_t opermenuFixLines(std::istream& in) {
  if (operParmOpen(-2) == kNoFile)
    if (const int32_t st = operCreateMenuFiles()) return st;
  // The first open only tested whether the file exists; its handle is given up before the file is
  // opened again in mode 0.
  if (operParmFile) btrvClose(&operParmFile);
  MenuFiles files;
  // The list is built before the loop starts, so all three opens are made even if the first fails,
  // and the first non-zero status in this order is the answer.
  for (const int32_t st : {operMenuFileOpen(0), operParmOpen(0), operItemSystOpen(0)})
    if (st != 0) return st;
  for (std::string line; std::getline(in, line);)
    if (const int32_t st = addLine(fieldsOf(line))) return st;
  return 0;
}

int32_t opermenuFixOpenOperators(int32_t mode) {
  const std::string name = dbtName("operator");
  const int32_t status = btrvOpen(&operFile, name.c_str(), mode, kOperRecLen, sizeof(int16_t), 0,
                                  nullptr, nullptr, nullptr, nullptr);
  // Callers can then tell from the handle that nothing is open.
  if (status != 0) operFile = nullptr;
  return status;
}

// Looks the operator up by number and writes a fresh record over it or as a new one. A clear
// password goes into the record itself; otherwise it is set by operPassSet afterwards, once the
// record exists and the file is closed.
int32_t opermenuFixOperator(int16_t number, const std::string& letters, const std::string& password,
                            bool clear) {
  if (password.size() > 8) throw std::invalid_argument("a password has at most 8 characters");
  int32_t status = opermenuFixOpenOperators(0);
  if (status == kNoFile) {
    const OperKeySeg key[] = {{0, 2, 0, 1}};
    status = operCreateFile(dbtName("operator").c_str(), kOperRecLen, key, 1, 1);
    if (status == 0) status = opermenuFixOpenOperators(0);
  }
  if (status != 0) return status;
  std::memset(operFile->key, 0, sizeof number);
  std::memcpy(operFile->key, &number, sizeof number);
  operFile->dataLen = kOperRecLen;
  // Status 0 leads to an update and kNotFound to an insert; anything else ends the work with the
  // file closed.
  status = btrvGet(operFile, kGetEqual);
  if (status != 0 && status != kNotFound) {
    btrvClose(&operFile);
    return status;
  }
  // Starts from zeros and not from the record just read, so an update keeps nothing of the old
  // one, its password included.
  OperRec record{};
  record.number = number;
  std::snprintf(record.letters, sizeof record.letters, "%s", letters.c_str());
  if (clear) std::snprintf(record.password, sizeof record.password, "%s", password.c_str());
  std::memcpy(operFile->data, &record, sizeof record);
  operFile->dataLen = kOperRecLen;
  status = btrvDoOp(operFile, status == 0 ? kUpdate : kInsert);
  // The local copy may hold the password in clear text.
  operPassWipe(&record, sizeof record);
  const int32_t closed = btrvClose(&operFile);
  // A failure of the close is reported only when the write itself succeeded.
  if (status == 0) status = closed;
  if (status == 0 && !clear && !password.empty()) status = operPassSet(number, password.c_str());
  return status;
}

int32_t opermenuFixRegistry(const std::string& file) {
  // Low byte first: 1024 becomes the bytes 00 04. The braces build a string of exactly two
  // characters, zeros included.
  auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  // Record length, page size, one key, flags; the key: position 1, length
  // 2, extended type integer, unique.
  std::string layout = le16(sizeof(SessRecord)) + le16(1024) + le16(1) + std::string(4, '\0') +
                       le16(0) + le16(0) + le16(0);
  // The file part above is 16 bytes long and this key part another 16, so the layout has 32 bytes.
  layout += le16(1) + le16(2) + le16(0x100) + std::string(4, '\0') + char(1) + char(0) + le16(0) +
            char(0) + char(0);
  const std::string name = fsUtf8ToCp(file, cpKtOem);
  uint32_t length = static_cast<uint32_t>(layout.size());
  return btrvCreate(name.c_str(), layout.data(), &length, 0);
}

// Prints an item and then its sub-items one level deeper, so the lines come out in menu order. Any
// item with data must point to an OperMenuItemData, since the pointer is cast without a check.
void opermenuFixDump(const MenuItem* items, int count, int depth) {
  for (int i = 0; i < count; ++i) {
    const MenuItem& m = items[i];
    // The width depth * 2 pads an empty string, giving four blanks at depth 2. A null text is
    // printed as empty.
    std::printf("%*s[%s] %d %u", depth * 2, "", fsCpToUtf8(m.text ? m.text : "", cpKtOem).c_str(),
                m.command, m.wordA);
    if (m.helpId) std::printf(" help %d", m.helpId);
    if (const auto* d = static_cast<const OperMenuItemData*>(m.data))
      std::printf(" letter %d arg '%s'", d->systemLetter, fsCpToUtf8(d->argument, cpKtOem).c_str());
    std::printf("\n");
    if (m.subCount > 0) opermenuFixDump(m.subItems, m.subCount, depth + 1);
  }
}
