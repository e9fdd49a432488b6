// The record-access side of the record-procedure benchmark: the loops the
// script procedures stand beside, on the same table.
//   records_bench fill DICT DIR N   BtInsert of N records (CODE 1..N)
//   records_bench scan DICT DIR     BtFetchNext and BtGetField over AMOUNT
// Each prints its record count and the sum of AMOUNT (in money units).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrv/core/btapi.h"
#include "sys/rtinit.h"

namespace {

const TRuntimeInit runtimeInit;

inline constexpr int32_t kLong = 1;
inline constexpr int32_t kMoneyRaw = 15;  // the 8-byte stored money value
inline constexpr int32_t kString = 7;

int fail(const char* what) {
  std::fprintf(stderr, "records_bench: %s failed\n", what);
  return 1;
}

int64_t amountOf(int64_t i) { return (i % 100000) * 2500; }  // i % 100000 / 4, x 10,000

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: records_bench fill DICT DIR N | scan DICT DIR\n");
    return 2;
  }
  const std::string mode = argv[1];
  BtDatabase* db = BtOpenDataBaseEx(argv[2], argv[3], nullptr, nullptr, nullptr, nullptr, 0, 0);
  if (!db) return fail("open database");
  int64_t count = 0, sum = 0;
  if (mode == "fill" && argc > 4) {
    if (BtCreateTable(db, "acct", nullptr) != 0) return fail("create");
    BtTable* t = BtOpenTable(db, "acct", 0, 0, nullptr);
    if (!t) return fail("open table");
    const int32_t code = BtGetFieldID(t, "CODE"), name = BtGetFieldID(t, "NAME"),
                  amount = BtGetFieldID(t, "AMOUNT");
    const int64_t n = std::atoll(argv[4]);
    char text[32];
    for (int64_t i = 1; i <= n; ++i) {
      const int32_t c = int32_t(i);
      const int64_t a = amountOf(i);
      std::snprintf(text, sizeof text, "Client %" PRId64, i);
      BtPutField(t, code, &c, kLong);
      BtPutField(t, name, text, kString);
      BtPutField(t, amount, &a, kMoneyRaw);
      if (BtInsert(t) != 0) return fail("insert");
      ++count;
      sum += a;
    }
    BtCloseTable(t);
  } else if (mode == "scan") {
    BtTable* t = BtOpenTable(db, "acct", -2, 0, nullptr);
    if (!t) return fail("open table");
    const int32_t amount = BtGetFieldID(t, "AMOUNT");
    while (BtFetchNext(t) == 0) {
      int64_t a = 0;
      BtGetField(t, amount, &a, kMoneyRaw, sizeof a);
      sum += a;
      ++count;
    }
    BtCloseTable(t);
  } else {
    return fail("command");
  }
  BtCloseDataBase(db);
  std::printf("%" PRId64 " %" PRId64 "\n", count, sum);
  return 0;
}
