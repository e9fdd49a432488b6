/*
 * Creates, writes and checks audit journals and changes single bytes in record-manager files.
 * Failed operations travel as DemoFailed up to run, which prints the status and makes the exit
 * code 1. The handlers close no file themselves: run calls btrvCloseAll once they have finished or
 * failed with a status. DemoUsage is not caught here and goes on to the caller.
 */
#include "demoaudit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "btrv/btrvfile.h"
#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/btrvtrn.h"
#include "core/ktexception.h"
#include "demoargs.h"
#include "demohelp.h"
#include "files/fssysname.h"
#include "ui/data/audit/audit.h"

namespace {

constexpr BtrvOp kUpdate = 3, kGetFirst = 12, kStepFirst = 33;
constexpr int32_t kConcurrentTrn = 1000;
constexpr uint32_t kPatchBufLen = 65536, kPatchKeyLen = 255;

BtrvFile* openJournal(const std::string& name) {
  BtrvFile* journal = auditOpen(0, name.c_str(), kBtrvDefaultClient);
  // auditOpen answers only with a null, so the reason is fetched from the last status, before
  // another call can replace it.
  if (!journal) throw DemoFailed{*btrvLastStatusPtr()};
  return journal;
}

std::string oemText(const std::string& utf8) {
  try {
    return fsUtf8ToCp(utf8, cpKtOem);
  } catch (const KTException&) {
    throw DemoUsage("not a CP866 text: " + utf8);
  }
}

// Passes the text's own length for a known kind whose mode is not 4, so "abc" goes with 3. Mode 4
// and unknown kinds pass 0.
int32_t writeOne(BtrvFile* journal, int32_t kind, const std::string& text, BtrvFile* affected) {
  const AuditKind* found = auditFindKind(kind);
  const bool ownLength = found && found->mode != 4;
  return auditWrite(journal, kind, 0, 0, 0, affected, text.c_str(),
                    ownLength ? static_cast<uint32_t>(text.size()) : 0);
}

void write(const std::vector<std::string>& args) {
  std::string affectedName;
  bool inTransaction = false;
  // Options start after the command, journal, kind and text. A --file without a name after it ends
  // up as a bad option.
  for (size_t i = 4; i < args.size(); ++i) {
    if (args[i] == "--file" && i + 1 < args.size())
      affectedName = args[++i];
    else if (args[i] == "--trn")
      inTransaction = true;
    else
      throw DemoUsage("audit-write: bad option " + args[i]);
  }
  const auto kind = static_cast<int32_t>(demoNumber(args[2]));
  const std::string text = oemText(args[3]);
  btrvLoadReqSettings(nullptr);
  // The kinds must be set up before writeOne, which looks the kind up to choose the length.
  auditInitKinds();
  BtrvFile* journal = openJournal(args[1]);
  BtrvFile* affected = nullptr;
  if (!affectedName.empty()) {
    demoCheck(btrvOpen(&affected, affectedName.c_str(), 0, kAuditBufLen, kPatchKeyLen, 0, nullptr,
                       nullptr, nullptr, nullptr));
    // Reads the first record, so that the affected file has a current record when the audit record
    // is written.
    demoCheck(btrvGetOp(affected, kStepFirst));
  }
  if (inTransaction) demoCheck(btrvBeginTransaction(kConcurrentTrn, kBtrvDefaultClient));
  // The status is held back rather than checked at once, so that a failed write can abort its
  // transaction before the failure is reported.
  const int32_t status = writeOne(journal, kind, text, affected);
  if (inTransaction) {
    if (status != 0)
      btrvAbortTransaction(kBtrvDefaultClient);
    else
      demoCheck(btrvEndTransaction(kBtrvDefaultClient));
  }
  demoCheck(status);
}

int checkChain(const std::string& name) {
  BtrvFile* journal = openJournal(name);
  // Set before the first read, so that the read and the chain check follow key 1.
  journal->keyNum = 1;
  int32_t status = btrvGetOp(journal, kGetFirst);
  if (status == 0) status = auditCheckChain(journal, nullptr, nullptr);
  // Status 9 is the record manager's end of file. It comes from a check that ran through the whole
  // chain, and also from the first read of an empty journal.
  if (status == 9) {
    std::printf("whole\n");
    return 0;
  }
  demoCheck(status);
  // Status 0 means the check stopped at a broken record, which is still in the journal's buffer.
  // The copy is limited to the bytes present, and a record shorter than the header is reported as
  // 0.
  AuditRecord head;
  std::memcpy(&head, journal->data, std::min<size_t>(sizeof head, journal->dataLen));
  std::printf("broken at %u\n", journal->dataLen >= sizeof head ? head.sequence : 0u);
  return 1;
}

void patch(const std::vector<std::string>& args) {
  const long position = demoNumber(args[2]), offset = demoNumber(args[3]);
  const int value = demoByte(args[4]);
  BtrvFile* file = nullptr;
  demoCheck(btrvOpen(&file, args[1].c_str(), 0, kPatchBufLen, kPatchKeyLen, 0, nullptr, nullptr,
                     nullptr, nullptr));
  demoCheck(btrvGotoPos(file, static_cast<int32_t>(position)));
  // Can be tested only now, because the record's length is known once it has been read. A record
  // of 10 bytes takes offsets 0 to 9.
  if (offset < 0 || static_cast<unsigned long>(offset) >= file->dataLen)
    throw DemoUsage("offset past the record");
  static_cast<unsigned char*>(file->data)[offset] = static_cast<unsigned char>(value);
  // Writes the changed buffer back to the record just read, so no other operation on this file may
  // come between.
  demoCheck(btrvDoOp(file, kUpdate));
}

int run(const std::vector<std::string>& args) {
  const std::string& what = args[0];
  // Declared outside the try block so that it still exists when btrvCloseAll runs.
  DemoRecordAccess access;
  int code = 0;
  try {
    if (what == "audit-create" && args.size() == 2) {
      demoCheck(auditCreate(args[1].c_str()));
    } else if (what == "audit-write" && args.size() >= 4) {
      write(args);
    } else if (what == "audit-check" && args.size() == 2) {
      code = checkChain(args[1]);
    } else if (what == "rec-patch" && args.size() == 5) {
      patch(args);
    } else {
      throw DemoUsage("bad arguments of " + what);
    }
  } catch (const DemoFailed& failed) {
    std::printf("status %d\n", failed.status);
    code = 1;
  }
  btrvCloseAll();
  std::fflush(stdout);
  return code;
}

}  // namespace

// Returns false only for a word that is not in the list. A known command with the wrong number of
// words is a DemoUsage from run instead.
bool demoAuditCommand(const std::vector<std::string>& args, int* exitCode) {
  static const char* const kWords[] = {"audit-create", "audit-write", "audit-check", "rec-patch"};
  if (args.empty() || std::find(std::begin(kWords), std::end(kWords), args[0]) == std::end(kWords))
    return false;
  *exitCode = run(args);
  return true;
}
