// btlist: prints a structure of a record-access dictionary and its records
// through the Bt functions: one line of the field names, then one line per
// record in the order of key 0 with every field read as text, joined by
// '|', in UTF-8.  Exits 0 at the end of the file, 1 on any failure, 2 on a
// bad command line.
//   btlist DICTIONARY DATA-DIRECTORY STRUCTURE
#include <cstdio>
#include <string>

#include "btrv/btrvstatus.h"
#include "btrv/core/btapi.h"
#include "core/codepage.h"
#include "files/fssysname.h"
#include "sys/rtinit.h"

namespace {

const TRuntimeInit runtimeInit;

constexpr int32_t kStringType = 7;
constexpr int32_t kReadOnly = -2;
constexpr int32_t kEndOfFile = 9;

void printLine(const std::string& oem) { std::printf("%s\n", fsCpToUtf8(oem, cpKtOem).c_str()); }

int fail(const char* what, const char* text) {
  std::fprintf(stderr, "btlist: %s: %s\n", what, fsCpToUtf8(text, cpKtOem).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: btlist DICTIONARY DATA-DIRECTORY STRUCTURE\n");
    return 2;
  }
  BtErrorInfo info{};
  BtDatabase* db = BtOpenDataBaseSimple(argv[1], argv[2], 1, &info);
  if (!db) return fail(argv[1], info.code == 2 ? "not found" : BtErrorText(info.code));
  BtStruct* s = BtGetStructure(db, argv[3]);
  BtTable* t = s ? BtOpenTable(db, argv[3], kReadOnly, 0, nullptr) : nullptr;
  if (!t) {
    const int rc = fail(argv[3], s ? BtErrorText(BtGetLastError(db)) : "no such structure");
    BtCloseDataBase(db);
    return rc;
  }
  std::string names;
  for (int32_t i = 0; const char* name = BtStrGetFieldName(s, i); ++i)
    names += (i ? "|" : "") + std::string(name);
  printLine(names);
  int32_t status;
  while ((status = BtFetchNext(t)) == 0) {
    std::string line;
    for (int32_t i = 0; BtStrGetFieldName(s, i); ++i) {
      char text[512] = {};
      BtGetField(t, i, text, kStringType, sizeof text);
      line += (i ? "|" : "") + std::string(text);
    }
    printLine(line);
  }
  const int rc = status == kEndOfFile ? 0 : fail(argv[3], BtErrorText(status));
  BtCloseTable(t);
  BtFreeStructure(s);
  BtCloseDataBase(db);
  return rc;
}
