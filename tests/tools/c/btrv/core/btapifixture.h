// The fixture of the record-access API tests: the gate bound to
// libktbtrv.so, a data directory holding the dictionary "bank.dbt" with
// the structure "acct", and the events each database reported.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "btrv/core/btdatabase.h"
#include "btrv/core/btstruct.h"
#include "dictwriter.h"
#include "kttest.h"
#include "layerscope.h"

struct SeenEvent {
  int32_t event;
  int32_t status;
  int32_t kind;  // the mismatch kind of event 4
};
inline std::vector<SeenEvent> seenEvents;

inline int32_t recordingProc(BtDatabase* db, int32_t event, void* data) {
  seenEvents.push_back({event, db->lastStatus,
                        event == kBtEventMismatch ? static_cast<BtMismatch*>(data)->kind : 0});
  return db->lastStatus;
}

// acct: Num LONG 4, Name STRING 20, Opened DATE 4, Sum NUMERIC 16 (2
// decimals); key 0 on Num (primary by its flags), key 1 on Name + Opened
// with duplicates.
inline DictFile acctFile() {
  return {1,
          "acct",
          {{101, "Num", 1, 4, "number"},
           {102, "Name", 7, 20, "holder"},
           {103, "Opened", 9, 4, "opened on"},
           {104, "Sum", 25, 16, "balance", 2}},
          {{101, 4, 0x100, 1, 0, 0, "by number"},
           {102, 20, 0x113, 0, 0, 0, "by name"},
           {103, 4, 0x103, 3}},
          0,
          0,
          0,
          "",
          "accounts"};
}

class BtApi : public testing::Test {
 protected:
  static void SetUpTestSuite() { takeRecordManager(); }
  static void TearDownTestSuite() { dropRecordManager(); }
  void SetUp() override {
    scope.emplace(dir.file("trace.log"));
    seenEvents.clear();
  }
  void TearDown() override {
    btrvStopAllClients();
    scope.reset();
  }
  std::string dictPath() const { return dir.file("bank.dbt"); }
  // Removes a record-manager file with its lock and journal files.
  static void removeFile(const std::string& path) {
    for (const char* suffix : {"", "-lock", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  }
  void writeBank(std::vector<DictFile> files = {acctFile()}, std::optional<int32_t> version = 1) {
    ASSERT_EQ(writeDict(dictPath(), files, version), 0);
  }
  // Login on the bank dictionary with the recording procedure.
  BtDatabase* login(const char* name = "bank", int16_t slot = -1, const char* owner = nullptr,
                    BtErrorInfo* info = nullptr) {
    return bshLoginEx4(name, recordingProc, nullptr, nullptr, owner, 1, 0, info, dir.path().c_str(),
                       slot, nullptr);
  }
  // A table file for the structure, made from the dictionary.
  void createFile(BtDatabase* db, const char* structName = "acct") {
    ASSERT_EQ(bshCreateFile(db, structName, nullptr), 0);
  }

  kttest::TempDir dir;
  std::optional<LayerScope> scope;
};

// Python with a script that loads libktbtrv.so: under the sanitizers their
// runtime must come first, and the C++ runtime with it.
inline int runPython(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv = {"/usr/bin/python3"};
  argv.insert(argv.end(), args.begin(), args.end());
#ifdef KT_ASAN_RUNTIME
  kttest::ScopedEnv preload("LD_PRELOAD", KT_ASAN_RUNTIME);
  kttest::ScopedEnv options("ASAN_OPTIONS", "detect_leaks=0");
#endif
  return kttest::runProgram(argv, out);
}

inline std::string hexOf(const void* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<const unsigned char*>(p)[i];
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
