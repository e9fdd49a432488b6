// The per-run object handler of the console host: one TKTLConObjMsgHandler
// in front of the host in an instance's chain.  It owns the run's files:
// the output file that takes what the script prints and the log file
// (hostOutputFileName of the run record's fileName) that takes errors,
// error prints and diagnostics, both CP866 lines ending in "\r\n" in the
// encoding of "TXT_ENCODE_OUT" (else "TXT_ENCODE_IN", else the OEM layout).
// It counts the progress and wait levels the script opened and closes them
// at the run's end (9), keeps the exit state (27, 91) and the argument
// text (63) in the run record and hands errors (4, 14) to the run's errors
// list.  A file that cannot be created shows "Файл %s не открыт" and the
// run goes on without it.
//
// Output entries: 98 and 117 open the run's output (an entry whose name is
// the run record's reportFile, compared without case, only gains a use);
// 99 and 118 close it (at the last use the run record's currentFile is
// given back).  SetOutput (36) switches the front entry's file: same name
// answers 0, a null name returns to the entry's own output (appended to,
// so that what the run wrote there stays).  Run (20)
// starts the program from its argument vector, never through a shell; an
// argument text whose last '>' stands before only blanks (then the end or
// '<') loses that '>' and the program's output goes to the current output
// file.  After 92 the handler answers its record in word 0; after 93 it
// deletes itself.  Codes it answers 0 go on to the handler record it was
// made with (the console host's unless another is given); the instance's
// own chain walk goes on from there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ktl/host/ktlmainhost.h"

class TUniFile;
class TKTLErrorsList;
struct ScriptErrRec;

inline constexpr int kHostNameSize = 260;
inline constexpr int kHostInstanceNameMax = 32;

// The run record: one per run, shared by the script's handler and the host.
struct HostRunRecord {
  int32_t result = 0;
  int32_t exitState = 0;
  const char* fileName = nullptr;     // the caller's output file name
  const char* currentFile = nullptr;  // the file written (into nameBuffer once opened)
  HostRunRecord* outerRecord = nullptr;
  const char* arguments = nullptr;
  char nameBuffer[kHostNameSize] = {};
  const char* reportFile = nullptr;
  char instanceName[kHostInstanceNameMax + 1] = {};
  int32_t reserved = 0;
};

using HostMsgCallback = int (*)(int code, void* data, HostRunRecord* run);

// Data of 36 and 92/93 codes.
inline constexpr int kMsgHandlerOf = 92;
inline constexpr int kMsgContextSwap = 95;
inline constexpr int kMsgCachedRunStart = 117;
inline constexpr int kMsgCachedRunEnd = 118;
inline constexpr int kMsgOutputFiles = 125;
inline constexpr int kMsgHasOutput = 103;
inline constexpr int kMsgProgressLevels = 160;
inline constexpr int kMsgProgressTrim = 161;

// Data of 95: the new context in word 0, the previous one back in word 1.
struct KtlContextSwap {
  void* context;
  void* previous;
};
// Data of 125: the output and the log file.
struct KtlRunFiles {
  TUniFile* output;
  TUniFile* log;
};

class TKTLConObjMsgHandler : public TKTLObjMsgHandler {
 public:
  TKTLConObjMsgHandler(HostMsgCallback callback, HostRunRecord* run, TKTLErrorsList* errors,
                       tagTKTLMsgHandler* host);
  ~TKTLConObjMsgHandler() override;
  int handle(void* instance, int code, void* data) override;

  HostRunRecord* runRecord() const { return run_; }
  void* context() const { return context_; }
  TUniFile* currentOutput() const;
  TUniFile* logFile() const { return log_.get(); }
  int32_t progressLevels() const { return progressLevels_; }
  int32_t actionLevels() const { return actionLevels_; }
  size_t outputEntries() const { return outputs_.size(); }
  int32_t frontUses() const;

 private:
  struct OutputEntry {
    std::unique_ptr<TUniFile> file;
    int32_t uses = 0;
    std::string savedCurrent;  // the run record's currentFile before
    std::string name;          // the entry's own output name
  };

  static int plainEntry(tagTKTLMsgHandler* record, void* instance, int code, void* data);
  bool openLog();
  void writeLog(const char* text, bool lineEnd);
  void writeOutput(const char* text, bool lineEnd);
  int openOutput();
  void closeOutput();
  int setOutput(KtlOutputSwitch* req);
  int runProgram(struct KtlRunReq* req);
  void reportError(const ScriptErrRec* rec);
  void closeLevels(int32_t keep);
  void setCurrent(const std::string& name);

  HostMsgCallback callback_;
  tagTKTLMsgHandler* host_;
  HostRunRecord* run_;
  void* context_;
  std::vector<std::unique_ptr<OutputEntry>> outputs_;  // the front entry last
  std::unique_ptr<TUniFile> log_;
  int32_t progressLevels_ = 0;
  int32_t actionLevels_ = 0;
};

// The handler's record for a run (null when out of memory).
tagTKTLMsgHandler* conObjHandlerNew(HostMsgCallback callback, HostRunRecord* run,
                                    TKTLErrorsList* errors,
                                    tagTKTLMsgHandler* host = mainHostRecord());
// The error line: a line end, then "Ошибка: %s %s" without a line, else
// "Ошибка %s строка %d[%d]: %s %s" (normalised file name, line, column with
// -1 as 0, error text, extra text), or " %s строка %d[%d]: %s %s" for
// error 17, then "\r\n"; CP866.
void hostFormatErrorLine(const ScriptErrRec* error, TUniFile* file);
std::string hostErrorLineText(const ScriptErrRec* error);
// A text file of the run: created, or appended to; null (errno in *err)
// when it cannot be opened.
std::unique_ptr<TUniFile> hostOpenRunFile(const std::string& name, bool append, int* err);
