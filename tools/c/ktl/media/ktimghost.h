// The picture side of host message 189 for the blob procedures: a host
// that keeps pictures answers the message with imageHostAnswer.
//
// The request names a TImage (kind 100) or TImageList (200) script object;
// an object of another kind, or of a class without a picture, is not
// answered.  Operations: 1 gives the object's stored form (size and a
// buffer that operation 3 hands back); 4 asks how many bytes a stored form
// starts with (its header); 5 takes those bytes and answers how many follow
// (the data size or the list's total), refusing a header whose sizes break
// the picture limits; 2 loads the object from the whole stored form with
// its size checked.  A done operation sets the result byte and answers the
// object's kind.
#pragma once

#include <cstdint>

#include "ktl/ktlbtvar.h"

// 1 when the request was answered, else 0.
int imageHostAnswer(HostImageReq* req);
