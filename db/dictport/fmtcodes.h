// The dictionary's code tables (field types, key-segment types, blob types)
// with lookups in both directions, and the small helpers of the XML format.
// Names compare without regard to ASCII case.  A failed lookup throws
// std::runtime_error whose message is OEM text naming what was not found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

int32_t fieldTypeByName(std::u16string_view name);
const std::u16string& fieldTypeName(int32_t value);
int32_t segmentTypeByName(std::u16string_view name);
const std::u16string& segmentTypeName(int32_t value);
int32_t blobTypeByName(std::u16string_view name);
const std::u16string& blobTypeName(int32_t value);

// "true" or "false".
const std::u16string& xmlBoolText(bool value);
// True exactly for "true" in any ASCII case.
bool xmlBoolFromText(std::u16string_view text);
bool flagSet(int32_t value, int32_t mask);
// Element names compare without regard to ASCII case.
bool elementNameIs(std::u16string_view name, std::u16string_view expected);
