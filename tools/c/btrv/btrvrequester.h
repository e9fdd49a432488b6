// The binding of the requester library behind the call gate.  The entry
// points are kept in atomics: the gate may bind from several threads at
// once, each storing the same library's entries.
#pragma once

#include "ktbtrv/ktbtrv.h"

struct BtrvRequester {
  BtrCallFn call;
  BtrCallIdFn callId;
};

// The bound entry points, binding the requester when it is absent; call is
// null when the library or one of its entries cannot be found.
BtrvRequester btrvRequester();
// The bound entry points, or null ones, without trying to bind.
BtrvRequester btrvRequesterIfBound();
