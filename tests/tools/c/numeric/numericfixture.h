// A fixture that swaps the three Numeric96_t handlers for recorders, which
// return 7 so that operations go on, and restores the previous handlers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "numeric/numeric96.h"
#include "numeric/numeric96err.h"

struct NumericReports {
  int inexact = 0, overflow = 0, divByZero = 0;
  int32_t op = -1;
  std::string message;
  Numeric96_t a{}, b{};
};

class NumericHandlers : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  NumericReports& reports();

 private:
  NumericInexactHandler oldInexact_ = nullptr;
  NumericOverflowHandler oldOverflow_ = nullptr;
  NumericDivByZeroHandler oldDivByZero_ = nullptr;
};

// Values written as text (through numericParse) and read back as text.
Numeric96_t num(const char* text);
std::string str(const Numeric96_t& v);
