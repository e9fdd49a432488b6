// A fake recordset module for the client's recordset tests: plain and
// multi-recordset tables, installed through the client's process-wide
// recordset statics, that log every call with its arguments as one line
// and answer from a state the tests set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ktdproto.h"

namespace fakerset {

struct Column {
  std::string name;
  KTDValType_t type;
  int32_t size;
  int32_t decimalDigits = 0;
};

struct State {
  std::string log;
  std::vector<Column> columns;
  // Results by slot name ("movenext", "update", ...); unnamed slots answer 3.
  std::map<std::string, int32_t> results;
  int32_t eof = KTD_RC_FALSE;
  int32_t bof = KTD_RC_FALSE;
  int32_t recCount = 5;
  // The large value ReadBlob delivers piece by piece, what WriteBlob was
  // given, and the file name GetBlobFilename answers.
  std::string blobData, blobWritten, blobFile;
  // The slot that throws std::runtime_error("module fault") instead.
  std::string throwIn;
  // What IsEOF answers after a Delete; 0 leaves it.
  int32_t eofAfterDelete = 0;
  void* bookmark = nullptr;
  // What GetOption writes for long options; absent ids fail with 64.
  std::map<int32_t, int32_t> longOptions;
  std::string tableName;
  int32_t nextAccessor = 1;
};

// Clears the state (three columns ID long, NAME text of 21, AMOUNT double)
// and installs the tables as the client's recordset module.
State& reset();
State& state();
// The log lines that start with prefix.
std::string lines(const std::string& prefix);

}  // namespace fakerset
