// The link to a remote terminal: the seam behind every entry of the
// terminal channel (conterm.h).  A real link would carry the requests to
// the terminal's extension module "KTEXTT" ("$KTEXTT" for the asynchronous
// channel) and bring the replies back; this system has no terminal program
// to talk to, so the only link is the null one, whose every answer means
// "no terminal attached".  termLinkInstall puts another in place (null
// puts the null link back) and answers the one before.
#pragma once

#include <cstddef>
#include <cstdint>

struct TermInfo {
  int32_t recordVersion;    // layout version of this record: 1
  int32_t terminalVersion;  // version of the terminal program
  int32_t attached;         // non-zero when a remote terminal is attached
  int32_t flags;            // capability bits of the terminal-side services
};

struct TermServerVersion {
  int32_t words[3];
};
static_assert(sizeof(TermServerVersion) == 12, "the server version is three words");

inline constexpr std::size_t kTermVersionRecordSize = 150;

// The terminal's application object: the terminal side's KTCOM environment
// (slot 0 its version, 19 the object factory, its application's slot 25
// the argument-block factory).  None exists here.
struct KtComEnv;
using TermApp = KtComEnv;

// The body of an asynchronous request arrives with its size; the reply
// buffer holds 4 bytes.
typedef void (*TermAsyncFn)(int32_t requestCode, const void* body, std::size_t size, void* reply);
// A table whose replies carry texts: the reply buffer's room comes with it,
// the answer is the reply's length.
typedef int32_t (*TermAsyncReplyFn)(int32_t requestCode, const unsigned char* body,
                                    std::size_t size, unsigned char* reply, std::size_t room);
// A named handler the terminal's requests reach by number (the remote
// debugger's "KtlDebug"): the reply's length.
typedef int32_t (*TermDispatchFn)(int32_t request, const unsigned char* record, int32_t size,
                                  unsigned char* reply, int32_t room);

class TerminalLink {
 public:
  virtual ~TerminalLink() = default;
  virtual void* allocRequest(std::size_t size, const char* module, int32_t procedure) = 0;
  // The reply (owned by the link, valid until the next request) and its size
  // in *size; null when the request failed, *size then left alone.
  virtual void* call(void* request, int32_t* size) = 0;
  virtual void freeRequest(void* request) = 0;
  virtual void registerAsync(const char* table, TermAsyncFn handler) = 0;
  virtual void unregisterAsync(const char* table) = 0;
  virtual bool postNamed(const void* body, std::size_t size, const char* channel, int32_t kind,
                         int32_t flags) = 0;
  virtual TermApp* app() = 0;
  virtual void info(TermInfo* info) = 0;
  virtual bool operatorStub() = 0;
  virtual void serverVersion(TermServerVersion* version) = 0;
  virtual bool versionRecord(unsigned char* record) = 0;
  virtual int screenSize(int* cols, int* rows, int* mode) = 0;
  virtual int screenRelease() = 0;
  virtual int inputState(int32_t bits, int on) = 0;
  virtual bool debugAttached() = 0;
  // The waiting thread's turn: a link delivers what the terminal sent
  // meanwhile (asynchronous tables, named handlers) and answers non-zero
  // when it delivered something.
  virtual int idle() { return 0; }
  virtual void registerAsyncReply(const char*, TermAsyncReplyFn) {}
  virtual void registerDispatch(const char*, TermDispatchFn) {}
  virtual void unregisterDispatch(const char*) {}
};

TerminalLink& termLink();
TerminalLink* termLinkInstall(TerminalLink* link);
