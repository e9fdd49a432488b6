// Field values built from their stored form for the value-text tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "dates/dates.h"
#include "money/fmoney.h"
#include "numeric/btrdecimal.h"
#include "numeric/ext80.h"
#include "numeric/numeric96.h"

// A value buffer of 64 bytes, zero-filled.
struct Stored {
  unsigned char bytes[64] = {};
  template <class T>
  static Stored of(T v) {
    Stored s;
    std::memcpy(s.bytes, &v, sizeof v);
    return s;
  }
  static Stored text(const char* t) {
    Stored s;
    std::strncpy(reinterpret_cast<char*>(s.bytes), t, sizeof s.bytes - 1);
    return s;
  }
  static Stored units(const char* amount) { return of(FMoney(amount).getValue()); }
  static Stored extended(double x) {
    Ext80 e;
    ext80FromDouble(x, &e);
    return of(e);
  }
  static Stored numeric(const char* text) {
    Numeric96_t n;
    numericParse(&n, text);
    return of(n);
  }
  static Stored packed(const char* text, int scale) {
    Numeric96_t n;
    numericParse(&n, text);
    BtrDecimal b;
    numericToBtrDecimal(&b, &n, scale);
    return of(b);
  }
};

// The text of a valToText result, freeing it; "<null>" for null.
inline std::string taken(char* text) {
  if (!text) return "<null>";
  std::string s = text;
  std::free(text);
  return s;
}
