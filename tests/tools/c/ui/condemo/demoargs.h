// Arguments of condemo: numbers decimal or 0x-hex (a leading '-' allowed),
// texts UTF-8 in single quotes (converted to the suite's OEM layout),
// character arguments a number or a quoted text of one character, spans
// first:end:attr, attribute strings two hex digits a byte.  A bad argument
// throws DemoUsage with the reason.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/con/conrender.h"

struct DemoUsage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A record-manager status that ends a sub-command (its caller prints
// "status N" and exits 1); demoCheck throws it for every status but 0.
struct DemoFailed {
  int32_t status;
};
inline void demoCheck(int32_t status) {
  if (status != 0) throw DemoFailed{status};
}

long demoNumber(const std::string& word);
int demoByte(const std::string& word);
std::string demoOemText(const std::string& utf8);
ConSpan demoSpan(const std::string& word);
std::string demoHexBytes(const std::string& word);

// Splits one operation into words: blanks separate, a quoted text is one
// word (quotes kept).
std::vector<std::string> demoWords(const std::string& text);
// Splits a script into its operations at ';' outside quoted texts.
std::vector<std::string> demoOperations(const std::string& script);
