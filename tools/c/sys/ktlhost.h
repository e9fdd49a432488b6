// What the record-access library asks of the script host: one replaceable
// host-message hook, and the file search whose existence test asks the host
// first.
//
// ktlHostMessage (code, data) hands a message to the hook and answers what
// it answers; without a hook (none is installed until the interpreter runs)
// nothing is sent and the answer is 0.  Messages: 70 an error event of a
// database opened for the host, 112 an operation record (TrnLogRec), 113
// begin, 114 end and 115 abort of a transaction, 181 "does this file
// exist?" with the name.
//
// btHostErrorProc is the error procedure of a database opened for the host:
// it hands (database, event, data) to the host as message 70 and answers
// what the host answers; event 4 (a structure that does not fit its file)
// goes only while the calling thread's mismatch-report flag is set, else
// the answer is 0.  The flag starts clear in every thread.
//
// ktlFindFileHost (out, name, directory list, default extension, try the
// plain name first): fsSearchPath where the host decides first (message
// 181 with the candidate: above 0 it exists, below 0 it does not, without
// a look at the disk); on 0 a candidate exists when the disk holds it, or
// when its directory holds one name that matches it in any case; out gets
// the name found, in the case the disk holds it.  1 when found, else 0.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kKtlMsgHostError = 70;
inline constexpr int32_t kKtlMsgOperation = 112;
inline constexpr int32_t kKtlMsgBeginTrn = 113;
inline constexpr int32_t kKtlMsgEndTrn = 114;
inline constexpr int32_t kKtlMsgAbortTrn = 115;
inline constexpr int32_t kKtlMsgFileExists = 181;

typedef intptr_t (*KtlHostMessageFn)(int32_t code, void* data);

struct BtDatabase;
inline constexpr int32_t kKtlMismatchEvent = 4;

// The data of message 70.
struct KtlHostError {
  BtDatabase* db;
  int32_t event;
  void* data;
};

// Installs the hook (null removes it); answers the one before.
KtlHostMessageFn ktlSetHostMessageHook(KtlHostMessageFn hook);
intptr_t ktlHostMessage(int32_t code, void* data);

// Sets the calling thread's mismatch-report flag; answers the old one.
bool ktlSetMismatchReport(bool on);
int32_t btHostErrorProc(BtDatabase* db, int32_t event, void* data);

int ktlFindFileHost(std::string& out, const char* name, const char* dirList, const char* defExt,
                    bool tryPlainName);
