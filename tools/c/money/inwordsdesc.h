// The description behind the spellers (inwords.h) and the routines they
// share.  Internal to the money directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "money/fmoney.h"
#include "numeric/numeric96.h"

struct InWordsForms {
  std::string form[3];
  int32_t gender;
};

struct InWordsCurrency {
  int32_t code;
  InWordsForms unit, subunit;
};

struct InWordsDesc {
  std::string language, algorithm;
  std::vector<InWordsCurrency> currencies;  // the first, code 0, is the head
  std::string minus, unitShort, subunitShort;
  InWordsForms unit, subunit, thousands, millions, billions, trillions;
  std::string months[12], days[31], year;
  std::string oneFeminine, oneNeuter, twoFeminine;
  std::string numbers[20], tens[9], hundreds[9];
  InWordsForms fractions[14], whole;
  bool ansi;
};

const InWordsDesc& inWordsDesc();

void inWordsAppend(std::string& text, const std::string& word);
int inWordsGroup(int value, std::string& text, int32_t gender);
// digits: the whole number right-aligned, blanks or zeros in front.
void inWordsNumberGroups(const std::string& digits, std::string& text, const InWordsForms& unit);
void inWordsMoneyUnits(const FMoney& value, std::string& text, const InWordsForms& unit);
void inWordsNumericUnits(const Numeric96_t* value, std::string& text, const InWordsForms& unit);
int inWordsNumericSubunits(const Numeric96_t* value, std::string& out, int n);
// False, with "???" forms, for an unknown code.
bool inWordsCurrency(int32_t code, InWordsCurrency& out);
void inWordsParseForms(const char* text, InWordsForms& forms);
// The text cut to outSize - 1 bytes and terminated; out, or null when out
// is null or outSize 0.
char* inWordsCopyOut(const std::string& text, char* out, size_t outSize);
