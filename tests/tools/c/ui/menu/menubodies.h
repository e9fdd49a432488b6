// Menu bodies written byte by byte for the tests, texts given in UTF-8 and
// stored in CP866.
#pragma once

#include <string>

#include "files/fssysname.h"

inline std::string oem(const std::string& utf8) { return fsUtf8ToCp(utf8, cpKtOem); }

inline void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

inline void counted(std::string& out, const std::string& text) {
  put16(out, static_cast<unsigned>(text.size()));
  out += text;
}

// A bar of one pop-up "Файл" (one command "Открыть" 1001, help 7) and a
// command "Выход" 27, content version 0.
inline std::string smallBody() {
  std::string body;
  body += '\0';
  put16(body, 3);
  put16(body, 6 + 8 + 6);
  put16(body, 2);
  put16(body, 2), put16(body, 0), counted(body, oem("Файл")), counted(body, oem("Файлы"));
  put16(body, 1);
  put16(body, 1), put16(body, 7), counted(body, oem("Открыть")), counted(body, "");
  put16(body, 1001);
  put16(body, 1), put16(body, 0), counted(body, oem("Выход")), counted(body, "");
  put16(body, 27);
  return body;
}
