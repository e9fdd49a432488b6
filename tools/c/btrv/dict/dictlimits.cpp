// The lowest and highest values of a key, segment by segment.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "btrv/dict/dict.h"
#include "btrv/dict/dictrec.h"
#include "numeric/ext80.h"

namespace {

constexpr int kNoKey = 6;
constexpr int kRefused = -1;

// FLOAT segments of 4, 8 and 10 bytes: the largest finite value, negated
// for a negative direction, zero for direction 0.
void fillFloat(unsigned char* p, size_t size, int direction) {
  const double sign = direction < 0 ? -1.0 : 1.0;
  if (direction == 0) {
    std::memset(p, 0, size);
  } else if (size == sizeof(float)) {
    const float v = static_cast<float>(sign) * FLT_MAX;
    std::memcpy(p, &v, sizeof v);
  } else if (size == sizeof(double)) {
    const double v = sign * DBL_MAX;
    std::memcpy(p, &v, sizeof v);
  } else if (size == sizeof(Ext80)) {
    Ext80 v;
    ext80FromDouble(sign * DBL_MAX, &v);
    std::memcpy(p, v.bytes, sizeof v.bytes);
  }
}

// One segment of size bytes, of which room fit.
void fillSegment(unsigned char* p, const DictSegment& seg, size_t room, int direction) {
  const bool high = direction > 0;
  // A cut segment is one the caller's buffer ends inside. Integer, currency, float, date and time
  // limits are written only whole, because part of such a value is no limit; their bytes then stay
  // as the caller left them.
  const bool whole = room == seg.size;
  // Without the extended flag the type byte is ignored and the segment is filled as plain bytes,
  // all 0xFF or all zero.
  if (!(seg.flags & kDictSegExtended)) {
    std::memset(p, high ? 0xFF : 0, room);
    return;
  }
  switch (seg.type) {
    case kDictKeyString:
    case kDictKeyUnbin:
    case kDictKeyAutoinc:
      std::memset(p, high ? 0xFF : 0, room);
      break;
    case kDictKeyInteger:
    case kDictKeyCurrency:
      if (!whole || room == 0) break;
      std::memset(p, high ? 0xFF : 0, room);
      // The sign sits in the last byte because integers are little-endian. For 2 bytes the highest
      // is FF 7F (32767), the lowest 00 80 (-32768), and direction 0 keeps 00 00.
      if (direction != 0) p[room - 1] = high ? 0x7F : 0x80;
      break;
    case kDictKeyFloat:
      if (whole) fillFloat(p, room, direction);
      break;
    case kDictKeyDate:
    case kDictKeyTime:
      if (whole) std::memset(p, high ? 0xFF : 0, room);
      break;
    case kDictKeyDecimal:
    case kDictKeyMoney:
    case kDictKeyLogical:
    case kDictKeyNumeric:
    case kDictKeyBfloat:
    case kDictKeyLstring:
      std::memset(p, 0, room);
      break;
    case kDictKeyZstring:
      std::memset(p, high ? 0xFF : 0, room);
      // The terminator closes the segment: a cut one has none.
      if (high && whole && room > 0) p[room - 1] = 0;
      break;
    default:
      break;
  }
}

}  // namespace

int dictKeyLimits(const DictStruct* desc, int keyNum, int direction, void* buf, int32_t* len) {
  // A null len or a negative *len means the buffer has no stated limit; a length of 0 is refused
  // below.
  const int64_t room = len ? *len : -1;
  if (!desc || !buf || room == 0) return kRefused;
  auto* out = static_cast<unsigned char*>(buf);
  // Cuts want to what is left of the buffer: with room 8, used 6 and want 4 it gives 2. The
  // subtraction cannot wrap, since used grows only by amounts already cut here.
  const auto fits = [&](size_t want, size_t used) {
    return room < 0 ? want : std::min<size_t>(want, static_cast<size_t>(room) - used);
  };
  // Key number -1 stands for the whole record, fixed and variable part together, and has only a
  // zero value, so the other directions are refused.
  if (keyNum == -1) {
    if (direction != 0) return kRefused;
    const size_t n = fits(size_t{desc->fixedLen} + desc->varLen, 0);
    std::memset(out, 0, n);
    if (len) *len = static_cast<int32_t>(n);
    return 0;
  }
  if (desc->segCount == 0 || !desc->segments) return kRefused;
  size_t used = 0;
  bool any = false;
  for (uint16_t i = 0; i < desc->segCount; ++i) {
    const DictSegment& seg = desc->segments[i];
    // Segments of the key are packed one after another in array order. With sizes 4 and 10 and
    // room 8, the first takes 4 bytes, the second is cut to 4, and later ones get 0.
    if (seg.keyNum != keyNum) continue;
    any = true;
    const size_t n = fits(seg.size, used);
    fillSegment(out + used, seg, n, direction);
    used += n;
  }
  // An unknown key leaves both the buffer and *len untouched.
  if (!any) return kNoKey;
  if (len) *len = static_cast<int32_t>(used);
  return 0;
}
