// What the tests of the file layer set up around each test: the operation
// log written to the trace library's test double, a sleep that only counts,
// and the request settings put back afterwards.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "btrv/btrvreq.h"
#include "btrv/btrvthread.h"
#include "btrv/trnlog.h"
#include "console/toolssleep.h"
#include "console/waitind.h"
#include "tracelines.h"

// The sleeps asked for since the scope began, in milliseconds.
inline std::vector<uint32_t> sleeps;

class LayerScope {
 public:
  explicit LayerScope(const std::string& logPath) : logPath_(logPath), saved_(*btrvReqSettings()) {
    setenv("KTTRACE_DOUBLE_LOG", logPath.c_str(), 1);
    setenv("KTTRACE_DOUBLE_ANALISE", "1", 1);
    InitTrnLog("BtrieveSource");
    sleeps.clear();
    toolsSetSleepHook(countSleep);
  }
  ~LayerScope() {
    CloseTrnLog();
    *btrvReqSettings() = saved_;
    toolsSetSleepHook(nullptr);
    waitSetBeginHook(nullptr);
    waitSetEndHook(nullptr);
    btrvStatusThreadFree();
    unsetenv("KTTRACE_DOUBLE_LOG");
    unsetenv("KTTRACE_DOUBLE_ANALISE");
  }
  LayerScope(const LayerScope&) = delete;
  LayerScope& operator=(const LayerScope&) = delete;

  std::vector<std::string> log() const { return traceLines(logPath_); }

 private:
  static void countSleep(uint32_t ms) { sleeps.push_back(ms); }

  std::string logPath_;
  BtrvReqSettings saved_;
};
