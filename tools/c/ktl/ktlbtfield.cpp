// Record fields to cells and back, by the dictionary's field types.
#include <cstring>

#include "core/codepage.h"
#include "ktl/ktlbtvar.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlnumbridge.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalimpl.h"
#include "numeric/btrdecimal.h"
#include "numeric/ext80.h"

namespace {

// Turns the bytes of one record field into a script cell and writes a cell back into such bytes.
// recFieldToValue and ibfFieldPut take the same steps: they check the index, find the bytes
// through the field's offset, compare the declared size with widthOf and switch on the field type.
// Two settings pick the money form: the dictionary version behind the structure decides how money
// lies in the record, and ktlMoneyMode decides whether the cell holds MONEY or NUMERIC.
enum : int32_t {
  kFtInt16 = 0,
  kFtInt32 = 1,
  kFtFloat = 2,
  kFtFloatG = 3,
  kFtDouble = 4,
  kFtDoubleG = 5,
  kFtDoubleM = 6,
  kFtString = 7,
  kFtSnr = 8,
  kFtDate = 9,
  kFtTime = 10,
  kFtShtm = 11,
  kFtChr = 12,
  kFtUChr = 13,
  kFtLdMon = 14,
  kFtLdMonR = 15,
  kFtDoubleR = 16,
  kFtLDouble = 17,
  kFtNumStr = 18,
  kFtDecimal = 19,
  kFtBinary = 24,
  kFtNumeric = 25,
  kFtInt64 = 26,
  kFtObject = 27,
};

// A field can start at any offset, so its bytes are copied out; reading through a cast pointer
// could be misaligned.
template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Writes exactly sizeof(T) bytes, so the type of the argument decides how much of the record
// changes; callers cast to the field's width first.
template <class T>
void store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// A structure without a database counts as version 1, so its money fields are read as 8-byte
// integers and not as the version-0 floating forms.
int16_t versionOf(const BtStruct* s) { return s->db ? int16_t(s->db->dictVersion) : 1; }

// The bytes a field of the type needs (texts 1); a field declared
// shorter is neither read nor written, so nothing beyond it is touched.
int32_t widthOf(int32_t type, bool money8) {
  switch (type) {
    case kFtInt16:
      return 2;
    case kFtInt32:
    case kFtFloat:
    case kFtFloatG:
    case kFtDate:
    case kFtTime:
    case kFtShtm:
    case kFtObject:
      return 4;
    case kFtDouble:
    case kFtDoubleG:
    case kFtDoubleM:
    case kFtDoubleR:
    case kFtInt64:
      return 8;
    case kFtLdMon:
    case kFtLdMonR:
      // At version 0 these are 10-byte extended numbers, so a field declared with 8 bytes is used
      // at version 1 but skipped at version 0.
      return money8 ? 8 : 10;
    case kFtLDouble:
      return 10;
    default:
      // kFtNumeric lands here too, so this width says little about it; both callers test its size
      // again in their own branch.
      return 1;
  }
}

int decimalsOf(const BtStruct* s, int32_t index) { return s->views ? s->views[index].scale : 4; }

// The text conversion of n bytes in place.
void convert(char* text, size_t n, int mode) {
  if (mode == 1)
    cpOemToAnsiBuf(text, text, n);
  else if (mode == 2)
    cpAnsiToOemBuf(text, text, n);
}

void setString(ScriptValue* out, const char* text, size_t n, int mode) {
  ktlValBecome(out, kValString);
  // The conversion below runs over this new copy, so the bytes in the record stay as they were.
  out->s = ktlStrNew(text, n);
  convert(out->s, n, mode);
}

void setMoney(ScriptValue* out, FDecimal_t m) {
  if (ktlMoneyMode() == 2)
    ktlNumFromMoney(m, ktlValNumeric(out));
  else
    ktlValSetMoneyRaw(out, kValMoney, m);
}

// Money from a double of a version-0 field.
void setMoneyFromDouble(ScriptValue* out, double d) {
  if (ktlMoneyMode() == 2) {
    ktlNumFromDouble(d, ktlValNumeric(out));
    return;
  }
  FDecimal_t m{};
  ktlMoneyFromDoubleUnits(d, &m);
  ktlValSetMoneyRaw(out, kValMoney, m);
}

// The money of a cell cast to MONEY (or NUMERIC in money mode 2).
FDecimal_t moneyOf(const ScriptValue* cell) {
  // A cell that is not NUMERIC is taken to hold raw money in i64, so the cast to the money type
  // must have succeeded before this is called.
  if (cell->type != kValNumeric) return FDecimal_t{cell->i64};
  FDecimal_t m{};
  ktlNumToMoney(ktlNumericOf(cell), &m);
  return m;
}
double moneyDoubleOf(const ScriptValue* cell) {
  return cell->type == kValNumeric ? ktlNumToDouble(ktlNumericOf(cell))
                                   : ktlMoneyToDoubleUnits(FDecimal_t{cell->i64});
}

void objectFromHandle(ScriptValue* out, int32_t handle) {
  // A zero handle means no object: the cell keeps what the caller put there, which is undefined.
  if (!handle) return;
  HostImageReq req{};
  req.operation = 0;
  req.handle = handle;
  ktlHostMsg(kMsgHostImage, &req);
  if (req.object) {
    ktlValBecome(out, kValObject);
    out->p = req.object;
  }
}

}  // namespace

// Returns -1 for a missing record or structure or an index out of range, and 0 otherwise, even
// when the field gives no value; the cell is then left undefined. Mode 1 turns text from OEM to
// ANSI, mode 2 from ANSI to OEM, and any other mode leaves it alone.
int32_t recFieldToValue(const void* record, const BtStruct* s, ScriptValue* out, int32_t index,
                        int mode) {
  ktlValBecome(out, kValUndefined);
  if (!record || !s || index < 0 || index >= s->fieldCount) return -1;
  const BtStrucField& f = s->fields[index];
  const auto* p = static_cast<const uint8_t*>(record) + f.offset;
  const bool money8 = versionOf(s) > 0;
  if (f.size < widthOf(f.type, money8)) return 0;
  switch (f.type) {
    case kFtInt16:
      ktlValBecome(out, kValInteger);
      out->i = load<int16_t>(p);
      break;
    case kFtInt32:
      ktlValBecome(out, kValInteger);
      out->i = load<int32_t>(p);
      break;
    case kFtFloat:
    case kFtFloatG:
      ktlValSetDouble(out, load<float>(p));
      break;
    case kFtDouble:
    case kFtDoubleG:
      ktlValSetDouble(out, load<double>(p));
      break;
    case kFtDoubleM:
    case kFtDoubleR:
      if (money8)
        setMoney(out, FDecimal_t{load<int64_t>(p)});
      else
        setMoneyFromDouble(out, load<double>(p));
      break;
    case kFtString:
    case kFtSnr:
    case kFtNumStr:
      // A text may fill its field with no closing zero, so the search for the end stops at the
      // declared size.
      setString(out, reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p),
                                                               size_t(f.size)),
                mode);
      break;
    case kFtDate:
      ktlValBecome(out, kValDate);
      std::memcpy(out->bytes, p, 4);
      break;
    case kFtTime:
    case kFtShtm:
      ktlValBecome(out, kValTime);
      std::memcpy(out->bytes, p, 4);
      break;
    case kFtChr:
      // A zero byte gives an empty string, not a string of one zero character.
      setString(out, reinterpret_cast<const char*>(p), p[0] ? 1 : 0, mode);
      break;
    case kFtUChr:
      ktlValBecome(out, kValInteger);
      out->i = p[0];
      break;
    case kFtLdMon:
    case kFtLdMonR:
      if (money8) {
        setMoney(out, FDecimal_t{load<int64_t>(p)});
      } else {
        Ext80 e;
        std::memcpy(e.bytes, p, sizeof e.bytes);
        if (ktlMoneyMode() == 2)
          // The whole units only, as the suite always read them.
          ktlNumFromInt64(int64_t(ext80ToDouble(&e)), ktlValNumeric(out));
        else
          setMoneyFromDouble(out, ext80ToDouble(&e));
      }
      break;
    case kFtLDouble: {
      Ext80 e;
      std::memcpy(e.bytes, p, sizeof e.bytes);
      ktlValSetDouble(out, ext80ToDouble(&e));
      break;
    }
    case kFtNumeric:
      // The declared size picks the form: exactly the size of Numeric96_t means the payload
      // itself, any other size that can hold a BtrDecimal means a packed decimal, and a shorter
      // field stays undefined.
      if (f.size == int32_t(sizeof(Numeric96_t)))
        std::memcpy(ktlValNumeric(out), p, sizeof(Numeric96_t));
      else if (f.size >= int32_t(sizeof(BtrDecimal)))
        ktlNumFromBtrDecimal(p, ktlValNumeric(out), decimalsOf(s, index));
      break;
    case kFtInt64:
      ktlValBecome(out, kValBigInt);
      out->i64 = load<int64_t>(p);
      break;
    case kFtObject:
      objectFromHandle(out, load<int32_t>(p));
      break;
    default:  // decimals, old money forms, binary: no value
      break;
  }
  return 0;
}

// The value is cast in place, so a caller that needs its cell unchanged must pass a copy, as
// bindWrite does. A cast that fails without raising leaves the record bytes alone, and the result
// is still 0; -1 is kept for a bad record, structure or index.
int32_t ibfFieldPut(void* record, const BtStruct* s, ScriptValue* value, int32_t index,
                    int raise, int mode) {
  if (!record || !s || index < 0 || index >= s->fieldCount) return -1;
  const BtStrucField& f = s->fields[index];
  uint8_t* p = static_cast<uint8_t*>(record) + f.offset;
  const bool money8 = versionOf(s) > 0;
  if (f.size < widthOf(f.type, money8)) return 0;
  const int moneyType = ktlMoneyMode() == 2 ? kValNumeric : kValMoney;
  auto cast = [&](int type) { return ktlValCastChecked(value, type, raise) == 0; };
  switch (f.type) {
    case kFtInt16:
    case kFtInt32:
    case kFtUChr:
      if (!cast(kValInteger)) break;
      // The integer is cut to the field's width with no range check: 70000 goes into a two-byte
      // field as 4464, and 300 into a one-byte field as 44.
      if (f.type == kFtInt16)
        store(p, int16_t(value->i));
      else if (f.type == kFtInt32)
        store(p, int32_t(value->i));
      else
        p[0] = uint8_t(value->i);
      break;
    case kFtFloat:
    case kFtFloatG:
      if (cast(kValDouble)) store(p, float(value->d));
      break;
    case kFtDouble:
    case kFtDoubleG:
      if (cast(kValDouble)) store(p, value->d);
      break;
    case kFtDoubleM:
    case kFtDoubleR:
      if (!cast(moneyType)) break;
      if (money8)
        store(p, moneyOf(value).value);
      else
        store(p, moneyDoubleOf(value));
      break;
    case kFtString:
    case kFtSnr:
    case kFtNumStr: {
      if (!cast(kValString) || f.size <= 0) break;
      auto* text = reinterpret_cast<char*>(p);
      // The whole field is cleared first, so no tail of a longer earlier text stays in the record.
      std::memset(text, 0, size_t(f.size));
      std::strncpy(text, ktlValTextOf(value), size_t(f.size));
      // The last byte is kept for the closing zero, so an 8-byte field takes at most 7 characters,
      // though reading accepts 8.
      text[f.size - 1] = 0;
      if (f.type == kFtNumStr) ktlRightJustify(text, f.size);
      convert(text, std::strlen(text), mode);
      break;
    }
    case kFtChr:
      if (!cast(kValString)) break;
      // Only the first character is kept; an empty string stores a zero byte, which reads back as
      // empty.
      p[0] = uint8_t(ktlValTextOf(value)[0]);
      convert(reinterpret_cast<char*>(p), p[0] ? 1 : 0, mode);
      break;
    case kFtDate:
      if (cast(kValDate)) std::memcpy(p, value->bytes, 4);
      break;
    case kFtTime:
    case kFtShtm:
      if (cast(kValTime)) std::memcpy(p, value->bytes, 4);
      break;
    case kFtLdMon:
    case kFtLdMonR:
      if (!cast(moneyType)) break;
      if (money8) {
        store(p, moneyOf(value).value);
      } else {
        Ext80 e;
        ext80FromDouble(moneyDoubleOf(value), &e);
        std::memcpy(p, e.bytes, sizeof e.bytes);
      }
      break;
    case kFtLDouble:
      if (cast(kValDouble)) {
        Ext80 e;
        ext80FromDouble(value->d, &e);
        std::memcpy(p, e.bytes, sizeof e.bytes);
      }
      break;
    case kFtNumeric:
      // A field too short for a packed decimal is left alone.
      if (f.size != int32_t(sizeof(Numeric96_t)) && f.size < int32_t(sizeof(BtrDecimal))) break;
      if (!cast(kValNumeric)) break;
      // A 16-byte field holds the payload itself, as it is read.
      if (f.size == int32_t(sizeof(Numeric96_t)))
        std::memcpy(p, ktlNumericOf(value), sizeof(Numeric96_t));
      else
        ktlNumToBtrDecimal(p, ktlNumericOf(value), decimalsOf(s, index));
      break;
    case kFtInt64:
      if (cast(kValBigInt)) store(p, value->i64);
      break;
    case kFtObject:
      // There is no cast here: a cell that is not already an object leaves the field as it was.
      if (value->type == kValObject && value->p) {
        HostImageReq req{};
        req.object = value->p;
        ktlHostMsg(kMsgHostImage, &req);
        // The host answers with a handle for the object; without one the old handle stays in the
        // record.
        if (req.handle) store(p, req.handle);
      }
      break;
    default:
      break;
  }
  return 0;
}
