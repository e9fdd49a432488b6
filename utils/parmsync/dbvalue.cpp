/*
 * Gives described columns typed buffers and reads the values back as text or integers. AddColumn
 * picks the type and size a column is fetched in, FetchedCopy takes a value out of the reused
 * fetch buffer, and CellText and CellInt convert by the stored type. Cell columns count from 1;
 * one outside the row or without data reads as empty text or 0.
 */
#include "dbvalue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codepage/cpgansi.h"
#include "oci.h"

namespace {

// Bounded by the buffer, so a text without a terminator is not read past its end.
size_t textLength(const CDBValue& value) {
  return value.data ? strnlen(value.data.get(), static_cast<size_t>(value.length)) : 0;
}

const CDBValue* cell(const CDBRecord& row, size_t column) {
  return column >= 1 && column <= row.size() ? &row[column - 1] : nullptr;
}

}  // namespace

// The buffer is zero-filled, so a string reads as empty until something is written.
CDBValue::CDBValue(int32_t type, int32_t length)
    : type(type), data(new char[length > 0 ? length : 0]()), length(length) {}

CDBValue::CDBValue(const CDBValue& other) : type(other.type), length(other.length) {
  if (other.data) {
    data.reset(new char[length]);
    std::memcpy(data.get(), other.data.get(), static_cast<size_t>(length));
  }
}

CDBValue& CDBValue::operator=(const CDBValue& other) {
  // The copy is complete before the old buffer is released, so a failed allocation leaves this
  // value intact.
  if (this != &other) *this = CDBValue(other);
  return *this;
}

void AddColumn(CDBRecord& row, int describedType, uint32_t dataSize) {
  const auto size = static_cast<int32_t>(dataSize);
  switch (describedType) {
    case 1:
    case 5:
    case 9:
      // One byte more for the terminator: a described size of 20 gets a buffer of 21.
      row.emplace_back(kOciTypeString, size + 1);
      return;
    case 2:
    case 3:
    case 8:
    case 11:
    case 68:
      // The described size is ignored; these types are fetched as a 4-byte integer.
      row.emplace_back(kOciTypeInt, 4);
      return;
    case 4:
      row.emplace_back(kOciTypeFloat, 8);
      return;
    default:
      row.emplace_back(describedType, size);
  }
}

CDBValue FetchedCopy(const CDBValue& value, bool oem) {
  if (value.type != kOciTypeString || !value.data) return value;
  const size_t n = textLength(value);
  // Cut to the text itself: "abc" from a 21-byte buffer takes 4 bytes, the last being the
  // terminator the constructor zeroed.
  CDBValue copy(kOciTypeString, static_cast<int32_t>(n + 1));
  std::memcpy(copy.data.get(), value.data.get(), n);
  if (oem) cpgOemToCharBuf(copy.data.get(), copy.data.get(), n);
  return copy;
}

std::string CellText(const CDBRecord& row, size_t column) {
  const CDBValue* value = cell(row, column);
  if (!value || !value->data) return {};
  switch (value->type) {
    case kOciTypeString:
      return {value->data.get(), textLength(*value)};
    case kOciTypeInt:
      return std::to_string(CellInt(row, column));
    case kOciTypeFloat: {
      if (value->length < 8) return {};
      double d = 0;
      std::memcpy(&d, value->data.get(), sizeof d);
      char text[32];
      // %g keeps six significant digits: 0.5 gives "0.5", 1234567 gives "1.23457e+06".
      std::snprintf(text, sizeof text, "%g", d);
      return text;
    }
    default:
      return {};
  }
}

int32_t CellInt(const CDBRecord& row, size_t column) {
  const CDBValue* value = cell(row, column);
  if (!value || !value->data) return 0;
  switch (value->type) {
    case kOciTypeInt: {
      if (value->length < 4) return 0;
      int32_t n = 0;
      std::memcpy(&n, value->data.get(), sizeof n);
      return n;
    }
    case kOciTypeFloat: {
      if (value->length < 8) return 0;
      double d = 0;
      std::memcpy(&d, value->data.get(), sizeof d);
      // Casting a value out of range would be undefined, so it becomes 0, as do NaN and infinity.
      // Fractions are dropped towards zero: -2.9 gives -2.
      return std::isfinite(d) && std::fabs(d) < 2147483648.0 ? static_cast<int32_t>(d) : 0;
    }
    case kOciTypeString:
      // Takes the leading number: "12abc" gives 12, "abc" gives 0.
      return static_cast<int32_t>(std::strtol(CellText(row, column).c_str(), nullptr, 10));
    default:
      return 0;
  }
}
