// The message handler registry: code outside the console frame watches and
// takes over what the frame does.  Before and after a panel opens, a menu
// runs, a message window is shown, a key is read or the editor runs, the
// frame sends a numbered message; handlers registered for the code answer it.
//
// A handler answers a negative number when it did not handle the message
// (the next one is asked), else 0 or more, which ends the search and is the
// send's result; by the senders' convention 1 means "done, use what I put
// into the record's object or data".  Handlers of code -1 are catch-alls:
// they see every code that has no handler of its own, as code -1 with the
// real code in firstCode.
//
// msgHandlerSend (record, pass-filter flag) answers:
//   -2  the registry is off, or every handler answered negatively;
//   -5  dropped by the filter: flag 4 drops 5000..9999, flag 8 codes above
//       9999, unless the pass flag's low byte is set;
//   -3  the code's nesting limit was reached: the overflow callback ran
//       with the registry switched off (so whatever it sends answers -2);
//   -1  no handler for the code and no catch-all;
//   else the first non-negative answer.
//
// Registration keeps its order; a handler registered twice for one code is
// one entry.  msgHandlerRemove: handler and code -2 remove it from every
// code; handler and another code its entry under that code; no handler and
// a code of -1 or more every handler of the code.  A removal while sends are
// running empties the entry, which the walk skips, and the emptied entries
// go when the outermost send ends.
//
// msgHandlerInit and msgHandlerDone are counted: the first start empties
// both tables and switches the registry on; the done that brings the count
// back to zero sends message 6, switches it off and empties both tables.
//
// The registry belongs to the user-interface thread and is not locked.
#pragma once

#include <cstdint>

struct MsgRecord {
  int32_t code;
  int32_t firstCode;  // the code as first sent, kept when passed on to the catch-alls
  void* object;       // what the message is about
  intptr_t data;      // an extra pointer or word

  MsgRecord(int32_t code, void* object, intptr_t data)
      : code(code), firstCode(code), object(object), data(data) {}
  MsgRecord(int32_t code, int32_t firstCode, void* object, intptr_t data)
      : code(code), firstCode(firstCode), object(object), data(data) {}
};

typedef int32_t (*MsgHandlerFn)(MsgRecord* message);
typedef int32_t (*MsgOverflowFn)(MsgRecord* message);

// Codes of the system's own messages.
inline constexpr int32_t kMsgAllocated = 1;
inline constexpr int32_t kMsgFreed = 2;
inline constexpr int32_t kMsgKeyWait = 3;
inline constexpr int32_t kMsgKeyRead = 4;
inline constexpr int32_t kMsgKeyDone = 5;
inline constexpr int32_t kMsgRegistryEnd = 6;
inline constexpr int32_t kMsgCatchAll = -1;
inline constexpr int32_t kMsgEveryCode = -2;

// Filter flags.
inline constexpr int32_t kMsgFilterPanels = 4;  // drops 5000..9999
inline constexpr int32_t kMsgFilterAbove = 8;   // drops codes above 9999

// Answers of msgHandlerSend.
inline constexpr int32_t kMsgOff = -2;
inline constexpr int32_t kMsgFiltered = -5;
inline constexpr int32_t kMsgNested = -3;
inline constexpr int32_t kMsgNoHandler = -1;

int msgHandlerInit();
void msgHandlerDone();
// Handlers get the record itself and may change it.
int32_t msgHandlerSend(MsgRecord& message, int passFilter);
// The common form: a record of (code, object, data), filter applied.
int32_t msgSend(int32_t code, void* object, intptr_t data);
bool msgHandlerAdd(MsgHandlerFn handler, int32_t code);
bool msgHandlerRemove(MsgHandlerFn handler, int32_t code);
int32_t msgHandlerSetFilter(int32_t flags);
void msgHandlerSetLimit(int32_t count);
int32_t msgHandlerGetLimit();
MsgOverflowFn msgHandlerSetOverflowProc(MsgOverflowFn callback);
bool msgHandlerEnable(bool on);
bool msgHandlerIsOn();
// Running sends of the code; -1 when the code was never sent.
int32_t msgHandlerDepth(int32_t code);

// Held while a message window or an editor run is shown without a handler
// having taken it over: filter flag 4 is added, so the panels' own messages
// are dropped meanwhile, and the flags before come back at the end.
class MsgPanelsQuiet {
 public:
  MsgPanelsQuiet() : before_(msgHandlerSetFilter(0)) {
    msgHandlerSetFilter(before_ | kMsgFilterPanels);
  }
  ~MsgPanelsQuiet() { msgHandlerSetFilter(before_); }
  MsgPanelsQuiet(const MsgPanelsQuiet&) = delete;
  MsgPanelsQuiet& operator=(const MsgPanelsQuiet&) = delete;

 private:
  int32_t before_;
};
