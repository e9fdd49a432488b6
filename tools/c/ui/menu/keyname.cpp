/*
 * Builds a menu line whose key name sits near its right end. name tries one range of key codes
 * after another and gives an empty string for a code outside them; keyNameText cuts or pads the
 * text to the column where that name starts, joins the two and copies what fits into the caller's
 * buffer.
 */
#include "ui/menu/keyname.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The letters of the Alt keys, by key code from 272 (keyboard rows).
const char kAltLetters[] = "QWERTYUIOP....ASDFGHJKL.....ZXCVBNM";

std::string name(int key) {
  if (key >= 1 && key <= 26) return std::string(" Ctrl-") + static_cast<char>('A' + key - 1) + " ";
  // The dots fill codes that have no letter: 272 is Q, 281 is P, 282 to 285 are gaps and 286 is A.
  if (key >= 272 && key < 272 + static_cast<int>(sizeof kAltLetters - 1) &&
      kAltLetters[key - 272] != '.')
    return std::string(" Alt-") + kAltLetters[key - 272] + " ";
  struct Run {
    int first, last;
    const char* prefix;
    int number;  // of the first key
  };
  static const Run kRuns[] = {
      {315, 324, " F", 1},       {340, 349, " Shft-F", 1}, {350, 359, " Ctrl-F", 1},
      {360, 369, " Alt-F", 1},   {389, 390, " F", 11},     {391, 392, " Shft-F", 11},
      {393, 394, " Ctrl-F", 11}, {395, 396, " Alt-F", 11},
  };
  for (const Run& run : kRuns)
    if (key >= run.first && key <= run.last)
      return run.prefix + std::to_string(run.number + key - run.first) + " ";
  // The remainder turns the tenth key into 0: 376 gives 1, 384 gives 9 and 385 gives 0.
  if (key >= 376 && key <= 385) return " Alt-" + std::to_string((key - 375) % 10) + " ";
  return "";
}

}  // namespace

char* keyNameText(int key, char* buffer, std::size_t size, int width, const char* text) {
  if (size == 0) return buffer;
  std::string line = text[0] == ' ' ? text : std::string(" ") + text;
  const std::string keyText = name(key);
  long at = static_cast<long>(width) - static_cast<long>(keyText.size());
  if (!std::strchr(text, '~')) at -= 2;
  if (at < 0) at = 0;
  // With width 20, the name " F3 " and no "~", at is 20 - 4 - 2 = 14. A line of 5 is padded to 14,
  // while one of 14 or more is cut to 13, so the name then starts one place earlier.
  if (static_cast<long>(line.size()) >= at) {
    line.resize(static_cast<std::size_t>(at > 0 ? at - 1 : 0));
  } else {
    line.resize(static_cast<std::size_t>(at), ' ');
  }
  line += keyText;
  const std::size_t n = std::min(line.size(), size - 1);
  std::memcpy(buffer, line.data(), n);
  buffer[n] = '\0';
  return buffer;
}
