// Record-manager files of one INTEGER key in the first 4 bytes, made
// through the call gate, for the tests of the file layer over libktbtrv.so.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "btrv/btrvcall.h"
#include "btrv/btrvcalllock.h"
#include "btrv/btrvfile.h"
#include "kttest.h"

// The gate bound to libktbtrv.so, with the references a program's start
// would hold, for a test suite.
inline void takeRecordManager() {
  btrvCallLockInit();
  btrvFileListInit();
  setenv("KT_BTRV_REQUESTER", (kttest::binDir() + "/libktbtrv.so").c_str(), 1);
}
inline void dropRecordManager() {
  unsetenv("KT_BTRV_REQUESTER");
  btrvFileListDone();
  btrvCallLockDone();
}

inline std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
inline std::string le32(uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); }

// Creates the file; fileFlags 1 makes its records variable-length.
inline int32_t createIntFile(const std::string& path, uint16_t recordLength,
                             uint16_t fileFlags = 0) {
  std::string layout = le16(recordLength) + le16(1024) + le16(1) + le32(0) + le16(fileFlags) +
                       le16(0) + le16(0) + le16(1) + le16(4) + le16(0x102) + le32(0) + char(1) +
                       char(0) + le16(0) + char(0) + char(0);
  uint8_t pos[128] = {};
  uint32_t len = uint32_t(layout.size());
  return btrvCall(14, pos, layout.data(), &len, const_cast<char*>(path.c_str()),
                  int32_t(path.size() + 1), 0, 0);
}

inline int32_t valueOf(const BtrvFile* file) {
  int32_t v;
  std::memcpy(&v, file->data, sizeof v);
  return v;
}

// Get equal (or another get) with the value in the key buffer.
inline int32_t getEqual(BtrvFile* f, int32_t v, BtrvOp op = 5) {
  std::memcpy(f->key, le32(uint32_t(v)).data(), 4);
  return btrvGet(f, op);
}

// One statement through the sqlite3 shell; its output.
inline std::string shell(const std::string& path, const std::string& sql) {
  std::string out;
  kttest::runProgram({"/usr/bin/sqlite3", path, sql}, &out);
  return out;
}
