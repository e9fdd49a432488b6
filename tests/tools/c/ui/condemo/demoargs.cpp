/*
 * Turns the words of a condemo command into numbers, bytes, OEM texts and spans, and cuts scripts
 * into operations and words. The converters build on each other: demoSpan uses demoNumber and
 * demoByte, and demoByte uses demoOemText for a quoted character. A script goes through
 * demoOperations first and each piece then through demoWords, which is where an unclosed quote is
 * reported.
 */
#include "demoargs.h"

#include <cerrno>
#include <cstdlib>

#include "core/ktexception.h"
#include "files/fssysname.h"

long demoNumber(const std::string& word) {
  const char* text = word.c_str();
  char* end = nullptr;
  errno = 0;
  // The base is chosen by hand, since base 0 would read a leading zero as octal: "010" is 10 here,
  // not 8.
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const long value = std::strtol(text, &end, hex ? 16 : 10);
  // strtol reports overflow only through errno, hence the reset above. The empty word needs its
  // own test because it would pass as 0.
  if (word.empty() || *end || errno) throw DemoUsage("not a number: " + word);
  return value;
}

std::string demoOemText(const std::string& quoted) {
  if (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'')
    throw DemoUsage("not a quoted text: " + quoted);
  const std::string utf8 = quoted.substr(1, quoted.size() - 2);
  try {
    std::string oem = fsUtf8ToCp(utf8, cpKtOem);
    // Converting back and comparing rejects a text that the OEM layout could hold only with a
    // changed character.
    if (fsCpToUtf8(oem, cpKtOem) == utf8) return oem;
  } catch (const KTException&) {
  }
  throw DemoUsage("text outside the OEM layout: " + utf8);
}

int demoByte(const std::string& word) {
  if (!word.empty() && word[0] == '\'') {
    const std::string oem = demoOemText(word);
    if (oem.size() != 1) throw DemoUsage("not one character: " + word);
    // The cast keeps characters above 127 positive, in 128..255.
    return static_cast<unsigned char>(oem[0]);
  }
  const long value = demoNumber(word);
  if (value < 0 || value > 255) throw DemoUsage("not a byte: " + word);
  return static_cast<int>(value);
}

ConSpan demoSpan(const std::string& word) {
  const std::size_t a = word.find(':');
  // A missing first colon is passed on as npos, so one test covers both. "2:10:0x1F" gives cells 2
  // and 10 and attribute 31.
  const std::size_t b = a == std::string::npos ? a : word.find(':', a + 1);
  if (b == std::string::npos) throw DemoUsage("not a span first:end:attr: " + word);
  const long first = demoNumber(word.substr(0, a));
  const long end = demoNumber(word.substr(a + 1, b - a - 1));
  if (first < 0 || first > 0xFFFF || end < 0 || end > 0xFFFF)
    throw DemoUsage("span cells out of range: " + word);
  return {static_cast<uint16_t>(first), static_cast<uint16_t>(end),
          static_cast<uint8_t>(demoByte(word.substr(b + 1)))};
}

std::string demoHexBytes(const std::string& word) {
  if (word.size() % 2) throw DemoUsage("not hex bytes: " + word);
  std::string bytes;
  for (std::size_t i = 0; i < word.size(); i += 2) {
    const std::string pair = word.substr(i, 2);
    char* end = nullptr;
    const long value = std::strtol(pair.c_str(), &end, 16);
    // A pair of 00 is refused, so the result holds no zero byte.
    if (*end || value == 0) throw DemoUsage("not hex bytes: " + word);
    bytes += static_cast<char>(value);
  }
  return bytes;
}

std::vector<std::string> demoWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (const char c : text) {
    // The quote is toggled before the blank is tested, so "put 'a b' 3" gives put, 'a b' and 3.
    if (c == '\'') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    word += c;
    inWord = true;
  }
  if (quoted) throw DemoUsage("unterminated text: " + text);
  if (inWord) words.push_back(word);
  return words;
}

std::vector<std::string> demoOperations(const std::string& script) {
  std::vector<std::string> operations;
  std::string current;
  bool quoted = false;
  for (const char c : script) {
    if (c == '\'') quoted = !quoted;
    if (c == ';' && !quoted) {
      operations.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // The last piece is added even when empty: "a;" gives "a" and an empty operation.
  operations.push_back(current);
  return operations;
}
