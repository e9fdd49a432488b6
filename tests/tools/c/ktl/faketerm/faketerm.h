// A remote terminal for tests: a TerminalLink that answers the terminal
// module's requests over a directory standing for the terminal's disk.
//
// "KTEXTT": 1 (a remote script call: the result is the first packed
// parameter sent back, or the module name as a STRING; the module
// "missing" gets a 2-byte reply, the procedure "fail" the error word 1),
// 60 (version 3.70.50.0), 100 and 101 (copies to and from the terminal in
// blocks), 102 (a folder's list in one reply), 103 to 106, 110, 111, 211
// (file services), 112 (environment variables, kept in memory),
// 113 (a fixed clock: 29.02.2024, a Thursday, 13:45:30.120), 206 ("loc
// <id> <item>") and 207 (the language id itself).  Terminal names are
// taken below the directory (a leading '/' dropped); a name with a ".."
// part fails.
// "$KTEXTT": 10 to 14, a remote debugger driven by a script of stops
// separated by ';', each a list of words served when the stop is taken
// ("version": request 24, "frame": request 0, "locals": request 10 on the
// innermost frame, "source": request 25 on each module request 1 lists) and ending in the resume
// code (request 21).  A stop past the script is declined; the script
// "refuse" refuses the session.
//
// Asynchronous requests: the bodies of a file (each after its u32 length)
// are delivered to "VCS_ASYNC_TABLE" at the idle turns once the table is
// registered; each reply goes to stderr as "REPLY 203 <hex>".  Requests of
// the remote debugger reach the handler "KtlDebug" at the idle turn of the
// stop; every request to "$KTEXTT" and every reply of the handler are
// written to stderr ("TERM n <hex>", "DBG n <hex>"), and so is each change
// of the console mode flag 0x20 ("MODE 20 1", "MODE 20 0").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/term/termlink.h"

class FakeTerminal : public TerminalLink {
 public:
  // asyncFile may be empty (no asynchronous requests); debugScript the
  // stops of the remote debugger.
  FakeTerminal(std::string root, const std::string& asyncFile, const std::string& debugScript);
  ~FakeTerminal() override;

  void* allocRequest(std::size_t size, const char* module, int32_t procedure) override;
  void* call(void* request, int32_t* size) override;
  void freeRequest(void* request) override;
  void registerAsync(const char* table, TermAsyncFn handler) override;
  void unregisterAsync(const char* table) override;
  void registerAsyncReply(const char* table, TermAsyncReplyFn handler) override;
  void registerDispatch(const char* name, TermDispatchFn handler) override;
  void unregisterDispatch(const char* name) override;
  bool postNamed(const void*, std::size_t, const char*, int32_t, int32_t) override { return false; }
  TermApp* app() override { return nullptr; }
  void info(TermInfo* info) override { *info = {1, 1, 1, 0}; }
  bool operatorStub() override { return false; }
  void serverVersion(TermServerVersion* version) override { *version = {}; }
  bool versionRecord(unsigned char*) override { return false; }
  int screenSize(int*, int*, int*) override { return -1; }
  int screenRelease() override { return -1; }
  int inputState(int32_t bits, int on) override;
  bool debugAttached() override { return false; }
  int idle() override;

  // The path of a terminal name on the directory, empty when refused.
  std::string path(const std::string& name) const;

 private:
  struct Request {
    std::string module;
    int32_t procedure;
    std::vector<unsigned char> body;
  };
  struct Open {
    int fd;
    std::string path;
  };
  std::string answer(const Request& r);
  std::string copyTo(const Request& r);
  std::string copyFrom(const Request& r);
  std::string debugger(const Request& r);
  void serveStop();

  std::string root_;
  std::map<void*, Request> open_;
  std::string reply_;
  std::map<uint32_t, Open> files_;
  uint32_t nextFile_ = 1;
  std::map<std::string, std::string> vars_;
  int32_t inputState_ = 0;
  std::vector<std::string> asyncBodies_;
  std::size_t asyncNext_ = 0;
  TermAsyncReplyFn vcs_ = nullptr;
  TermDispatchFn debug_ = nullptr;
  std::vector<std::string> stops_;
  std::size_t nextStop_ = 0;
  std::vector<std::string> pendingWords_;
  uint32_t debugSession_ = 0;
};
