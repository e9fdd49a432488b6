// ktcomtest: a KTCOM runtime for the tests, in process.
//
// One environment (version 13) with its application object.  Environment
// slots: 0 version, 11 the application, 19 createObject (module
// "ktcomtest": class "TTestObj"; class "$KTMK" with kind 26: a mark object
// with a buffer of the extra word's size), 23/25/36 channels (below), 26 user name "tester", 27 home "/home/tester", 29/41 the clear
// callbacks (fired by ktcomTestFireClear), 44/45 interlocked counts.
// Environment slot 30 gives "test error CODE" (" ansi" after it with
// code-page flag 1, then as many 'x' as ktcomTestSetLongErrorText asks).
// Application slots: 5 unregisterStub, 24 clearRemoteStubs, 25 newArgs
// (an open result marks element 0 by reference), 40 the errors of a
// buffer become the list (the buffer kept in the statistics), the
// dispatch services 37, 48 (id 77), 49, 50, 53 (id 78, extra 5), 54, 58,
// 60 and 62 recorded as forwards (answering 0),
// 71 the lock (a recursive mutex; enter gives the context), 79
// releaseRegistered.  Every other slot answers 3.  The context gives the
// error list (IKtErrInfo: 5 count, 6 clear, 7 set, 8/9/10 level, code,
// text of error i).
//
// TTestObj (IDispObj): property Name (id 1), read-only Count (id 2, the
// calls of Twice), method Twice(n) (id 3, 2 * n), static method Make (id 4,
// answers "made"), read-only Self (id 5, the object itself), methods
// Echo(x) (id 6, element 1 back as it came), TypeOf(x) (id 7, element 1's
// KtArgType), Typed(t) (id 8, a result of KtArgType t holding 7),
// FireClear(w) (id 9, the clear callbacks called with w) and CallBack(f,
// x) (id 11: f invoked with x by reference and 2 * x, answering "x/result"
// with the x that came back), Ask(obj, name, flags, values...) (id 12:
// the member invoked, element 0 or "error CODE TEXT" back) and
// Describe(obj) (id 13: "class:properties:methods:first property" of its
// metadata), MakeError(code, text, ...) (id 14: an error object
// "TTestError" without IDispObj whose interface 10 reads those errors,
// level 10, as an error list), MakeStream(text) (id 15: a stream
// "TTestStream" over the text's bytes, IDispObj answering 3 and IKtStream)
// and StreamText(stream) (id 16: its bytes in hex), these seven left out
// of the metadata, event
// Changed (id 10, level 1); members -3/-4/-5 record
// the sink calls; metaInfo gives an IMetaInfo over these members (class
// "TTestObj", second name "TTestObject"; Name's alternative name "Title").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ktl/ktcom/ktcom.h"
#include "ktl/ktcom/ktcomchan.h"

// A call of an application service slot: its first argument and the
// words after it (texts and pointers as words).
struct KtComTestForward {
  int slot;
  IKtObj* first;
  std::vector<intptr_t> words;
};

// A createObject call (slot 19): the class, the local flag and element 0
// of the block (-1 type without a block).
struct KtComTestCreate {
  std::string cls;
  int32_t local;
  int32_t type0;
  int64_t value0;
  uint8_t flags0;
};

struct KtComTestStats {
  int lockEnters = 0;
  int lockLeaves = 0;
  int clearRemote = 0;
  int unregistered = 0;
  int releasedRegistered = 0;
  int increments = 0;
  int decrements = 0;
  int liveObjects = 0;  // test objects, argument blocks and metadata alive
  int invokes = 0;
  int sinkCalls = 0;
  std::vector<intptr_t> clearCallbacks;  // data words registered (29), removed ones dropped
  std::vector<uint8_t> restored;          // the last error buffer handed back (40)
  std::vector<KtComTestForward> forwards;  // 37, 48, 49, 50, 53, 54, 58, 60, 62
  std::vector<KtComTestCreate> creates;
};

KtComEnv* ktcomTestEnv();
KtComTestStats& ktcomTestStats();
// Forgets the statistics and the recorded errors.
void ktcomTestReset();
// Calls every registered clear callback with the word.
void ktcomTestFireClear(intptr_t word);
// The errors recorded in the context's list, "CODE:LEVEL:TEXT" each.
std::vector<std::string> ktcomTestErrors();
void ktcomTestSetError(int32_t code, int32_t level, const char* text);
// A new TTestObj (one reference).
IKtObj* ktcomTestNewObj();
// A new argument block of count arguments (one reference).
IKtArgs* ktcomTestNewArgs(int32_t count);
// The test RCW host object: members 5 and 6 counted in hostLocks.
IKtObj* ktcomTestRcwHost();
// Classes of other modules: createObject asks this factory for any module
// but "ktcomtest" (0 with one reference in out, else a result); null puts
// back the default, which knows none.
typedef int32_t (*KtComTestFactory)(KtComEnv* env, const char* module, const char* cls,
                                    IKtObj** out);
void ktcomTestSetFactory(KtComTestFactory factory);
// Sees every createObject first with all its arguments: true when it
// answers the call (its code in *code).  Null removes it.
typedef bool (*KtComTestCreateHook)(KtComEnv* env, const char* module, const char* cls,
                                    const char* parameter, int32_t kind, IKtObj** out,
                                    int32_t local, IKtObj* channel, IKtArgs* args, intptr_t extra,
                                    int32_t* code);
void ktcomTestSetCreateHook(KtComTestCreateHook hook);
// The version slot 0 of the environment answers (13 at the start).
void ktcomTestSetVersion(int32_t version);
int ktcomTestHostLocks();

// Channels: slot 23 creates one, 36 opens a named one (both a TTestObj
// unless the code is set; the record's server, ip, pipe name, port and
// protocol replaced by the ones set here), 25 copies `loaded` into the
// record (its version kept) unless loadCode is set.  Every call is
// recorded with the name and the record as it came (ktcomTestChannelDump:
// "v=5 protocol=1 server='.' ... uname=''", null texts as "-").
struct KtComTestChannelConfig {
  int32_t code = 0;
  int32_t loadCode = 0;
  KtChannelRecord loaded{};
  const char* server = nullptr;
  const char* ip = nullptr;
  const char* pipeName = nullptr;
  uint16_t port = 0;
  uint16_t protocol = 0;
};
struct KtComTestChannelCall {
  int slot;
  std::string name;
  std::string record;
};
KtComTestChannelConfig& ktcomTestChannelConfig();
std::vector<KtComTestChannelCall>& ktcomTestChannelCalls();
std::string ktcomTestChannelDump(const KtChannelRecord* record);
// "KEY=VALUE": code, load-code, server, ip, pipe, port, protocol,
// load-check (the loaded checkServerVersion), version (the
// environment's); false for another key.
bool ktcomTestChannelSet(const char* setting);
// "KTCOM channel SLOT NAME: RECORD" for each call, in order.
void ktcomTestChannelReport(FILE* to);
int32_t ktcomTestEnvCreateChannel(KtComEnv* env, KtChannelRecord* record, IKtObj** out);
int32_t ktcomTestEnvLoadChannelConfig(KtComEnv* env, const char* name, KtChannelRecord* record);
int32_t ktcomTestEnvOpenNamedChannel(KtComEnv* env, const char* name, KtChannelRecord* record,
                                     IKtObj** out);
// 'x' characters appended to the text of environment slot 30.
void ktcomTestSetLongErrorText(int32_t extra);
