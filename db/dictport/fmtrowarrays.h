// Column-wise parameter arrays of one array-bound insert: each column holds
// one value and one length per row, laid out as the client binds them (the
// values back to back, the lengths as int32).  Text columns hold fixed slots
// of NUL-terminated OEM text; a text that does not fit its slot is refused
// with std::runtime_error rather than cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktdclient.h"

template <class T>
class FmtValueColumn {
 public:
  void push(T value) {
    values_.push_back(value);
    lengths_.push_back(int32_t(sizeof(T)));
  }
  void clear() {
    values_.clear();
    lengths_.clear();
  }
  // Binds the column with the client's type of T.
  void bind(CKtdCommand& cmd, const char* name) {
    cmd.addParam(name, CKtdParameter::getKtdType(T{}), values_.data(), lengths_.data(),
                 int32_t(sizeof(T)));
  }

 private:
  std::vector<T> values_;
  std::vector<int32_t> lengths_;
};

class FmtTextColumn {
 public:
  explicit FmtTextColumn(int32_t width) : width_(width) {}
  void push(const std::string& text);
  void clear() {
    slots_.clear();
    lengths_.clear();
  }
  void bind(CKtdCommand& cmd, const char* name) {
    cmd.addParam(name, KTDLPSTR, slots_.data(), lengths_.data(), width_);
  }

 private:
  int32_t width_;
  std::vector<char> slots_;
  std::vector<int32_t> lengths_;
};
