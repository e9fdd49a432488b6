// The plain message box of the runtime, on the terminal: the suite's texts
// are in its OEM code page, the terminal speaks UTF-8.
#include <iconv.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "sys/sysservices.h"

namespace {

std::string oemToTerminal(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 3 + 1, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* to = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

// A yes is a first letter y or the Cyrillic д, in either case.
bool readYes() {
  char line[64];
  if (!std::fgets(line, sizeof line, stdin)) return false;
  unsigned char c0 = static_cast<unsigned char>(line[0]), c1 = static_cast<unsigned char>(line[1]);
  return c0 == 'y' || c0 == 'Y' || (c0 == 0xD0 && (c1 == 0xB4 || c1 == 0x94));
}

}  // namespace

bool sysMessageBox(bool yesNo, const char* caption, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);
  std::string line = oemToTerminal(caption ? caption : "");
  if (!line.empty()) line += ": ";
  line += oemToTerminal(text);
  bool ask = yesNo && isatty(STDIN_FILENO);
  line += ask ? " [y/n] " : "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return ask && readYes();
}
