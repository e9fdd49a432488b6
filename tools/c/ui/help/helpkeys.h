// The key segments of the help data files and the ranges that lookups set
// on them (helpfiles.h): writing a range into key buffers 2 and 3 and the
// filter that accepts a record whose key, as the record manager gives it
// back in the key buffer, lies between them segment by segment.
#pragma once

#include <cstdint>

struct BtrvFile;

enum class HelpSegKind : uint8_t { number, text, byte };

struct HelpKeySeg {
  HelpSegKind kind;
  uint16_t size;
};

// A segment's wanted value; not given: the segment's whole range.
struct HelpSegValue {
  bool given;
  int32_t number;  // numbers and the byte
  const char* text;
};

inline constexpr HelpSegValue helpAny() { return {false, 0, nullptr}; }
inline constexpr HelpSegValue helpIs(int32_t number) { return {true, number, nullptr}; }
inline HelpSegValue helpText(const char* text) { return {text != nullptr, 0, text}; }

enum class HelpDataFile : uint8_t { sources, entries };

// Sets key number, range and filter (and drops any range limit) on the
// file; values holds one value per segment of the key.
void helpSetKeyRange(BtrvFile* file, HelpDataFile which, int32_t key, const HelpSegValue* values);
