// btrvwalk: prints every record of a record-manager file in the order of
// one key, through the record-access file layer: one line
// "<position> <first 8 bytes in hex>" per record, then the status that
// ended the walk with its text.  With --tail the file is opened with a
// tail stream and each record's line is "kind <kind> size <bytes>" of its
// tail (reading resets a tail that is not complete).  Exits 0 when the
// walk reached the end of the file, 1 on any other status, 2 on a bad
// command line.
//   btrvwalk [--tail] FILE KEY-NUMBER
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrv/btrvblob.h"
#include "btrv/btrvfile.h"
#include "btrv/btrvstatus.h"
#include "core/codepage.h"
#include "files/fssysname.h"
#include "sys/rtinit.h"

namespace {

const TRuntimeInit runtimeInit;

constexpr uint32_t kBufLen = 65536;
constexpr uint32_t kKeyLen = 255;
constexpr size_t kShownBytes = 8;
constexpr int32_t kGetFirst = 12;
constexpr int32_t kGetNext = 6;
constexpr int32_t kEndOfFile = 9;
// A file of fixed-length records has no tails.
constexpr int32_t kNoTail = 28;

bool parseKeyNumber(const char* text, int32_t* keyNum) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < -128 || n > 127) return false;
  *keyNum = static_cast<int32_t>(n);
  return true;
}

void printRecord(BtrvFile* file) {
  const int32_t position = btrvGetPos(file) == 0 ? file->savedPos : 0;
  std::printf("%d ", position);
  const auto* bytes = static_cast<const unsigned char*>(file->data);
  for (size_t i = 0; i < kShownBytes && i < file->dataLen; ++i) std::printf("%02x", bytes[i]);
  std::printf("\n");
}

// The kind and size of the record's tail; the status of the stream.
int32_t printTail(BtrvFile* file) {
  if (int32_t status = btrvBlobOpen(file, kBtrvBlobRead); status != 0) return status;
  uint32_t size = 0;
  btrvBlobSize(file, &size);
  std::printf("kind %d size %u\n", file->blob->header[0], size);
  return btrvBlobClose(file);
}

}  // namespace

int main(int argc, char** argv) {
  const bool tail = argc > 1 && std::strcmp(argv[1], "--tail") == 0;
  int32_t keyNum = 0;
  if (argc != 3 + tail || !parseKeyNumber(argv[2 + tail], &keyNum)) {
    std::fprintf(stderr, "usage: btrvwalk [--tail] FILE KEY-NUMBER\n");
    return 2;
  }
  const char* name = argv[1 + tail];
  BtrvFile* file = nullptr;
  int32_t status =
      tail ? btrvOpenWithStat(&file, 0, name, 0, keyNum, 1, 0, nullptr, nullptr, nullptr)
           : btrvOpen(&file, name, 0, kBufLen, kKeyLen, keyNum, nullptr, nullptr, nullptr, nullptr);
  if (status == 0 && tail && !file->blob) status = kNoTail;
  if (status == 0) {
    for (status = btrvGet(file, kGetFirst); status == 0; status = btrvGet(file, kGetNext)) {
      if (!tail) {
        printRecord(file);
      } else if ((status = printTail(file)) != 0) {
        break;
      }
    }
  }
  std::printf("status %d %s\n", status, fsCpToUtf8(btrvStatusText(status), cpKtOem).c_str());
  btrvClose(&file);
  return status == kEndOfFile ? 0 : 1;
}
