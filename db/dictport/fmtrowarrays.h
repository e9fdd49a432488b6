// Column-wise parameter arrays of one array-bound insert: each column holds
// one value and one length per row, laid out as the client binds them (the
// values back to back, the lengths as int32).  Text columns hold fixed slots
// of NUL-terminated OEM text; a text that does not fit its slot is refused
// with std::runtime_error rather than cut.  A column can also be bound one
// parameter per row, for a statement that lists its rows in one VALUES
// clause; copyRows fills such a column from another.  set writes one row of a
// column sized by resize, in place, so that a binding made once stays valid.
#pragma once

#include <algorithm>
#include <cstddef>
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
  void resize(size_t rows) {
    values_.resize(rows);
    lengths_.resize(rows, int32_t(sizeof(T)));
  }
  void bindRow(CKtdCommand& cmd, size_t row) {
    cmd.addParam("", CKtdParameter::getKtdType(T{}), &values_[row], &lengths_[row],
                 int32_t(sizeof(T)));
  }
  void set(size_t row, T value) { values_[row] = value; }
  size_t size() const { return values_.size(); }
  // Drops the rows from rows on.
  void truncate(size_t rows) {
    values_.resize(std::min(rows, values_.size()));
    lengths_.resize(values_.size());
  }
  void copyRows(const FmtValueColumn& from, size_t first, size_t rows) {
    std::copy_n(from.values_.begin() + ptrdiff_t(first), rows, values_.begin());
    std::copy_n(from.lengths_.begin() + ptrdiff_t(first), rows, lengths_.begin());
  }

 private:
  std::vector<T> values_;
  std::vector<int32_t> lengths_;
};

class FmtTextColumn {
 public:
  explicit FmtTextColumn(int32_t width) : width_(width) {}
  void push(const std::string& text);
  // Writes the text into the slot of a row made by resize.
  void set(size_t row, const std::string& text);
  void clear() {
    slots_.clear();
    lengths_.clear();
  }
  void bind(CKtdCommand& cmd, const char* name) {
    cmd.addParam(name, KTDLPSTR, slots_.data(), lengths_.data(), width_);
  }
  size_t size() const { return lengths_.size(); }
  void truncate(size_t rows) {
    lengths_.resize(std::min(rows, lengths_.size()));
    slots_.resize(lengths_.size() * size_t(width_));
  }
  void resize(size_t rows) {
    slots_.resize(rows * size_t(width_), '\0');
    lengths_.resize(rows, width_);
  }
  void bindRow(CKtdCommand& cmd, size_t row) {
    cmd.addParam("", KTDLPSTR, slots_.data() + row * size_t(width_), &lengths_[row], width_);
  }
  void copyRows(const FmtTextColumn& from, size_t first, size_t rows) {
    std::copy_n(from.slots_.begin() + ptrdiff_t(first * size_t(width_)), rows * size_t(width_),
                slots_.begin());
    std::copy_n(from.lengths_.begin() + ptrdiff_t(first), rows, lengths_.begin());
  }

 private:
  int32_t width_;
  std::vector<char> slots_;
  std::vector<int32_t> lengths_;
};
