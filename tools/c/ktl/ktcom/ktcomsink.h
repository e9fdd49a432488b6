// Event sinks: the events of an outside KTCOM object delivered to methods
// of a script object.
//
// A sink belongs to an interpreter state, a handler object (not counted)
// and a name.  Its dispatch part TSinkImpl, a thread-safe dispatch stub
// (ktcomdisp.h: the stub interfaces, 6 and 17 IDispObjEx, 18 IGetBind, 15
// ILifeTime; class "TSinkImpl"), is what the source calls: invoke, idOfName
// and idOfNameEx are the sink's own, metaInfo and slot 9 answer 3, the
// call-back part 4 and the binding look-ups go to the application as for
// every dispatch stub.  connect hands
// it to a KTCOM wrapper object's object (member -4, the sink as element 1
// of a one-argument block, flags 1, mode 2) and enables the sink;
// disconnect disables it and tells the source (-5); applyFilter sends the
// mapped event ids after the sink (-3, type 5).  An event finds its
// member through the event map ({event, member}, -1/-1 free, grown by two)
// and else by the handler's member "<sink>_<event>" (the event's name from
// the source's metadata, names matched ignoring case); each script-side
// step runs under the sink's state.  Events for a disabled or deleted
// sink answer 4, events without a handler member -1.  Deleting a
// connected sink disconnects it first, so the source keeps no way into
// it.
#pragma once

#include <cstdint>

#include "ktl/ktcom/ktcom.h"
#include "ktl/ktlstate.h"

// The ten operations in their table order, the deleting destructor first
// (flag 1 frees the sink), as a host reaches them through the pointer the
// RCW's provider table hands out.
class TRCWSinkObj {
 public:
  virtual void destroy(int32_t flags) = 0;
  virtual bool connect(void* source, int32_t extra) = 0;
  virtual void disconnect() = 0;
  virtual const char* name() const = 0;
  virtual bool mapEvent(int32_t event, const char* member) = 0;
  virtual bool mapEventByName(const char* event, const char* member) = 0;
  virtual bool unmapEvent(int32_t event) = 0;
  virtual bool unmapEventByName(const char* event) = 0;
  virtual void* source() const = 0;
  virtual bool applyFilter() = 0;

 protected:
  ~TRCWSinkObj() = default;
};

// A new disabled sink, or null when the host gives no KTCOM environment.
TRCWSinkObj* sinkCreate(ScriptThreadState* state, void* handler, const char* name);
// Ends the sink through its first operation with flag 1.
void sinkDelete(TRCWSinkObj* sink);
// The sink's dispatch part (its IDispObj, not counted).
IDispObj* sinkDispatch(TRCWSinkObj* sink);
