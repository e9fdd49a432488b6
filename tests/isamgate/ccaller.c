/* ccaller: a C11 program of the kind isamgate is for, built against
 * isamgate.h alone and linked to libisamgate.so.  Over the dictionary
 * "bank" of DATA-DIRECTORY (structure "acct": Num LONG, Name STRING 20,
 * Opened DATE, Sum NUMERIC) it stops the client before any record-manager
 * call, fails to open a missing dictionary, creates the table file, binds
 * Num, Name and Sum, inserts three records in a transaction (each into a
 * cleared record buffer) and fetches them by key 0, printing each record
 * buffer in hex.  Markers on standard
 * error tell where it is ("ccaller: loaded", "stopped", "opened").  Exits 0
 * when every step answered as expected, 1 otherwise.
 *   ccaller DATA-DIRECTORY */
#include <stdio.h>
#include <string.h>

#include "isamgate.h"

enum { kLong = 1, kString = 7, kEndOfFile = 9 };

_Static_assert(sizeof(BtErrorInfo) == 93, "error information is 93 bytes");
_Static_assert(sizeof(BshTableInfo) == 70, "table information is 70 bytes");
_Static_assert(sizeof(BtrvClientId) == 16, "a client identifier is 16 bytes");

static int failures = 0;

static void expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "ccaller: %s failed\n", what);
    ++failures;
  }
}

static void printRecord(BtTable* t) {
  int32_t length = 0;
  const unsigned char* record = BtGetRecBuffer(t, &length);
  printf("record");
  for (int32_t i = 0; record && i < length; ++i) printf("%s%02X", i ? "" : " ", record[i]);
  printf("\n");
}

/* BtClearRecordBuff leaves zero bytes only, the NUMERIC field's too. */
static int clearedToZero(BtTable* t) {
  int32_t length = 0;
  unsigned char* record = BtGetRecBuffer(t, &length);
  if (!record || length <= 0) return 0;
  memset(record, 0xFF, (size_t)length);
  BtClearRecordBuff(t);
  for (int32_t i = 0; i < length; ++i)
    if (record[i]) return 0;
  return 1;
}

static void roundTrip(BtDatabase* db) {
  expect(BtCreateTable(db, "acct", NULL) == 0, "BtCreateTable");
  BtTable* t = BtOpenTable(db, "acct", 0, 0, NULL);
  expect(t != NULL, "BtOpenTable");
  if (!t) return;
  int32_t num = 0;
  char name[21] = "";
  char sum[32] = "";
  expect(BtBindField(t, "Num", &num, kLong, sizeof num) != NULL, "BtBindField Num");
  expect(BtBindField(t, "Name", name, kString, sizeof name) != NULL, "BtBindField Name");
  expect(BtBindField(t, "Sum", sum, kString, sizeof sum) != NULL, "BtBindField Sum");
  static const struct {
    int32_t num;
    const char* name;
    const char* sum;
  } rows[] = {{3, "Carol", "-7.25"}, {1, "Alice", "1234.50"}, {2, "Bob", "0.01"}};
  expect(BtBeginTransaction(db, 0) == 0, "BtBeginTransaction");
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    expect(clearedToZero(t), "BtClearRecordBuff");
    num = rows[i].num;
    snprintf(name, sizeof name, "%s", rows[i].name);
    snprintf(sum, sizeof sum, "%s", rows[i].sum);
    expect(BtInsert(t) == 0, "BtInsert");
  }
  expect(BtEndTransaction(db) == 0, "BtEndTransaction");
  BtReset(t);
  int32_t status;
  while ((status = BtFetchNext(t)) == 0) {
    printf("%d|%s|%s\n", (int)num, name, sum);
    printRecord(t);
  }
  expect(status == kEndOfFile, "the fetch to the end");
  BtCloseTable(t);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ccaller DATA-DIRECTORY\n");
    return 2;
  }
  fputs("ccaller: loaded\n", stderr);
  expect(BtStopClient(0) == BtStopClient(12345), "BtStopClient");
  fputs("ccaller: stopped\n", stderr);

  BtErrorInfo info;
  memset(&info, 0x5A, sizeof info);
  expect(BtOpenDataBaseSimple("nosuch", argv[1], 1, &info) == NULL, "opening a missing dictionary");
  printf("missing: kind %d code %d text %s\n", (int)info.kind, (int)info.code, info.text);

  BtDatabase* db = BtOpenDataBaseSimple("bank", argv[1], 0, &info);
  expect(db != NULL, "BtOpenDataBaseSimple");
  fputs("ccaller: opened\n", stderr);
  if (db) {
    roundTrip(db);
    BtCloseDataBase(db);
  }
  expect(BtStopClient(0) == 0, "the last BtStopClient");
  return failures ? 1 : 0;
}
