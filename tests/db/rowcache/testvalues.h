// Value bytes for the tables of cases: any scalar, or a terminated text.
#pragma once

#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

template <typename T>
Bytes val(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

inline Bytes text(const std::string& s) { return Bytes(s.c_str(), s.c_str() + s.size() + 1); }
