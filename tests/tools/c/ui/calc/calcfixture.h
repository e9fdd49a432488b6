// What the calculator tests share: decimals from texts and the message
// boxes shown, recorded as UTF-8 lines instead of being drawn.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/msgbox.h"
#include "files/fssysname.h"
#include "numeric/numeric96.h"

inline Numeric96_t calcNumber(const std::string& text) {
  Numeric96_t n;
  numericParse(&n, text.c_str());
  return n;
}

class CalcBoxes : public testing::Test {
 protected:
  void SetUp() override {
    shown().clear();
    before_ = msgSetBoxHook(record);
  }
  void TearDown() override { msgSetBoxHook(before_); }
  static std::vector<std::string>& shown() {
    static std::vector<std::string> texts;
    return texts;
  }

 private:
  static int record(int, const char* text) {
    shown().push_back(fsCpToUtf8(text, cpKtOem));
    return 27;
  }
  MsgBoxFn before_ = nullptr;
};
