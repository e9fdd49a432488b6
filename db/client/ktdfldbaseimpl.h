// The members of CKtdFldBase.  Included only by the two files that
// instantiate it (fields and parameters), each after its owner's class.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/codepage.h"
#include "ktderror.h"
#include "ktdfldbase.h"
#include "money/fdecimal.h"
#include "numeric/amounttext.h"
#include "numeric/numericformat.h"

namespace ktdvalue {

// Uses memcpy in place of a pointer cast, because a row may start at an address that is not
// aligned for T. T must be trivially copyable.
template <class T>
T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Integer targets wider than 31 bits of magnitude go through a 64-bit
// truncation, the others through a 32-bit one; out of range (or not a
// number) gives the smallest value of that width, as the processor's
// truncating conversion does.
template <class T>
constexpr bool kWideTarget = sizeof(T) == 8 || std::is_same_v<T, uint32_t>;

// The range test comes before the cast because converting an out-of-range double to an integer is
// undefined in C++. Targets narrower than the intermediate then wrap: 40000.0 to int16_t passes as
// 40000 and ends as -25536. A negative value for uint32_t goes through int64_t, so -1.0 gives
// 4294967295.
template <class T>
T fromFloating(double x) {
  if constexpr (kWideTarget<T>) {
    // 2^63 is exact as a double while INT64_MAX is not, hence >= against the power itself. A
    // uint64_t target is held to this limit too: 1e19 yields 9223372036854775808.
    if (std::isnan(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0)
      return static_cast<T>(INT64_MIN);
    return static_cast<T>(static_cast<int64_t>(x));
  } else {
    // The lower limit is -2147483649 because truncation still brings -2147483648.5 into range. For
    // an int16_t or byte target the sentinel's low bits are zero, so 1e10 gives 0.
    if (std::isnan(x) || x >= 2147483648.0 || x <= -2147483649.0) return static_cast<T>(INT32_MIN);
    return static_cast<T>(static_cast<int32_t>(x));
  }
}

// Integer sources are cut to the low bits, so 300 into uint8_t is 44. Floating ones take the
// truncating rule first, so 300.7 becomes 300 and then 44 as well.
template <class T, class V>
T narrow(V v) {
  if constexpr (std::is_floating_point_v<V>)
    return fromFloating<T>(static_cast<double>(v));
  else
    return static_cast<T>(v);
}

inline bool isLob(uint32_t type) { return type == KTDBLOB || type == KTDCLOB; }

}  // namespace ktdvalue

// Takes the buffer and indicator as borrowed memory and allocates nothing. The length is stored as
// given, unlike initFieldData(), which derives it from the type. The object describes one row
// until initFieldData() sets another count. A null indicator is allowed and means that no NULL or
// length is recorded.
template <class I, class H, class O>
CKtdFldBase<I, H, O>::CKtdFldBase(O* owner, const char* name, KTDValType_t type, void* buffer,
                                  int32_t length, int32_t* indicator, bool wide)
    : m_name(name ? name : ""),
      m_type(type),
      m_bufferLen(length),
      m_buffer(buffer),
      m_owner(owner),
      m_indicator(indicator),
      m_wide(wide) {}

template <class I, class H, class O>
CKtdFldBase<I, H, O>::CKtdFldBase(const CKtdFldBase& other) : CBrother(other) {
  copyFrom(other);
}

template <class I, class H, class O>
CKtdFldBase<I, H, O>& CKtdFldBase<I, H, O>::operator=(const CKtdFldBase& other) {
  // Releasing comes first because copyFrom() overwrites the pointers and ownership flags that tell
  // what to free. Without the self-test, assigning an object to itself would free the memory it is
  // about to copy.
  if (this != &other) {
    deallocateBuffer();
    deallocateLenOrInd();
    CBrother::operator=(other);
    copyFrom(other);
  }
  return *this;
}

// Owned memory is duplicated, so that each allocation has one owner.
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::copyFrom(const CKtdFldBase& other) {
  m_name = other.m_name;
  m_type = other.m_type;
  m_bufferLen = other.m_bufferLen;
  m_buffer = other.m_buffer;
  m_table = other.m_table;
  m_handle = other.m_handle;
  m_owner = other.m_owner;
  m_ordinal = other.m_ordinal;
  m_readOnly = other.m_readOnly;
  m_modified = other.m_modified;
  m_indicator = other.m_indicator;
  m_embeddedIndicator = other.m_embeddedIndicator;
  m_index = other.m_index;
  m_rows = other.m_rows;
  // Must be cleared before the allocations below: m_indicator and m_buffer now hold the source's
  // pointers, and allocateLenOrInd() and allocateBuffer() begin by freeing what the flags call
  // owned, which would be the source's memory.
  m_ownsIndicator = false;
  m_ownsBuffer = false;
  m_wide = other.m_wide;
  m_allocated = 0;
  // The one-row word lives inside the object, so a plain pointer copy would leave this field
  // writing into the source and dangling once the source is gone.
  if (other.m_indicator == &other.m_embeddedIndicator) m_indicator = &m_embeddedIndicator;
  if (other.m_ownsIndicator) {
    std::memcpy(allocateLenOrInd(other.m_rows), other.m_indicator, other.m_rows * sizeof(int32_t));
  }
  if (other.m_ownsBuffer) {
    void* copy = allocateBuffer(other.m_allocated);
    std::memcpy(copy, other.m_buffer, other.m_allocated);
    // Large-object slots point at their own data areas: move them along.
    if (ktdvalue::isLob(m_type)) {
      auto* slots = static_cast<tagKTDLOBSLOT*>(copy);
      const char* from = static_cast<const char*>(other.m_buffer);
      // Each data pointer keeps its offset within the block: one 132 bytes past the source's start
      // ends 132 bytes past the copy's. Slots without a data area stay null.
      for (uint32_t r = 0; r < m_rows; ++r)
        if (slots[r].data)
          slots[r].data = static_cast<char*>(copy) + (static_cast<char*>(slots[r].data) - from);
    }
  }
}

template <class I, class H, class O>
CKtdFldBase<I, H, O>::~CKtdFldBase() {
  deallocateBuffer();
  deallocateLenOrInd();
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::illegalValueType() {
  throw XKtdError(XKtdError::srcRecordset, "Illegal value type",
                  static_cast<const CKtdEnvironment*>(nullptr), false);
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::illegalType() {
  throw XKtdError(XKtdError::srcRecordset, "Illegal type",
                  static_cast<const CKtdEnvironment*>(nullptr), false);
}

// length counts for the variable-size types alone and is in bytes, so a KTDLPWSTR of 20 holds 10
// units including its terminator. A large object's row is its slot, whatever the length of its
// data. A type outside the list reaches the throw after the switch.
template <class I, class H, class O>
int32_t CKtdFldBase<I, H, O>::getKtdTypeSize(KTDValType_t type, int32_t length) {
  switch (type) {
    case KTDBYTE:
    case KTDBIT:
    case KTDCHAR:
      return 1;
    case KTDSHORT:
    case KTDUSHORT:
      return 2;
    case KTDLONG:
    case KTDFLOAT:
    case KTDDATE:
    case KTDTIME:
    case KTDULONG:
      return 4;
    case KTDDOUBLE:
    case KTDDECIMAL:
    case KTDTIMESTAMP:
    case KTDBIGINT:
    case KTDUBIGINT:
      return 8;
    case KTDLPSTR:
    case KTDBINARY:
    case KTDLPWSTR:
    case KTDBYTES8192:
      return length;
    case KTDNUMERIC:
      return 16;
    case KTDBLOB:
    case KTDCLOB:
      return sizeof(tagKTDLOBSLOT);
  }
  illegalType();
}

// ---- Memory ---------------------------------------------------------------

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::initFieldData(KTDValType_t type, void* buffer, int32_t length,
                                         int32_t* indicator, uint32_t rows, bool wide) {
  // Owned memory is released before its pointers are replaced, or it would leak. m_index is left
  // alone, so a rebuilt view stays on the same row.
  deallocateBuffer();
  deallocateLenOrInd();
  m_type = type;
  m_wide = wide;
  m_buffer = buffer;
  m_bufferLen = getKtdTypeSize(type, length);
  m_indicator = indicator;
  m_rows = rows;
  // Without a caller's array the field supplies the words itself, starting at 0: the embedded one
  // for a single row, an allocated array otherwise. A KTDBYTES8192 column gets none, and isNull()
  // is then false.
  if (!indicator && type != KTDBYTES8192) {
    if (rows == 1) {
      m_embeddedIndicator = 0;
      m_indicator = &m_embeddedIndicator;
    } else {
      allocateLenOrInd(rows);
    }
  }
  // A caller's buffer stays borrowed. With none given, a row length of zero leaves m_buffer null,
  // and getDataPtr() then returns null.
  if (buffer || m_bufferLen == 0 || type == KTDBYTES8192) return;
  if (!ktdvalue::isLob(type)) {
    allocateBuffer(size_t(rows) * m_bufferLen);
    return;
  }
  // One block holds the slot table and behind it the data areas. With 2 rows and length 100, the
  // slots lie at 0 and slotSize, the data at 2 x slotSize and 2 x slotSize + 100. Freeing m_buffer
  // therefore releases both parts. Length 0 gives slots with null data, which setVal(text)
  // refuses.
  const size_t slotSize = sizeof(tagKTDLOBSLOT);
  char* memory = static_cast<char*>(allocateBuffer(rows * (slotSize + size_t(length))));
  for (uint32_t r = 0; r < rows; ++r) {
    tagKTDLOBSLOT slot{};
    if (length != 0) {
      slot.data = memory + rows * slotSize + size_t(r) * length;
      slot.length = length;
    }
    std::memcpy(memory + r * slotSize, &slot, slotSize);
  }
}

// The contents are uninitialised. At least one byte is requested, while m_allocated keeps the true
// n for copyFrom(). Ownership is set after the allocation, so a std::bad_alloc leaves nothing
// marked as owned.
template <class I, class H, class O>
void* CKtdFldBase<I, H, O>::allocateBuffer(size_t n) {
  deallocateBuffer();
  m_buffer = ::operator new(n ? n : 1);
  m_ownsBuffer = true;
  m_allocated = n;
  return m_buffer;
}

// The trailing parentheses zero the words, so new rows begin as neither NULL nor truncated.
template <class I, class H, class O>
int32_t* CKtdFldBase<I, H, O>::allocateLenOrInd(uint32_t rows) {
  deallocateLenOrInd();
  m_indicator = new int32_t[rows ? rows : 1]();
  m_ownsIndicator = true;
  return m_indicator;
}

// A borrowed pointer is left in place; an owned one is nulled so that a later getDataPtr() reports
// no buffer instead of freed memory.
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::deallocateBuffer() {
  if (m_ownsBuffer) {
    ::operator delete(m_buffer);
    m_buffer = nullptr;
  }
  m_ownsBuffer = false;
  m_allocated = 0;
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::deallocateLenOrInd() {
  if (m_ownsIndicator) {
    delete[] m_indicator;
    m_indicator = nullptr;
  }
  m_ownsIndicator = false;
}

// ---- Slots ----------------------------------------------------------------

template <class I, class H, class O>
int32_t CKtdFldBase<I, H, O>::setIndex(int32_t index) {
  // index must be below m_rows, since the data and indicator arithmetic relies on it. The old row
  // is returned so that a caller can switch back.
  const int32_t previous = m_index;
  m_index = index;
  return previous;
}

// Row 2 of an 8-byte column starts 16 bytes in; the product is formed in pointer width. For a
// large object the result is the row's slot, not its data.
template <class I, class H, class O>
void* CKtdFldBase<I, H, O>::getDataPtr() {
  if (!m_buffer) return nullptr;
  return static_cast<char*>(m_buffer) + intptr_t(m_index) * m_bufferLen;
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setNull() {
  setStatus(KTD_IND_NULL);
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setReadOnly(bool readOnly) {
  m_readOnly = readOnly;
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setModified(bool modified) {
  m_modified = modified;
}

// Status and length share the row's word, so the later of setStatus() and setValueLen() wins:
// storing a length ends a NULL. Without an indicator the call is dropped.
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setStatus(int32_t status) {
  if (m_indicator) m_indicator[m_index] = status;
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setValueLen(int32_t length) {
  if (m_indicator) m_indicator[m_index] = length;
}

// With an indicator the raw word comes back, so a NULL row yields -2 rather than a length. Without
// one the value counts as filling its row.
template <class I, class H, class O>
int32_t CKtdFldBase<I, H, O>::getValueLen() {
  if (m_indicator) return m_indicator[m_index];
  return getKtdTypeSize(m_type, m_bufferLen);
}

template <class I, class H, class O>
int32_t CKtdFldBase<I, H, O>::getBufferLen() {
  return m_bufferLen;
}

template <class I, class H, class O>
int32_t CKtdFldBase<I, H, O>::getLen() {
  return getBufferLen();
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::SetExtraInfo(I* table, H handle, O* owner, int32_t ordinal) {
  m_table = table;
  m_handle = handle;
  m_owner = owner;
  m_ordinal = ordinal;
}

template <class I, class H, class O>
KTDValType_t CKtdFldBase<I, H, O>::getType() {
  return m_type;
}

template <class I, class H, class O>
void* CKtdFldBase<I, H, O>::getValPtr() {
  return m_buffer;
}

// ---- Indicator ------------------------------------------------------------

template <class I, class H, class O>
int32_t CKtdFldBase<I, H, O>::getStatus() {
  if (!m_indicator) return 0;
  const int32_t word = m_indicator[m_index];
  // Words of zero or more are lengths and count as status 0, so 12 gives 0 and -2 gives -2.
  return word < 0 ? word : 0;
}

template <class I, class H, class O>
bool CKtdFldBase<I, H, O>::isNull() {
  return m_indicator && m_indicator[m_index] == KTD_IND_NULL;
}

template <class I, class H, class O>
bool CKtdFldBase<I, H, O>::isTrunc() {
  // Truncation shows either as the explicit mark or as a length larger than the row, such as 50 in
  // a 20-byte buffer. A NULL row's -2 fails both tests.
  if (m_indicator && m_indicator[m_index] == KTD_IND_TRUNCATED) return true;
  return getValueLen() > getBufferLen();
}

// Every slot may rebuild the view that getDataPtr points into (the NUMBER(10)
// field does), so the data pointer is always taken last.
template <class I, class H, class O>
int32_t CKtdFldBase<I, H, O>::getVal(void* destination, int32_t n) {
  // Copies raw row bytes up to the row size, not the value's length, and does not look at the
  // indicator. With n at 0 or below nothing is copied and n itself is returned.
  const int32_t length = getBufferLen();
  const int32_t count = n < length ? n : length;
  if (count > 0) std::memcpy(destination, getDataPtr(), count);
  return count;
}

// ---- Getters --------------------------------------------------------------

// A floating source goes to a floating target by a plain cast and to an
// integer target through the truncating rule with its sentinel.
template <class T, class F>
static T convertFloating(F v) {
  if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(v);
  else
    return ktdvalue::fromFloating<T>(v);
}

// The common path of the numeric getters. The indicator is not consulted, so a NULL row returns
// whatever bytes the buffer holds; ask isNull() first. Integers are cast, so 70000 in a KTDLONG
// column reads as 4464 through AsKTDSHORT().
template <class I, class H, class O>
template <class T>
T CKtdFldBase<I, H, O>::readNumber() {
  using namespace ktdvalue;
  const KTDValType_t type = getType();
  const void* p = getDataPtr();
  switch (type) {
    case KTDBYTE:
      return static_cast<T>(load<uint8_t>(p));
    case KTDCHAR:
    // Text gives the code of its first byte, not a parsed number: "7" reads as 55. The load is
    // signed, so byte 0xE9 reads as -23 through AsKTDLONG().
    case KTDLPSTR:
      return static_cast<T>(load<int8_t>(p));
    case KTDSHORT:
      return static_cast<T>(load<int16_t>(p));
    case KTDUSHORT:
      return static_cast<T>(load<uint16_t>(p));
    case KTDLONG:
      return static_cast<T>(load<int32_t>(p));
    case KTDULONG:
      return static_cast<T>(load<uint32_t>(p));
    case KTDBIGINT:
      return static_cast<T>(load<int64_t>(p));
    case KTDUBIGINT:
      return static_cast<T>(load<uint64_t>(p));
    case KTDFLOAT:
      return convertFloating<T>(load<float>(p));
    case KTDDOUBLE:
      return convertFloating<T>(load<double>(p));
    // A decimal passes through double, and integer targets drop the fraction: 12.75 becomes 12.
    case KTDDECIMAL: {
      const FDecimal_t d = load<FDecimal_t>(p);
      return convertFloating<T>(DecimalToDouble(&d));
    }
    case KTDNUMERIC: {
      T out;
      GetFromNumeric(load<Numeric96_t>(p), out);
      return out;
    }
    // KTDBIT lands here too, as do dates, times, binary data, wide text and large objects.
    default:
      illegalValueType();
  }
}

template <class I, class H, class O>
unsigned char CKtdFldBase<I, H, O>::AsKTDBYTE() {
  return readNumber<unsigned char>();
}
template <class I, class H, class O>
char CKtdFldBase<I, H, O>::AsKTDCHAR() {
  return readNumber<char>();
}
template <class I, class H, class O>
int16_t CKtdFldBase<I, H, O>::AsKTDSHORT() {
  return readNumber<int16_t>();
}
template <class I, class H, class O>
uint16_t CKtdFldBase<I, H, O>::AsKTDUSHORT() {
  return readNumber<uint16_t>();
}
template <class I, class H, class O>
int32_t CKtdFldBase<I, H, O>::AsKTDLONG() {
  return readNumber<int32_t>();
}
template <class I, class H, class O>
uint32_t CKtdFldBase<I, H, O>::AsKTDULONG() {
  return readNumber<uint32_t>();
}
template <class I, class H, class O>
int64_t CKtdFldBase<I, H, O>::AsKTDBIGINT() {
  return readNumber<int64_t>();
}
template <class I, class H, class O>
uint64_t CKtdFldBase<I, H, O>::AsKTDUBIGINT() {
  return readNumber<uint64_t>();
}
template <class I, class H, class O>
float CKtdFldBase<I, H, O>::AsKTDFLOAT() {
  return readNumber<float>();
}
template <class I, class H, class O>
double CKtdFldBase<I, H, O>::AsKTDDOUBLE() {
  return readNumber<double>();
}

// The casts fix the width and sign with which each integer reaches fdecFromInteger(). A KTDDECIMAL
// row is returned bit for bit. KTDNUMERIC and text rows are refused rather than converted.
template <class I, class H, class O>
FDecimal_t CKtdFldBase<I, H, O>::AsKTDDECIMAL() {
  using namespace ktdvalue;
  const KTDValType_t type = getType();
  const void* p = getDataPtr();
  FDecimal_t d{0};
  switch (type) {
    case KTDBYTE:
      return *fdecFromInteger(&d, decScaleFDecimal, static_cast<unsigned short>(load<uint8_t>(p)));
    case KTDCHAR:
      return *fdecFromInteger(&d, decScaleFDecimal, static_cast<short>(load<int8_t>(p)));
    case KTDSHORT:
      return *fdecFromInteger(&d, decScaleFDecimal, static_cast<short>(load<int16_t>(p)));
    case KTDUSHORT:
      return *fdecFromInteger(&d, decScaleFDecimal, static_cast<unsigned short>(load<uint16_t>(p)));
    case KTDLONG:
      return *fdecFromInteger(&d, decScaleFDecimal, static_cast<int>(load<int32_t>(p)));
    case KTDULONG:
      return *fdecFromInteger(&d, decScaleFDecimal, static_cast<unsigned>(load<uint32_t>(p)));
    case KTDBIGINT:
      return *fdecFromInteger(&d, decScaleFDecimal, static_cast<long long>(load<int64_t>(p)));
    case KTDUBIGINT:
      return *fdecFromInteger(&d, decScaleFDecimal,
                              static_cast<unsigned long long>(load<uint64_t>(p)));
    case KTDFLOAT:
      return *fdecFromFloat(&d, decScaleFDecimal, load<float>(p));
    case KTDDOUBLE:
      return *fdecFromDouble(&d, decScaleFDecimal, load<double>(p));
    case KTDDECIMAL:
      return load<FDecimal_t>(p);
    default:
      illegalValueType();
  }
}

template <class I, class H, class O>
Numeric96_t CKtdFldBase<I, H, O>::AsKTDNUMERIC() {
  using namespace ktdvalue;
  const KTDValType_t type = getType();
  const void* p = getDataPtr();
  Numeric96_t n{};
  switch (type) {
    case KTDBYTE:
      numericFromInt(&n, load<uint8_t>(p));
      break;
    case KTDCHAR:
      numericFromInt(&n, load<int8_t>(p));
      break;
    case KTDSHORT:
      numericFromInt(&n, load<int16_t>(p));
      break;
    case KTDUSHORT:
      numericFromInt(&n, load<uint16_t>(p));
      break;
    case KTDLONG:
      numericFromLong(&n, load<int32_t>(p));
      break;
    case KTDBIGINT:
      numericFromInt64(&n, load<int64_t>(p));
      break;
    case KTDULONG:
    case KTDUBIGINT: {
      // An unsigned value is split into 32-bit words, highest first, with a zero word in front:
      // 4294967298 becomes {0, 1, 2}.
      const uint64_t v = type == KTDULONG ? load<uint32_t>(p) : load<uint64_t>(p);
      const uint32_t words[3] = {0, uint32_t(v >> 32), uint32_t(v)};
      numericFromWords(&n, 0, words, 3);
      break;
    }
    case KTDFLOAT:
      numericFromDouble(&n, load<float>(p));
      break;
    case KTDDOUBLE:
      numericFromDouble(&n, load<double>(p));
      break;
    case KTDDECIMAL: {
      // The decimal's raw 64-bit integer is handed over as two words, so no digits are lost in a
      // double on the way.
      const uint64_t raw = static_cast<uint64_t>(load<FDecimal_t>(p).value);
      const uint32_t words[2] = {uint32_t(raw >> 32), uint32_t(raw)};
      numericFromWords(&n, 4, words, 2);
      break;
    }
    case KTDNUMERIC:
      return load<Numeric96_t>(p);
    default:
      illegalValueType();
  }
  return n;
}

// A test against zero does not depend on the sign, so signed and unsigned types of one width share
// a load. A NaN counts as true and -0.0 as false.
template <class I, class H, class O>
bool CKtdFldBase<I, H, O>::AsKTDBIT() {
  using namespace ktdvalue;
  const KTDValType_t type = getType();
  const void* p = getDataPtr();
  switch (type) {
    case KTDBYTE:
    case KTDCHAR:
    case KTDBIT:
      return load<uint8_t>(p) != 0;
    case KTDSHORT:
    case KTDUSHORT:
      return load<uint16_t>(p) != 0;
    case KTDLONG:
    case KTDULONG:
      return load<uint32_t>(p) != 0;
    case KTDBIGINT:
    case KTDUBIGINT:
      return load<uint64_t>(p) != 0;
    case KTDFLOAT:
      return load<float>(p) != 0.0f;
    case KTDDOUBLE:
      return load<double>(p) != 0.0;
    case KTDDECIMAL:
      // The raw value is tested, so 0.5 is true even though AsKTDLONG() reads it as 0.
      return load<FDecimal_t>(p).value != 0;
    case KTDNUMERIC: {
      const Numeric96_t v = load<Numeric96_t>(p);
      Numeric96_t zero;
      numericZero(&zero);
      return !numericEqual(&v, &zero);
    }
    default:
      illegalValueType();
  }
}

// For a text column this hands out a pointer into the row itself, not a copy: the text changes
// with the next store, and the pointer ends with the buffer. Numbers are refused, not formatted.
template <class I, class H, class O>
char* CKtdFldBase<I, H, O>::AsKTDLPSTR() {
  const KTDValType_t type = getType();
  if (type == KTDLPSTR || (ktdvalue::isLob(type) && getBufferLen() != 0))
    return static_cast<char*>(getDataPtr());
  illegalValueType();
}

template <class I, class H, class O>
void* CKtdFldBase<I, H, O>::AsKTDBINARY() {
  const KTDValType_t type = getType();
  if (type == KTDBINARY || (ktdvalue::isLob(type) && getBufferLen() != 0)) return getDataPtr();
  illegalValueType();
}

template <class I, class H, class O>
char16_t* CKtdFldBase<I, H, O>::AsKTDLPWSTR() {
  if (getType() == KTDLPWSTR) return static_cast<char16_t*>(getDataPtr());
  illegalValueType();
}

template <class I, class H, class O>
bdate CKtdFldBase<I, H, O>::AsKTDDATE() {
  const KTDValType_t type = getType();
  // A timestamp starts with its date, so one load from the row's start serves both types.
  if (type != KTDDATE && type != KTDTIMESTAMP) illegalValueType();
  return ktdvalue::load<bdate>(getDataPtr());
}

template <class I, class H, class O>
btime CKtdFldBase<I, H, O>::AsKTDTIME() {
  const KTDValType_t type = getType();
  const char* p = static_cast<const char*>(getDataPtr());
  if (type == KTDTIME) return ktdvalue::load<btime>(p);
  if (type == KTDTIMESTAMP) return ktdvalue::load<btime>(p + sizeof(bdate));
  illegalValueType();
}

// The half that the column lacks stays zero: a KTDDATE gives time 0:00:00, and a KTDTIME gives
// day, month and year 0.
template <class I, class H, class O>
btimestamp CKtdFldBase<I, H, O>::AsKTDTIMESTAMP() {
  const KTDValType_t type = getType();
  const void* p = getDataPtr();
  btimestamp ts{};
  if (type == KTDTIMESTAMP) return ktdvalue::load<btimestamp>(p);
  if (type == KTDDATE) {
    ts.date = ktdvalue::load<bdate>(p);
    return ts;
  }
  if (type == KTDTIME) {
    ts.time = ktdvalue::load<btime>(p);
    return ts;
  }
  illegalValueType();
}

// ---- Setters --------------------------------------------------------------

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::finishStore() {
  // The view must be written back before PutData(), so that the owner finds the new value in the
  // stored column. A field with no owner just keeps the value.
  storeDone();
  if (m_owner) m_owner->PutData(getOrdinal());
}

template <class I, class H, class O>
tagKTDLOBSLOT* CKtdFldBase<I, H, O>::lobSlot() {
  return static_cast<tagKTDLOBSLOT*>(getDataPtr());
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(const char* text) {
  const KTDValType_t type = getType();
  if (type != KTDLPSTR && type != KTDLPWSTR && !ktdvalue::isLob(type)) illegalValueType();
  setModified(true);
  // A null pointer stores an empty text, not a NULL; setNull() is the call for that.
  if (!text) text = "";
  int32_t capacity = getBufferLen();
  char* target = static_cast<char*>(getDataPtr());
  if (ktdvalue::isLob(type)) {
    tagKTDLOBSLOT* slot = lobSlot();
    // A slot without a data area has nowhere to put the text. Past this point target and capacity
    // describe the slot's data, not the slot.
    if (!slot || !slot->data) illegalValueType();
    target = static_cast<char*>(slot->data);
    capacity = slot->length;
  }
  int32_t n = static_cast<int32_t>(std::strlen(text)) + 1;
  if (type == KTDLPWSTR) {
    // n counts units with the terminator, capacity counts bytes. "abcdef" into 10 bytes: n is 7,
    // 14 exceeds 10, so n becomes 5, which stores four characters and the terminator.
    if (2 * n > capacity) n = capacity / 2;
    if (n > 0) {
      char16_t* wide = reinterpret_cast<char16_t*>(target);
      const int units = n > 1 ? cpToWide(wide, n - 1, text, n - 1, cpKtOem) : 0;
      wide[units < n ? units : n - 1] = 0;
    }
    setValueLen(2 * n);
  } else {
    // Too long a text is cut without an exception: "abcdef" into 5 bytes stores "abcd" with its
    // terminator and a length word of 5, not the truncated mark.
    if (n > capacity) n = capacity;
    if (n > 0) {
      std::memcpy(target, text, n - 1);
      target[n - 1] = 0;
    }
    setValueLen(n);
  }
  finishStore();
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(const char16_t* text) {
  setModified(true);
  if (getType() != KTDLPWSTR) illegalValueType();
  if (!text) text = u"";
  size_t length = 0;
  while (text[length]) ++length;
  int32_t n = static_cast<int32_t>(length) + 1;
  // Halving the byte size first lets the rest count in units: u"hello" into 8 bytes finds room for
  // 4, so "hel" and a terminator are stored with a length word of 8.
  const int32_t capacity = getBufferLen() / 2;
  if (n > capacity) n = capacity;
  char16_t* target = static_cast<char16_t*>(getDataPtr());
  if (n > 0) {
    std::memcpy(target, text, size_t(n - 1) * sizeof(char16_t));
    target[n - 1] = 0;
  }
  setValueLen(2 * n);
  finishStore();
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(const void* bytes, int32_t length) {
  setModified(true);
  if (getType() != KTDBINARY) illegalValueType();
  const int32_t capacity = getBufferLen();
  int32_t n = length < capacity ? length : capacity;
  if (n < 0) n = 0;
  void* target = getDataPtr();
  // Clearing the whole row first leaves no tail of a longer earlier value: 3 bytes into an 8-byte
  // row are followed by 5 zeros. For the same reason bytes must not point into this row.
  std::memset(target, 0, capacity);
  if (n > 0) std::memcpy(target, bytes, n);
  setValueLen(n);
  finishStore();
}

template <class I, class H, class O>
template <class T>
void CKtdFldBase<I, H, O>::storeNumber(T value) {
  using namespace ktdvalue;
  setModified(true);
  // Ends an earlier NULL. It runs ahead of the type test, so a refused type still leaves the
  // modified flag and the status changed.
  setStatus(0);
  const KTDValType_t type = getType();
  void* p = getDataPtr();
  // The column's type, not the argument's, decides what is stored: 300 into KTDBYTE leaves 44, and
  // 3.9 into KTDLONG leaves 3. KTDDECIMAL, KTDNUMERIC and KTDBIT are refused here and have setters
  // of their exact type.
  switch (type) {
    case KTDBYTE:
      store(p, narrow<uint8_t>(value));
      break;
    case KTDSHORT:
      store(p, narrow<int16_t>(value));
      break;
    case KTDUSHORT:
      store(p, narrow<uint16_t>(value));
      break;
    case KTDLONG:
      store(p, narrow<int32_t>(value));
      break;
    case KTDULONG:
      store(p, narrow<uint32_t>(value));
      break;
    case KTDBIGINT:
      store(p, narrow<int64_t>(value));
      break;
    case KTDUBIGINT:
      store(p, narrow<uint64_t>(value));
      break;
    case KTDFLOAT:
      store(p, static_cast<float>(value));
      break;
    case KTDDOUBLE:
      store(p, static_cast<double>(value));
      break;
    case KTDCHAR:
      store(p, narrow<char>(value));
      // Unlike the other types here, a character records a length, replacing the 0 set above.
      setValueLen(1);
      break;
    default:
      illegalValueType();
  }
  finishStore();
}

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(unsigned char value) {
  storeNumber(value);
}
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(int16_t value) {
  storeNumber(value);
}
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(int32_t value) {
  storeNumber(value);
}
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(int64_t value) {
  storeNumber(value);
}
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(char value) {
  storeNumber(value);
}
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(uint16_t value) {
  storeNumber(value);
}
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(uint32_t value) {
  storeNumber(value);
}
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(uint64_t value) {
  storeNumber(value);
}
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(float value) {
  storeNumber(value);
}
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(double value) {
  storeNumber(value);
}

// One body for the types stored without conversion; getType() must match exactly. A
// CKtdFieldNumber10 reports KTDLONG, so its FDecimal_t setter throws and integers are the way in.
#define KTD_EXACT_SETTER(Native, Type)              \
  template <class I, class H, class O>              \
  void CKtdFldBase<I, H, O>::setVal(Native value) { \
    setModified(true);                              \
    if (getType() != Type) illegalValueType();      \
    ktdvalue::store(getDataPtr(), value);           \
    setStatus(0);                                   \
    finishStore();                                  \
  }
KTD_EXACT_SETTER(FDecimal_t, KTDDECIMAL)
KTD_EXACT_SETTER(Numeric96_t, KTDNUMERIC)
KTD_EXACT_SETTER(bdate, KTDDATE)
KTD_EXACT_SETTER(btime, KTDTIME)
KTD_EXACT_SETTER(btimestamp, KTDTIMESTAMP)
#undef KTD_EXACT_SETTER

template <class I, class H, class O>
void CKtdFldBase<I, H, O>::setVal(bool value) {
  setModified(true);
  if (getType() != KTDBIT) illegalValueType();
  // The explicit uint8_t keeps the write to one byte; a deduced int would write four and reach the
  // following rows.
  ktdvalue::store<uint8_t>(getDataPtr(), value ? 1 : 0);
  setStatus(0);
  finishStore();
}

// Resets the current row to a zero or empty value and marks the field unmodified. It calls
// storeDone() directly instead of finishStore(), so the owner's PutData() is not told.
template <class I, class H, class O>
void CKtdFldBase<I, H, O>::clear() {
  setModified(false);
  if (!getValPtr()) return;
  const KTDValType_t type = getType();
  const int32_t length = getBufferLen();
  char* p = static_cast<char*>(getDataPtr());
  switch (type) {
    case KTDBYTE:
    case KTDBIT:
    case KTDCHAR:
    case KTDLPSTR:
      // A text is emptied by its first byte alone; the old characters behind it stay in the
      // buffer.
      p[0] = 0;
      break;
    case KTDSHORT:
    case KTDUSHORT:
    case KTDLPWSTR:
      std::memset(p, 0, 2);
      break;
    case KTDLONG:
    case KTDFLOAT:
    case KTDDATE:
    case KTDTIME:
    case KTDULONG:
      std::memset(p, 0, 4);
      break;
    case KTDDOUBLE:
    case KTDDECIMAL:
    case KTDTIMESTAMP:
    case KTDBIGINT:
    case KTDUBIGINT:
      std::memset(p, 0, 8);
      break;
    case KTDBINARY:
      std::memset(p, 0, length);
      break;
    case KTDNUMERIC: {
      Numeric96_t zero;
      numericZero(&zero);
      ktdvalue::store(p, zero);
      break;
    }
    case KTDBLOB:
    case KTDCLOB: {
      auto* slot = reinterpret_cast<tagKTDLOBSLOT*>(p);
      // A slot with a data area keeps its pointer and length, so that a later setVal(text) can
      // fill it again; wiping the slot would lose the area.
      if (slot->data)
        std::memset(slot->data, 0, slot->length);
      else
        std::memset(slot, 0, sizeof *slot);
      break;
    }
    case KTDBYTES8192:
      break;
    default:
      illegalType();
  }
  // The cleared row counts as a value, not as NULL.
  setStatus(0);
  // Carries the zeroed integer view of a CKtdFieldNumber10 back into its decimal column.
  storeDone();
}

template <class I, class H, class O>
const char* CKtdFldBase<I, H, O>::toTraceString() {
  using namespace ktdvalue;
  static char valTxt[256];
  const size_t size = sizeof valTxt;
  if (!m_buffer) return valTxt;
  const char* p = static_cast<const char*>(traceDataPtr());
  if (!p) return valTxt;
  // Uses m_type, not getType(), to match traceDataPtr(): a CKtdFieldNumber10 is printed from its
  // decimal column without a rebuild.
  switch (m_type) {
    case KTDBYTE:
    case KTDBIT:
    case KTDCHAR:
      std::snprintf(valTxt, size, "%d", int(load<uint8_t>(p)));
      break;
    case KTDSHORT:
      std::snprintf(valTxt, size, "%d", int(load<int16_t>(p)));
      break;
    case KTDLONG:
      std::snprintf(valTxt, size, "%d", load<int32_t>(p));
      break;
    case KTDUSHORT:
      std::snprintf(valTxt, size, "%u", unsigned(load<uint16_t>(p)));
      break;
    case KTDULONG:
      std::snprintf(valTxt, size, "%u", load<uint32_t>(p));
      break;
    case KTDBIGINT:
      std::snprintf(valTxt, size, "%lld", static_cast<long long>(load<int64_t>(p)));
      break;
    case KTDUBIGINT:
      std::snprintf(valTxt, size, "%llu", static_cast<unsigned long long>(load<uint64_t>(p)));
      break;
    case KTDFLOAT:
      std::snprintf(valTxt, size, "%f", double(load<float>(p)));
      break;
    case KTDDOUBLE:
      std::snprintf(valTxt, size, "%f", load<double>(p));
      break;
    case KTDLPSTR: {
      const size_t length = strnlen(p, size_t(getBufferLen()));
      // 253 characters, two quotes and a terminator fill the 256 bytes exactly. A longer text
      // shows its first 235 characters and its full length, so one of 300 ends in "...', 300".
      if (length == 0)
        valTxt[0] = 0;
      else if (length <= 253)
        std::snprintf(valTxt, size, "'%.*s'", int(length), p);
      else
        std::snprintf(valTxt, size, "'%.235s...', %d", p, int(length));
      break;
    }
    case KTDLPWSTR: {
      // A text that fills its buffer has no terminator: stop at its end.
      const int32_t room = getBufferLen() / 2;
      const char16_t* wide = reinterpret_cast<const char16_t*>(p);
      int units = 0;
      while (units < 255 && units < room && wide[units]) ++units;
      // The zero fill supplies the terminator, since the conversion is given 255 of the 256 bytes.
      char narrowText[256] = {};
      if (units > 0) cpFromWide(narrowText, 255, wide, units, cpKtOem);
      std::snprintf(valTxt, size, "'%.253s'", narrowText);
      break;
    }
    case KTDBINARY: {
      const int32_t length = traceValueLen();
      // Shows at most the first 10 bytes in hex, and none when the length word is negative, as for
      // NULL. Bytes 0x0A and 0xFF print as " A FF"; the cast to uint8_t prevents sign extension.
      const int32_t n = length < 10 ? (length < 0 ? 0 : length) : 10;
      size_t used = 0;
      valTxt[0] = 0;
      for (int32_t i = 0; i < n; ++i)
        used += std::snprintf(valTxt + used, size - used, " %X", unsigned(uint8_t(p[i])));
      break;
    }
    case KTDDECIMAL: {
      const FDecimal value(load<FDecimal_t>(p));
      fdecFormat(value, valTxt, size, 0, traceValueLen() == 8 ? 0 : 4, false);
      break;
    }
    case KTDNUMERIC: {
      const Numeric96_t value = load<Numeric96_t>(p);
      numericFormat(&value, valTxt, size, 0, 12, false);
      break;
    }
    case KTDDATE: {
      const bdate d = load<bdate>(p);
      std::snprintf(valTxt, size, "%d.%d.%d", d.day, d.month, d.year);
      break;
    }
    case KTDTIME: {
      const btime t = load<btime>(p);
      // Parts are printed without padding, so five minutes past nine reads 9.5.0.
      std::snprintf(valTxt, size, "%d.%d.%d", t.hour, t.minute, t.second);
      break;
    }
    case KTDTIMESTAMP: {
      const btimestamp ts = load<btimestamp>(p);
      std::snprintf(valTxt, size, "%d.%d.%d %d:%d:%d", ts.date.day, ts.date.month, ts.date.year,
                    ts.time.hour, ts.time.minute, ts.time.second);
      break;
    }
    case KTDBLOB:
      std::snprintf(valTxt, size, "<blob>");
      break;
    case KTDCLOB:
      std::snprintf(valTxt, size, "<clob>");
      break;
    default:
      break;
  }
  return valTxt;
}
