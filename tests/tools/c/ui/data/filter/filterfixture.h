// One list column and a condition on it, for the filter tests: the values
// are given as their stored bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "dates/dates.h"
#include "money/fdecimal_t.h"
#include "numeric/numeric96.h"
#include "ui/data/filter/filtercond.h"

template <class T>
std::string bytesOf(const T& v) {
  std::string s(sizeof v, '\0');
  std::memcpy(s.data(), &v, sizeof v);
  return s;
}

// An amount from its raw ten-thousandths.
inline std::string amount(int64_t raw) { return bytesOf(FDecimal_t{raw}); }
// A text in a buffer of `size` bytes.
inline std::string text(const std::string& s, std::size_t size = 32) {
  std::string b = s;
  b.resize(size > s.size() ? size : s.size() + 1, '\0');
  return b;
}
// A computed FT_NUMERIC value from its text.
inline std::string numeric(const char* text) {
  Numeric96_t n;
  numericParse(&n, text);
  return bytesOf(n);
}
inline std::string date(int d, int m, int y) {
  return bytesOf(
      DateRec{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint16_t>(y)});
}
inline std::string timeOf(int h, int m, int s, int hund = 0) {
  return bytesOf(TimeRec{static_cast<uint8_t>(hund), static_cast<uint8_t>(s),
                         static_cast<uint8_t>(m), static_cast<uint8_t>(h)});
}

struct FilterColumn {
  PanelField field{};
  Panel panel{};
  std::string columnBytes, valueBytes;
  FilterCond condition{};

  FilterColumn(int type, int dec, int op, std::string value, std::string column = {})
      : columnBytes(std::move(column)), valueBytes(std::move(value)) {
    field.valueType = static_cast<uint8_t>(type);
    field.length = dec;
    panel.fields = &field;
    panel.fieldCount = 1;
    if (columnBytes.empty()) columnBytes.assign(valueBytes.size(), '\0');
    field.value = columnBytes.data();
    condition = {
        &panel, 0, columnBytes.data(), valueBytes.data(), static_cast<int32_t>(valueBytes.size()),
        type,   op};
  }
  FilterColumn(const FilterColumn&) = delete;
  FilterColumn& operator=(const FilterColumn&) = delete;
};
